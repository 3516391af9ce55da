/*
 * Gives tests a throwaway home, runs programs for them and makes the media files they read.
 * IsolatedEnv swaps environment variables before a test and puts them back after it. The harness
 * calls go through run, and their printed output is parsed as JSON. Fixtures are kept between
 * runs: make and write_once return the cached file if its name exists, and otherwise fill a
 * partial file and rename it. The name alone decides a hit, so when a fixture's arguments or bytes
 * change, its name has to change too or the old file is returned.
 */
#include "support/support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>

#include "platform/paths.h"
#include "platform/process.h"

namespace morvela::test {

TempDir::TempDir() {
  const char* base = std::getenv("MORVELA_TEST_TMP");
  // On Linux temp_directory_path reads TMPDIR, so without MORVELA_TEST_TMP the folder lands
  // wherever TMPDIR points at this moment.
  fs::path root = base ? fs::path(base) : fs::temp_directory_path();
  std::random_device rd;
  for (;;) {
    fs::path p = root / ("morvela-test-" + std::to_string(rd()) + std::to_string(getpid()));
    std::error_code ec;
    // create_directories returns false for a folder that is already there, so another test's
    // folder is not taken over; the loop draws a new name instead.
    if (fs::create_directories(p, ec)) {
      path_ = p;
      break;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form does not throw on a file system error, which would end the program if it
  // left a destructor.
  fs::remove_all(path_, ec);
}

void IsolatedEnv::SetUp() {
  // Has to come before TMPDIR is changed below, because TempDir may choose its place from it.
  tmp_ = std::make_unique<TempDir>();
  std::map<std::string, std::string> vars = {
      {"HOME", (root() / "home").string()},
      {"XDG_DATA_HOME", (root() / "data").string()},
      {"XDG_CACHE_HOME", (root() / "cache").string()},
      {"TMPDIR", (root() / "tmp").string()},
  };
  // Overrides come after the four defaults, so they win over them, and they are saved and restored
  // in the same way.
  for (auto& [k, v] : env_overrides) vars[k] = v;
  for (auto& [k, v] : vars) {
    const char* old = std::getenv(k.c_str());
    // nullopt records that the variable was not set, so that TearDown unsets it rather than
    // leaving it set to an empty string.
    saved_[k] = old ? std::optional<std::string>(old) : std::nullopt;
    setenv(k.c_str(), v.c_str(), 1);
  }
  // Only home and tmp are made here. A test that needs the data or cache folder beforehand has to
  // create it.
  fs::create_directories(root() / "home");
  fs::create_directories(root() / "tmp");
}

void IsolatedEnv::TearDown() {
  for (auto& [k, v] : saved_) {
    if (v) setenv(k.c_str(), v->c_str(), 1);
    else unsetenv(k.c_str());
  }
  // The folder goes last, once the variables no longer point into it.
  tmp_.reset();
}

fs::path IsolatedEnv::data_dir() const { return root() / "data" / kAppId; }
fs::path IsolatedEnv::cache_dir() const { return root() / "cache" / kAppId; }
fs::path IsolatedEnv::temp_dir() const { return root() / "tmp"; }

std::string InvokeResult::error_message() const {
  // Output that was not JSON leaves a discarded value in `answer`, which is not a string, so the
  // raw text is returned instead.
  if (answer.is_string()) return answer.get<std::string>();
  return out;
}

std::string invoke_path() { return MORVELA_INVOKE; }

int run(const std::vector<std::string>& argv, std::string* out, std::string* err) {
  // argv[0] is the program and must be present: an empty argv would make this range invalid.
  std::vector<std::string> args(argv.begin() + 1, argv.end());
  auto r = run_process(argv[0], args);
  if (!r.ok()) {
    // The program gave no result at all: the reason goes to `err`, `out` keeps what it held, and
    // -1 cannot be mistaken for an exit status.
    if (err) *err = r.error();
    return -1;
  }
  if (out) *out = r->out;
  if (err) *err = r->err;
  // A death by signal is reported the way shells do it: signal 9 gives 128 + 9 = 137, so it is not
  // taken for success.
  return r->exited ? r->status : 128 + r->signal;
}

InvokeResult invoke(const std::string& command, const json& args, const std::string& exe) {
  InvokeResult res;
  res.status = run({exe.empty() ? invoke_path() : exe, command, args.dump()}, &res.out, &res.err);
  // With exceptions turned off, output that is not JSON becomes a discarded value instead of
  // throwing, and the test can still look at `out` and `err`.
  res.answer = json::parse(res.out, nullptr, false);
  return res;
}

std::vector<json> invoke_script(const std::vector<json>& lines, const std::string& exe, bool setup_hook) {
  std::vector<std::string> text;
  // dump() without an indent gives a single line, which the script needs, as it holds one command
  // on each line.
  for (const auto& l : lines) text.push_back(l.dump());
  return invoke_script_lines(text, exe, setup_hook);
}

std::vector<json> invoke_script_lines(const std::vector<std::string>& lines, const std::string& exe, bool setup_hook) {
  TempDir dir;
  fs::path script = dir.path() / "script.jsonl";
  {
    // The inner block closes the stream, so the whole script is in the file before the harness
    // opens it.
    std::ofstream f(script);
    for (const auto& l : lines) f << l << "\n";
  }
  std::vector<std::string> argv = {exe.empty() ? invoke_path() : exe};
  if (setup_hook) argv.push_back("--setup-hook");
  argv.push_back("--script");
  argv.push_back(script.string());
  std::string out, err;
  run(argv, &out, &err);
  std::vector<json> parsed;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines are dropped, but a line that is not JSON keeps its place in the result as a
    // discarded value.
    if (line.empty()) continue;
    parsed.push_back(json::parse(line, nullptr, false));
  }
  return parsed;
}

std::string harness_copy_in(const fs::path& dir) {
  fs::create_directories(dir);
  fs::path dst = dir / "morvela-invoke";
  // Overwriting lets a test call this twice for the same folder.
  fs::copy_file(invoke_path(), dst, fs::copy_options::overwrite_existing);
  fs::permissions(dst, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  return dst.string();
}

void write_script(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  {
    // The block closes the file before anyone runs it: Linux refuses to execute a file that is
    // still open for writing.
    std::ofstream f(path);
    f << "#!/bin/sh\n" << body << "\n";
  }
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
}

namespace media {

// Fixtures outlive a test's own temporary folder (TMPDIR points there while
// a test runs), so they live under MORVELA_FIXTURE_CACHE or /tmp.
fs::path cache_root() {
  // Worked out on the first call and kept for the whole process, so a later change of
  // MORVELA_FIXTURE_CACHE has no effect. The user id in the default name gives each user a
  // separate folder.
  static fs::path root = [] {
    const char* base = std::getenv("MORVELA_FIXTURE_CACHE");
    return base ? fs::path(base) : fs::path("/tmp") / ("morvela-fixtures-" + std::to_string(getuid()));
  }();
  fs::create_directories(root);
  return root;
}

// Held from the look in the cache to the rename, so two threads do not make the same fixture at
// once. It is not recursive: a fixture built from another must get that one's path before it calls
// make or write_once, never while the lock is held.
static std::mutex gen_mu;

// Generates `name` once with ffmpeg (arguments after the inputs), atomically.
static fs::path make(const std::string& name, const std::vector<std::string>& args,
                     const std::string& tool = "ffmpeg") {
  std::lock_guard<std::mutex> lock(gen_mu);
  fs::path out = cache_root() / name;
  if (fs::exists(out)) return out;
  // The process id separates test programs running side by side. The partial file sits in the same
  // folder as the final one, so the rename stays within one file system and replaces the name in
  // one step.
  fs::path part = cache_root() / (std::to_string(getpid()) + ".part." + name);
  std::vector<std::string> argv = {tool};
  if (tool == "ffmpeg") {
    // -y overwrites a partial file left by an earlier process with the same id, where ffmpeg would
    // otherwise refuse or ask. Other tools do not know these options.
    argv.insert(argv.end(), {"-hide_banner", "-loglevel", "error", "-y"});
  }
  // "{out}" is replaced only where it is a whole argument, and by the partial path, not the final
  // one.
  for (const auto& a : args) argv.push_back(a == "{out}" ? part.string() : a);
  std::string err;
  int rc = run(argv, nullptr, &err);
  // ADD_FAILURE marks the test failed but does not stop it, so the caller goes on with a path
  // where no file exists.
  if (rc != 0 || !fs::exists(part)) {
    ADD_FAILURE() << "could not generate fixture " << name << ": " << err;
    return out;
  }
  fs::rename(part, out);
  return out;
}

static std::string num(double v) {
  std::ostringstream ss;
  // A stream drops trailing zeros, so 2.0 becomes "2" where std::to_string would give "2.000000".
  // It keeps six significant digits, in the file name and in the ffmpeg argument alike.
  ss << v;
  return ss.str();
}

fs::path video_h264_aac(double seconds, int w, int h) {
  std::string size = std::to_string(w) + "x" + std::to_string(h);
  // The name carries each parameter: 2 s at 320x240 is "video_320x240_2.mp4". +faststart moves the
  // index ahead of the media data, which cut_short_mp4 relies on.
  return make("video_" + size + "_" + num(seconds) + ".mp4",
              {"-f",        "lavfi",     "-i",         "testsrc=size=" + size + ":rate=25:duration=" + num(seconds),
               "-f",        "lavfi",     "-i",         "sine=frequency=440:sample_rate=44100:duration=" + num(seconds),
               "-c:v",      "libx264",   "-pix_fmt",   "yuv420p",
               "-preset",   "ultrafast", "-c:a",       "aac",
               "-shortest", "-movflags", "+faststart", "-f",
               "mp4",       "{out}"});
}

fs::path video_no_audio(double seconds) {
  return make("silent_" + num(seconds) + ".mp4",
              {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=" + num(seconds), "-c:v", "libx264",
               "-pix_fmt", "yuv420p", "-preset", "ultrafast", "-f", "mp4", "{out}"});
}

fs::path sine_wav(double seconds, double amplitude, int rate) {
  // aevalsrc computes the wave from a formula, because ffmpeg's sine source has no setting for its
  // level. An amplitude of 0.5 peaks at half of full scale.
  return make("sine_" + num(seconds) + "_" + num(amplitude) + "_" + std::to_string(rate) + ".wav",
              {"-f", "lavfi", "-i",
               "aevalsrc=" + num(amplitude) + "*sin(2*PI*440*t):s=" + std::to_string(rate) + ":d=" + num(seconds),
               "-c:a", "pcm_s16le", "-f", "wav", "{out}"});
}

fs::path speech_wav(const std::string& text) {
  std::string safe;
  // The cast matters for text beyond ASCII: its bytes can be negative as plain char, and isalnum
  // is undefined for those.
  for (char c : text) safe.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  // A long text is cut to keep the file name short, and a number from the hash of the whole text
  // helps tell apart texts that begin with the same 40 characters.
  if (safe.size() > 40) safe = safe.substr(0, 40) + std::to_string(std::hash<std::string>{}(text) % 100000);
  return make("speech_" + safe + ".wav", {"-w", "{out}", text}, "espeak-ng");
}

fs::path mp3_with_cover() {
  fs::path cover = make("cover.png",
                        {"-f", "lavfi", "-i", "color=c=red:s=64x64:d=1", "-frames:v", "1", "-f", "image2", "{out}"});
  // Sound is taken from input 0 and the picture from input 1; attached_pic marks the picture as
  // cover art rather than a moving video stream.
  return make("cover_art.mp3", {"-f",
                                "lavfi",
                                "-i",
                                "sine=frequency=300:duration=2",
                                "-i",
                                cover.string(),
                                "-map",
                                "0:a",
                                "-map",
                                "1:v",
                                "-c:a",
                                "libmp3lame",
                                "-c:v",
                                "png",
                                "-disposition:v",
                                "attached_pic",
                                "-id3v2_version",
                                "3",
                                "-f",
                                "mp3",
                                "{out}"});
}

fs::path rotated_mov() {
  fs::path base = make("landscape_1920x1080.mp4",
                       {"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=25:duration=1", "-c:v", "libx264", "-pix_fmt",
                        "yuv420p", "-preset", "ultrafast", "-f", "mp4", "{out}"});
  // The stream is copied, not encoded again, so the stored picture stays 1920x1080 and the turn is
  // asked for through metadata alone.
  return make("rotated.mov", {"-i", base.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90", "-f", "mov", "{out}"});
}

fs::path ntsc_clip() {
  return make("ntsc.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30000/1001:duration=1", "-c:v", "libx264",
                           "-pix_fmt", "yuv420p", "-preset", "ultrafast", "-f", "mp4", "{out}"});
}

fs::path anamorphic_clip() {
  // Pixels 16/15 as wide as they are high make 720 stored columns show as 720 × 16 / 15 = 768, so
  // the picture is meant to be seen at 768x576, which is 4:3.
  return make("anamorphic.mp4",
              {"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=1", "-vf", "setsar=16/15", "-c:v", "libx264",
               "-pix_fmt", "yuv420p", "-preset", "ultrafast", "-f", "mp4", "{out}"});
}

// Bytes written once into the fixture cache under `name`.
static fs::path write_once(const std::string& name, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(gen_mu);
  fs::path out = cache_root() / name;
  if (fs::exists(out)) return out;
  fs::path part = cache_root() / (std::to_string(getpid()) + ".part." + name);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the rename.
  std::ofstream(part, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  fs::rename(part, out);
  return out;
}

// The first 30 % of a file's bytes, cached under `name`.
static fs::path first_30_percent(const fs::path& whole, const std::string& name) {
  std::ifstream in(whole, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Multiplying first keeps the fraction in whole numbers: 999 bytes give 2997 / 10 = 299, while 3
  // / 10 on its own would be 0.
  return write_once(name, bytes.substr(0, bytes.size() * 3 / 10));
}

// With the index at the front, the cut falls in the media data: the file still describes 12 s but
// holds only the start of them.
fs::path cut_short_mp4() { return first_30_percent(video_h264_aac(12.0), "cut_short_12s.mp4"); }

fs::path cut_short_m4a() {
  fs::path whole = make("sound_12s.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=12",
                                          "-c:a", "aac", "-movflags", "+faststart", "-f", "mp4", "{out}"});
  return first_30_percent(whole, "cut_short_12s.m4a");
}

fs::path quiet_start_sound(const std::string& kind) {
  struct Form {
    const char* kind;
    const char* file;
    std::vector<std::string> args;
  };
  // The two MP3 forms differ only in -write_xing 0, which leaves out the header frame that would
  // tell the length.
  const Form forms[] = {
      {"mp3", "quiet_start_no_header.mp3", {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0", "-f", "mp3"}},
      {"mp3_header", "quiet_start.mp3", {"-c:a", "libmp3lame", "-q:a", "4", "-f", "mp3"}},
      {"adts", "quiet_start.aac", {"-c:a", "aac", "-f", "adts"}},
      {"wav", "quiet_start.wav", {"-c:a", "pcm_s16le", "-f", "wav"}},
      {"opus", "quiet_start.ogg", {"-c:a", "libopus", "-f", "ogg"}},
      {"m4a", "quiet_start.m4a", {"-c:a", "aac", "-f", "mp4"}},
  };
  for (const Form& f : forms) {
    if (kind != f.kind) continue;
    // Joins 2 s of silence and 4 s of noise into 6 s. The fixed seed makes the noise the same
    // whenever the file is generated again.
    std::vector<std::string> args = {
        "-filter_complex",
        "anullsrc=r=44100:cl=mono:d=2[q];anoisesrc=r=44100:a=0.5:d=4:seed=1[n];[q][n]concat=n=2:v=0:a=1"};
    args.insert(args.end(), f.args.begin(), f.args.end());
    args.push_back("{out}");
    return make(f.file, args);
  }
  ADD_FAILURE() << "no sound of the kind " << kind;
  return {};
}

fs::path piped_recording(const std::string& kind) {
  const std::vector<std::string> picture = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=6"};
  const std::vector<std::string> sound = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=6"};
  // One thread: libvpx's VP8 threads wait for each other by spinning, which on a busy machine costs a hundredfold.
  const std::vector<std::string> vp8 = {"-c:v", "libvpx", "-deadline", "realtime", "-threads", "1"};
  const std::vector<std::string> vp9 = {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"};
  // Joins argument lists in the order given, which ffmpeg depends on: the inputs come first, then
  // the options for the output that follows them.
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct Form {
    const char* kind;
    const char* ext;
    std::vector<std::string> args;
  };
  // In "webm_halves" picture and sound both switch at t = 2.5. In "mka_one_cluster" the time limit
  // of 30000 ms is longer than the 20 s of sound and 64M is more than its data, so neither limit
  // starts a second cluster. "mkv_raw" holds 320 × 240 × 1.5 bytes × 100 pictures = 11.52 MB, plus
  // 0.38 MB of sound.
  const Form forms[] = {
      {"webm_vp8", "webm", join({picture, sound, vp8, {"-c:a", "libopus", "-f", "webm"}})},
      {"webm_vp9", "webm", join({picture, sound, vp9, {"-c:a", "libopus", "-f", "webm"}})},
      {"webm_vp8_silent", "webm", join({picture, vp8, {"-f", "webm"}})},
      {"webm_vp9_silent", "webm", join({picture, vp9, {"-f", "webm"}})},
      {"webm_halves", "webm",
       join({{"-f", "lavfi", "-i", "color=c=red:s=320x240:r=25:d=6,drawbox=c=blue:t=fill:enable='gte(t,2.5)'", "-f",
              "lavfi", "-i", "aevalsrc='if(gte(t,2.5),0.5*sin(2*PI*440*t),0)':s=48000:d=6"},
             vp8,
             {"-c:a", "libopus", "-f", "webm"}})},
      {"mkv", "mkv",
       join({picture,
             sound,
             {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "matroska"}})},
      {"mka", "mka", join({sound, {"-c:a", "libopus", "-f", "matroska"}})},
      {"flac", "flac", join({sound, {"-c:a", "flac", "-f", "flac"}})},
      {"flac_long",
       "flac",
       {"-f", "lavfi", "-i", "anoisesrc=r=48000:a=0.5:seed=2:d=70", "-ac", "2", "-c:a", "flac", "-f", "flac"}},
      {"mka_one_cluster",
       "mka",
       {"-f", "lavfi", "-i", "anoisesrc=r=48000:a=0.5:seed=2:d=20", "-filter_complex",
        "[0]asplit=4[a][b][c][d];[a][b][c][d]amerge=inputs=4", "-c:a", "flac", "-cluster_size_limit", "64M",
        "-cluster_time_limit", "30000", "-f", "matroska"}},
      {"mkv_raw",
       "mkv",
       {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4", "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=48000:duration=4", "-c:v", "rawvideo", "-pix_fmt", "yuv420p", "-c:a",
        "pcm_s16le", "-f", "matroska"}},
  };
  for (const Form& f : forms) {
    if (kind != f.kind) continue;
    const std::string name = "piped_" + kind + "." + f.ext;
    // Looked up here because write_once checks the cache only once the bytes exist. gen_mu is not
    // held while ffmpeg runs; if two threads encode the same kind, write_once keeps the first
    // result.
    fs::path out = cache_root() / name;
    if (fs::exists(out)) return out;
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error"};
    argv.insert(argv.end(), f.args.begin(), f.args.end());
    // ffmpeg cannot seek back in a pipe to fill in the length once it is known, which is why this
    // does not go through make and its output file.
    argv.push_back("pipe:1");
    std::string bytes, err;
    // Empty output counts as a failure too, so an empty file is not cached under this name.
    if (run(argv, &bytes, &err) != 0 || bytes.empty()) {
      ADD_FAILURE() << "could not generate fixture " << name << ": " << err;
      return out;
    }
    return write_once(name, bytes);
  }
  ADD_FAILURE() << "no recording of the kind " << kind;
  return {};
}

fs::path late_subtitle_clip(const std::string& ext) {
  // The one cue runs from 8 s to 9 s, after the 5 s of picture and sound have ended.
  fs::path cues = write_once("late_cue.srt", "1\n00:00:08,000 --> 00:00:09,000\nlate\n");
  // Only "mp4" selects the MP4 container and its mov_text subtitles; another extension gets
  // Matroska with SRT.
  return make("late_subtitle." + ext, {"-f",       "lavfi",
                                       "-i",       "testsrc=size=320x240:rate=25:duration=5",
                                       "-f",       "lavfi",
                                       "-i",       "sine=frequency=440:sample_rate=44100:duration=5",
                                       "-i",       cues.string(),
                                       "-map",     "0:v",
                                       "-map",     "1:a",
                                       "-map",     "2:s",
                                       "-c:v",     "libx264",
                                       "-pix_fmt", "yuv420p",
                                       "-preset",  "ultrafast",
                                       "-c:a",     "aac",
                                       "-c:s",     ext == "mp4" ? "mov_text" : "srt",
                                       "-f",       ext == "mp4" ? "mp4" : "matroska",
                                       "{out}"});
}

fs::path undecodable_sound_wav() {
  // The lowest `n` bytes of `v`, lowest first, as WAV stores numbers: 48000 is 0xBB80, so
  // le(48000, 4) gives 80 BB 00 00.
  auto le = [](uint32_t v, int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    return b;
  };
  // One second: 48000 frames of 4 bytes, for two channels of 16 bits.
  std::string data(48000 * 4, '\x5a');
  // Format tag 0x7777: no codec ffmpeg knows.
  std::string fmt = le(0x7777, 2) + le(2, 2) + le(48000, 4) + le(48000 * 4, 4) + le(4, 2) + le(16, 2);
  // The RIFF size counts all that follows it: 4 for "WAVE", 8 + 16 for the format chunk and 8 +
  // 192000 for the data, 192036 in all. A chunk's own size leaves out its 8-byte head.
  std::string wav = "RIFF" + le(uint32_t(4 + 8 + fmt.size() + 8 + data.size()), 4) + "WAVE" + "fmt " +
                    le(uint32_t(fmt.size()), 4) + fmt + "data" + le(uint32_t(data.size()), 4) + data;
  return write_once("undecodable_sound.wav", wav);
}

fs::path not_media() {
  std::lock_guard<std::mutex> lock(gen_mu);
  fs::path out = cache_root() / "not_media.mp4";
  if (!fs::exists(out)) {
    std::ofstream f(out);
    f << "this is not a media file\n";
  }
  return out;
}

}  // namespace media

std::string gst_discover(const fs::path& file) {
  // Has to be made before setenv, since the guard records the value it finds. It lives until the
  // return, so the program run below inherits the changed variable.
  EnvRestore restore("GST_REGISTRY_1_0");
  setenv("GST_REGISTRY_1_0", (media::cache_root() / "gst-registry.bin").c_str(), 1);
  std::string out, err;
  if (run({"gst-discoverer-1.0", "-v", file.string()}, &out, &err) != 0) ADD_FAILURE() << "gst-discoverer-1.0: " << err;
  return out;
}

std::string mpv_frame_rgba(const fs::path& file, double seconds) {
  // A folder beside the file, "clip.webm" giving "clip.mpv". It is emptied first so that a picture
  // from an earlier call cannot be taken for this one.
  fs::path shots = fs::path(file).replace_extension(".mpv");
  std::error_code ec;
  fs::remove_all(shots, ec);
  fs::create_directories(shots);
  std::string out, err;
  // Software decoding and mpv's own converter into a picture file: no window.
  if (run({"mpv", "--no-config", "--really-quiet", "--no-audio", "--hwdec=no", "--vo=image", "--vo-image-format=png",
           "--vo-image-outdir=" + shots.string(), "--start=" + std::to_string(seconds), "--frames=1", file.string()},
          &out, &err) != 0) {
    ADD_FAILURE() << "mpv: " << err;
    return "";
  }
  // Returns on the first entry, as --frames=1 asks mpv for a single picture. ffmpeg turns it into
  // bare pixels, 4 bytes each: 320x240 gives 307200 bytes.
  for (const auto& e : fs::directory_iterator(shots)) {
    std::string rgba;
    run({"ffmpeg", "-v", "error", "-i", e.path().string(), "-f", "rawvideo", "-pix_fmt", "rgba", "-"}, &rgba);
    return rgba;
  }
  // Reached when mpv reported success but left the folder empty.
  ADD_FAILURE() << "mpv wrote no picture of " << file;
  return "";
}

}  // namespace morvela::test
