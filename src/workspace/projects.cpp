/*
 * Keeps each project as a folder of documents below one root and turns those folders into JSON
 * records. Functions that take an id get their folder from project_dir, so a bad id ends the call
 * before anything is written or removed. Writing goes through write_atomic, one document at a
 * time, while listing and statistics scan the disk afresh on each call and keep nothing in memory.
 * The list is built from "meta.json" alone; "project.json" is parsed only when a single project is
 * read.
 */
#include "workspace/projects.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "common/text.h"
#include "platform/paths.h"
#include "workspace/files.h"

namespace morvela::projects {

namespace fs = std::filesystem;

fs::path projects_root() {
  auto dir = paths::data_dir();
  fs::path base = dir.ok() ? dir.value() : fs::path(".");
  return base / "projects";
}

// Neither a dot nor a slash passes, so ".." or "a/b" can't lead out of the projects folder. The
// empty id needs its own test: all_of is true for an empty range, and joining "" to the root would
// name the root itself, which delete_project would then remove with every project in it.
bool valid_id(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

Result<fs::path> project_dir(const std::string& id) {
  if (!valid_id(id)) return Err("Invalid project id: " + id);
  return projects_root() / id;
}

Status write_atomic(const fs::path& target, const std::string& bytes) {
  if (auto made = files::create_parent_folder(target); !made.ok())
    return Err("Could not create " + path_text(target.parent_path()) + ": " + made.error());
  // Only the extension changes, so "project.json" goes through "project.tmp" and "meta.json"
  // through "meta.tmp". Two targets in one folder that differ only in their extension would share
  // a temporary file.
  fs::path tmp = target;
  tmp.replace_extension("tmp");
  // No delete before the rename: rename replaces the old document atomically,
  // so there is never a moment without one. Unlike save_file, a temporary
  // document that could not be moved into place stays where it is.
  if (auto written = files::write_flushed(tmp, bytes); !written.ok())
    return Err("Could not write " + path_text(tmp) + ": " + written.error());
  if (auto moved = files::rename_flushed(tmp, target); !moved.ok())
    return Err("Could not save " + path_text(target) + ": " + moved.error());
  return ok_status();
}

// Adds up what can be read: a folder that can't be opened counts 0, an entry that fails is
// skipped, and an error while advancing ends the loop with the sum so far.
uint64_t dir_size(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return 0;
  uint64_t total = 0;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code sec;
    // The link itself is examined, not what it points to. A link to a folder is therefore never
    // entered, which keeps the recursion inside the tree and free of cycles.
    fs::file_status st = it->symlink_status(sec);
    if (sec) continue;
    if (fs::is_directory(st)) {
      total += dir_size(it->path());
    } else if (fs::is_symlink(st)) {
      fs::path target = fs::read_symlink(it->path(), sec);
      if (!sec) total += target.native().size();
    } else {
      auto n = it->file_size(sec);
      if (!sec) total += n;
    }
  }
  return total;
}

namespace {

// Follows links, so a dangling link counts as absent, as does a path whose status can't be read.
bool has_entry(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// nlohmann's text without its "[json.exception.parse_error.101] " tag.
std::string reader_message(const json::exception& e) {
  std::string what = e.what();
  if (!what.empty() && what[0] == '[') {
    auto close = what.find("] ");
    if (close != std::string::npos) return what.substr(close + 2);
  }
  return what;
}

// The documents are generic values whose objects list members by key.
ojson to_record_value(const json& v) { return ojson(v); }

// Gives an empty key when "updatedAt" is missing or not a string; in the descending sort of
// list_projects such projects come last. Keys compare as text, so "2024-10-01" ranks above
// "2024-09-30".
std::string sort_key(const json& meta) {
  if (meta.is_object()) {
    auto it = meta.find("updatedAt");
    if (it != meta.end() && it->is_string()) return it->get<std::string>();
  }
  return {};
}

}  // namespace

Result<ojson> read_project(App&, const std::string& id) {
  TRY(fs::path dir, project_dir(id));
  auto text = files::read_whole(dir / "project.json");
  if (!text || !valid_utf8(*text)) return Err("This project's file is missing");
  try {
    json v = json::parse(*text);
    return to_record_value(v);
  } catch (const json::exception& e) {
    return Err("This project's file is damaged: " + reader_message(e));
  }
}

Result<ojson> write_project(App&, const std::string& id, const json& meta, const json& data) {
  TRY(fs::path dir, project_dir(id));
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Err("Could not create the project folder: " + os_error_text(ec));
  std::string data_text, meta_text;
  // Both documents become text before either is written: dump throws on invalid UTF-8, and a
  // failure here leaves the stored pair as it was.
  try {
    data_text = data.dump();
    meta_text = meta.dump(2);
  } catch (const json::exception& e) {
    return Err(e.what());
  }
  // The two files are replaced one after the other, not as a unit. If the second write fails, the
  // new data stands beside the old metadata, and a new project without "meta.json" doesn't appear
  // in the list.
  TRY_STATUS(write_atomic(dir / "project.json", data_text));
  TRY_STATUS(write_atomic(dir / "meta.json", meta_text));
  return ojson(nullptr);
}

Result<ojson> list_projects(App&) {
  fs::path root = projects_root();
  std::error_code ec;
  // Before the first project is saved there is no root folder, which gives an empty list, not an
  // error.
  if (!fs::exists(root, ec) || ec) return ojson::array();
  fs::directory_iterator it(root, ec), end;
  if (ec) return Err("Could not read projects folder: " + os_error_text(ec));

  struct Entry {
    std::string key;
    ojson record;
  };
  std::vector<Entry> entries;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code sec;
    if (!fs::is_directory(it->path(), sec) || sec) continue;
    std::string id = it->path().filename().string();
    // Folders with other names are passed over, so each listed id is one that project_dir accepts.
    if (!valid_id(id)) continue;
    fs::path dir = it->path();
    auto text = files::read_whole(dir / "meta.json");
    if (!text || !valid_utf8(*text)) continue;
    // With exceptions turned off, a malformed text gives a discarded value. One damaged project is
    // then left out while the others are still listed.
    json meta = json::parse(*text, nullptr, false);
    if (meta.is_discarded()) continue;

    ojson rec;
    rec["id"] = id;
    rec["meta"] = to_record_value(meta);
    fs::path thumb = dir / "thumb.jpg";
    rec["thumbnail_path"] = has_entry(thumb) ? ojson(path_text(thumb)) : ojson(nullptr);
    bool video = false;
    if (meta.is_object()) {
      auto v = meta.find("videoPath");
      // Tests only that something exists at the stored path; a relative path is resolved against
      // the working directory of the process.
      if (v != meta.end() && v->is_string() && !v->get<std::string>().empty()) video = has_entry(v->get<std::string>());
    }
    rec["video_exists"] = video;
    // Walks the project's whole folder, so the cost of listing grows with the number of files
    // stored.
    rec["size_bytes"] = dir_size(dir);
    entries.push_back({sort_key(meta), std::move(rec)});
  }
  // Newest first; std::string compares bytes as unsigned char.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key > b.key; });
  ojson out = ojson::array();
  for (auto& e : entries) out.push_back(std::move(e.record));
  return out;
}

Result<ojson> delete_project(App&, const std::string& id) {
  TRY(fs::path dir, project_dir(id));
  std::error_code ec;
  // Looks at the entry without following it, so a dangling link under this id still counts as
  // present. remove_all then deletes such a link and not its target.
  fs::file_status st = fs::symlink_status(dir, ec);
  // Deleting a project that is already gone succeeds, so the call can be repeated.
  if (ec || !fs::exists(st)) return ojson(nullptr);
  fs::remove_all(dir, ec);
  if (ec) return Err("Could not delete the project: " + os_error_text(ec));
  return ojson(nullptr);
}

Result<ojson> copy_project_thumbnail(App&, const std::string& from_id, const std::string& to_id) {
  TRY(fs::path from, project_dir(from_id));
  fs::path src = from / "thumb.jpg";
  // Without a source thumbnail nothing is copied: the target keeps the picture it has, its folder
  // isn't created and its id isn't checked.
  if (!has_entry(src)) return ojson(nullptr);
  TRY(fs::path to, project_dir(to_id));
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return Err(os_error_text(ec));
  fs::copy_file(src, to / "thumb.jpg", fs::copy_options::overwrite_existing, ec);
  if (ec) return Err("Could not copy the thumbnail: " + os_error_text(ec));
  return ojson(nullptr);
}

Result<ojson> get_projects_stats(App&) {
  fs::path root = projects_root();
  uint32_t count = 0;
  std::error_code ec;
  fs::directory_iterator it(root, ec), end;
  if (!ec) {
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code sec;
      // Counts every folder below the root, even those list_projects leaves out for their name or
      // metadata, so the two numbers can differ. With no root folder both the count and the size
      // are 0.
      if (fs::is_directory(it->path(), sec) && !sec) ++count;
    }
  }
  ojson out;
  out["directory"] = path_text(root);
  out["project_count"] = count;
  out["size_bytes"] = dir_size(root);
  return out;
}

}  // namespace morvela::projects
