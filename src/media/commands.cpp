// The media commands: each decodes its arguments, calls the module's plain
// function and encodes the answer.
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ipc/command.h"
#include "media/filmstrip.h"
#include "media/preview.h"
#include "media/probe.h"
#include "media/readable.h"
#include "media/waveform.h"

namespace morvela::commands {

namespace {

// A 32-bit float as JSON, written in its own shortest form ("0.1", not the
// double nearest to it).
ojson f32_json(float v) {
  char buf[64];
  // One byte is held back for the terminator that strtod needs. 0.1f widened directly would print
  // as 0.10000000149011612; its shortest text "0.1" read back as a double prints as 0.1.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, v);
  if (ec != std::errc()) return ojson(static_cast<double>(v));
  *end = '\0';
  return ojson(std::strtod(buf, nullptr));
}

}  // namespace

static Result<ojson> get_video_info(Invocation& call) {
  TRY(std::string path, call.text("path"));
  // The leading :: is needed: inside this namespace the bare name finds the command itself, which
  // hides the module's function.
  TRY(VideoInfo info, ::morvela::get_video_info(path));
  return to_json(info);
}
MORVELA_COMMAND(get_video_info, Mode::Async);

static Result<ojson> media_problem(Invocation& call) {
  TRY(std::string path, call.text("path"));
  auto problem = ::morvela::media_problem(path);
  // A problem found is a successful answer holding its text, and null means none was found.
  return problem ? ojson(*problem) : ojson(nullptr);
}
MORVELA_COMMAND(media_problem, Mode::Async);

static Result<ojson> check_media_end(Invocation& call) {
  TRY(std::string path, call.text("path"));
  // Three outcomes stay apart: a check that fails is the command's error, a cut comes back as
  // text, and no cut as null.
  TRY(std::optional<std::string> cut, ::morvela::check_media_end(path));
  return cut ? ojson(*cut) : ojson(nullptr);
}
MORVELA_COMMAND(check_media_end, Mode::Async);

static Result<ojson> detect_gpu(Invocation&) { return to_json(::morvela::detect_gpu()); }
MORVELA_COMMAND(detect_gpu, Mode::Async);

static Result<ojson> get_audio_waveform(Invocation& call) {
  TRY(std::string path, call.text("path"));
  TRY(uint32_t buckets, call.u32("buckets"));
  // Leaving "raw" out counts as false.
  TRY(std::optional<bool> raw, call.opt_boolean("raw"));
  TRY(std::vector<float> peaks, audio_waveform(path, buckets, raw.value_or(false)));
  ojson out = ojson::array();
  // Each peak goes through f32_json, since pushing the float itself would widen it to a double
  // with its long tail of digits.
  for (float v : peaks) out.push_back(f32_json(v));
  return out;
}
MORVELA_COMMAND(get_audio_waveform, Mode::Async);

static Result<ojson> get_video_filmstrip(Invocation& call) {
  TRY(std::string path, call.text("path"));
  TRY(uint32_t count, call.u32("count"));
  TRY(std::string strip, video_filmstrip(path, count));
  return ojson(strip);
}
MORVELA_COMMAND(get_video_filmstrip, Mode::Async);

static Result<ojson> prepare_preview(Invocation& call) {
  TRY(std::string path, call.text("path"));
  TRY(std::optional<std::string> request, call.opt_text("request"));
  TRY(std::optional<std::string> kind, call.opt_text("kind"));
  PreviewRequest asked;
  asked.waiter = request;
  // Without a kind, the request keeps PreviewRequest's own default.
  if (kind) {
    asked.kind = preview_kind_named(*kind);
    // None doubles as the answer for a name that is not known, so it is refused here before any
    // preview work starts.
    if (asked.kind == PreviewKind::None) return Err("unknown preview kind: " + *kind);
  }
  PreviewSource source = ::morvela::prepare_preview(path, asked);
  // A cancelled preview fails the whole command, while source.error travels inside a successful
  // answer, next to whatever path and kinds were set.
  if (source.cancelled) return Err("Preview cancelled");
  // None becomes null for both "kind" and "next", so the caller never sees a name for it.
  auto kind_json = [](PreviewKind k) { return k == PreviewKind::None ? ojson(nullptr) : ojson(preview_kind_name(k)); };
  ojson out = ojson::object();
  out["path"] = source.path ? ojson(*source.path) : ojson(nullptr);
  out["kind"] = kind_json(source.kind);
  out["error"] = source.error ? ojson(*source.error) : ojson(nullptr);
  out["next"] = kind_json(source.next);
  return out;
}
MORVELA_COMMAND(prepare_preview, Mode::Async);

// Only a flag and a signal: answered at once.
static Result<ojson> cancel_preview(Invocation& call) {
  TRY(std::string request, call.text("request"));
  ::morvela::cancel_preview(request);
  return ojson(nullptr);
}
MORVELA_COMMAND(cancel_preview, Mode::Sync);

}  // namespace morvela::commands
