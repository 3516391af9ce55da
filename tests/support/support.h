#pragma once
// Shared test support: a fresh temporary home for each test (data, cache and
// temporary folders), running the command harness, and small media fixtures
// generated with the real ffmpeg.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace morvela::test {

namespace fs = std::filesystem;

// A folder removed when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Points HOME, XDG_DATA_HOME, XDG_CACHE_HOME and TMPDIR at a fresh folder for
// the test, and restores them after.
class IsolatedEnv : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  fs::path root() const { return tmp_->path(); }
  fs::path data_dir() const;                         // XDG_DATA_HOME/<app id>
  fs::path cache_dir() const;                        // XDG_CACHE_HOME/<app id>
  fs::path temp_dir() const;                         // TMPDIR
  std::map<std::string, std::string> env_overrides;  // set before SetUp() to add variables

 private:
  std::unique_ptr<TempDir> tmp_;
  std::map<std::string, std::optional<std::string>> saved_;
};

struct InvokeResult {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
  json answer;      // stdout parsed (single-command mode)
  bool ok() const { return status == 0; }
  std::string error_message() const;  // the JSON-string error of a failed call
};

// Runs `morvela-invoke COMMAND ARGS` (harness path from the build); `exe`
// overrides the harness (a copy placed beside fake tools).
InvokeResult invoke(const std::string& command, const json& args = json::object(), const std::string& exe = "");
// Runs a script (JSON lines) and returns every printed line, parsed.
std::vector<json> invoke_script(const std::vector<json>& lines, const std::string& exe = "", bool setup_hook = false);
// The same from lines of JSON text as written, for arguments no JSON value can
// hold (a key given twice).
std::vector<json> invoke_script_lines(const std::vector<std::string>& lines, const std::string& exe = "",
                                      bool setup_hook = false);
// The harness's path.
std::string invoke_path();

// Runs a program with arguments (no shell); returns the exit status, output in `out`.
int run(const std::vector<std::string>& argv, std::string* out = nullptr, std::string* err = nullptr);

// Media fixtures, generated once per test process into a shared cache
// folder (not the test's own temporary folder). Each returns the file path.
namespace media {
fs::path video_h264_aac(double seconds = 2.0, int w = 320, int h = 240);  // testsrc + sine
fs::path video_no_audio(double seconds = 2.0);
fs::path sine_wav(double seconds, double amplitude = 0.5, int rate = 44100);
fs::path speech_wav(const std::string& text);  // espeak-ng
fs::path mp3_with_cover();
fs::path rotated_mov();            // 1920x1080 stored, rotate=90
fs::path ntsc_clip();              // 30000/1001 fps
fs::path anamorphic_clip();        // 720x576 with SAR 16:15
fs::path not_media();              // a text file
fs::path cut_short_mp4();          // the first 30 % of a 12 s MP4 with its index at the start
fs::path cut_short_m4a();          // the same of 12 s of sound alone
fs::path undecodable_sound_wav();  // 1 s of sound in a codec ffmpeg has no decoder for
// 5 s of picture and sound with a subtitle track that ends at 9 s ("mp4" or "mkv").
fs::path late_subtitle_clip(const std::string& ext);
// 6 s of sound whose first 2 s are quiet, so that a length guessed from the
// bit rate of its start is far off: "mp3" (VBR, no length header) and "adts"
// (raw AAC) tell no length; "mp3_header" (VBR with its length header), "wav",
// "opus" (Ogg) and "m4a" tell their own.
fs::path quiet_start_sound(const std::string& kind);
// A recording written to a pipe, as browsers' and screen recorders save them:
// its header tells no length. Neither the container nor a stream tells one in
// the 6 s of "webm_vp8" and "webm_vp9" (with Opus sound), "webm_vp8_silent"
// and "webm_vp9_silent" (picture alone), "mkv" (H.264 and AAC), "mka" (Opus)
// and "flac"; nor in "flac_long" (70 s, some 10 MB), or "mka_one_cluster"
// (20 s of four-channel FLAC, some 11 MB, in one cluster: its last megabytes
// hold no cluster's start). "mkv_raw" (4 s of raw picture and PCM sound, some
// 12 MB) has a length guessed from its bit rate. "webm_halves" is 6 s of VP8
// and Opus: red and silent for 2.5 s, then blue with a tone.
fs::path piped_recording(const std::string& kind);
// The folder the fixtures are kept in between test runs.
fs::path cache_root();
}  // namespace media

// GStreamer's discoverer's report on a file (`gst-discoverer-1.0 -v`): what
// desktop players read of it. Its plugin registry is kept with the fixtures:
// in a test's own fresh cache folder it would scan every plugin first.
std::string gst_discover(const fs::path& file);

// The picture mpv shows of a file `seconds` in, as width × height RGBA bytes:
// mpv decodes it with its own reading of the file's colour tags (or their
// absence). Empty when mpv fails.
std::string mpv_frame_rgba(const fs::path& file, double seconds);

// Puts an environment variable back, set or unset, as it was when the guard was made.
class EnvRestore {
 public:
  explicit EnvRestore(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v;
  }
  ~EnvRestore() {
    if (value_) setenv(name_, value_->c_str(), 1);
    else unsetenv(name_);
  }
  EnvRestore(const EnvRestore&) = delete;
  EnvRestore& operator=(const EnvRestore&) = delete;

 private:
  const char* name_;
  std::optional<std::string> value_;
};

// Copies the harness into a fresh folder so fake tool programs can be placed
// beside it (where the tool locator looks first). Returns the copy's path.
std::string harness_copy_in(const fs::path& dir);
// Writes an executable shell script.
void write_script(const fs::path& path, const std::string& body);

}  // namespace morvela::test
