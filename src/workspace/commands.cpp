// The workspace commands: each decodes its arguments, calls the module's plain
// function and encodes the answer; and the module's start-up task.
#include "ipc/command.h"
#include "ipc/setup_tasks.h"
#include "workspace/fonts.h"
#include "workspace/projects.h"
#include "workspace/telemetry.h"
#include "workspace/usage.h"
#include "workspace/usage_history.h"

namespace morvela {
namespace {

// ---------------------------------------------------------------- projects

Result<ojson> list_projects(Invocation& call) { return projects::list_projects(call.app()); }
MORVELA_COMMAND(list_projects, Mode::Sync);

Result<ojson> read_project(Invocation& call) {
  TRY(std::string id, call.text("id"));
  return projects::read_project(call.app(), id);
}
MORVELA_COMMAND(read_project, Mode::Sync);

// All three arguments are decoded before the call, so a bad one ends the command with nothing
// written. The id is read as text, while meta and data go on as raw JSON whose shape is not
// examined here.
Result<ojson> write_project(Invocation& call) {
  TRY(std::string id, call.text("id"));
  TRY(json meta, call.value("meta"));
  TRY(json data, call.value("data"));
  return projects::write_project(call.app(), id, meta, data);
}
MORVELA_COMMAND(write_project, Mode::Sync);

Result<ojson> delete_project(Invocation& call) {
  TRY(std::string id, call.text("id"));
  return projects::delete_project(call.app(), id);
}
MORVELA_COMMAND(delete_project, Mode::Sync);

// Both ids are plain strings: swapping them would still compile and would copy the other way
// round.
Result<ojson> copy_project_thumbnail(Invocation& call) {
  TRY(std::string from, call.text("fromId"));
  TRY(std::string to, call.text("toId"));
  return projects::copy_project_thumbnail(call.app(), from, to);
}
MORVELA_COMMAND(copy_project_thumbnail, Mode::Sync);

Result<ojson> get_projects_stats(Invocation& call) { return projects::get_projects_stats(call.app()); }
MORVELA_COMMAND(get_projects_stats, Mode::Sync);

// ---------------------------------------------------------------- fonts

ojson font_json(const fonts::FontInfo& f) {
  // The keys of an answer are snake_case, as in `family_name`, while the arguments these commands
  // read are camelCase, as in `familyName`. The caller depends on both spellings.
  ojson o;
  o["name"] = f.name;
  o["path"] = f.path;
  o["family_name"] = f.family_name;
  o["custom"] = f.custom;
  return o;
}

Result<ojson> get_fonts(Invocation&) {
  // Starting from an array makes the answer [] when no font is found, where a default value would
  // be null.
  ojson out = ojson::array();
  for (const auto& f : fonts::get_fonts()) out.push_back(font_json(f));
  return out;
}
MORVELA_COMMAND(get_fonts, Mode::Sync);

// The answer describes the stored copy: its path lies in the user fonts folder, not at the path
// the caller gave.
Result<ojson> import_font(Invocation& call) {
  TRY(std::string path, call.text("path"));
  TRY(fonts::FontInfo f, fonts::import_font(path));
  return font_json(f);
}
MORVELA_COMMAND(import_font, Mode::Sync);

// The family name must match a listed one exactly, case included. Success carries no data, only
// null; a name that is not among the user's fonts comes back as an error.
Result<ojson> remove_font(Invocation& call) {
  TRY(std::string family, call.text("familyName"));
  TRY_STATUS(fonts::remove_font(family));
  return ojson(nullptr);
}
MORVELA_COMMAND(remove_font, Mode::Sync);

// ---------------------------------------------------------------- usage

Result<ojson> get_usage_history(Invocation& call) {
  TRY(uint32_t days, call.u32("days"));
  // An array from the start, so a history without days is [] and not null.
  ojson out = ojson::array();
  for (const auto& d : usage::get_usage_history(days)) out.push_back(usage::day_json(d));
  return out;
}
MORVELA_COMMAND(get_usage_history, Mode::Sync);

Result<ojson> get_usage_summary(Invocation&) { return usage::summary_json(usage::get_usage_summary()); }
MORVELA_COMMAND(get_usage_summary, Mode::Sync);

// The seconds are handed on as decoded. A failure to record becomes the command's error, and
// success answers null.
Result<ojson> record_export(Invocation& call) {
  TRY(double secs, call.f64("durationSecs"));
  TRY_STATUS(usage::record_export(secs));
  return ojson(nullptr);
}
MORVELA_COMMAND(record_export, Mode::Async);

// ---------------------------------------------------------------- telemetry

Result<ojson> get_usage_reporting(Invocation&) { return ojson(telemetry::reporting_enabled()); }
MORVELA_COMMAND(get_usage_reporting, Mode::Sync);

// A failure to change the setting is returned, so the caller can tell it from the null of success.
Result<ojson> set_usage_reporting(Invocation& call) {
  TRY(bool enabled, call.boolean("enabled"));
  TRY_STATUS(telemetry::set_usage_reporting(enabled));
  return ojson(nullptr);
}
MORVELA_COMMAND(set_usage_reporting, Mode::Sync);

// The queue survives restarts: one flush when the application starts.
void start_up_flush(App&) {
  // The setting is asked first: with reporting off, this task leaves the queue alone.
  if (telemetry::reporting_enabled()) telemetry::flush();
}
MORVELA_SETUP_TASK(start_up_flush);

// ---------------------------------------------------------------- thumbnails

Result<ojson> capture_project_thumbnail(Invocation& call) {
  TRY(std::string id, call.text("id"));
  TRY(std::string video, call.text("videoPath"));
  TRY(double seconds, call.f64("timeSeconds"));
  TRY(std::string thumb, projects::capture_thumbnail(id, video, seconds));
  return ojson(thumb);
}
MORVELA_COMMAND(capture_project_thumbnail, Mode::Async);

Result<ojson> reveal_projects_dir(Invocation&) {
  TRY_STATUS(projects::reveal_projects_dir());
  return ojson(nullptr);
}
MORVELA_COMMAND(reveal_projects_dir, Mode::Async);

}  // namespace
}  // namespace morvela
