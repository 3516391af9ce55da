// What the preview plays: a recording written to a pipe (no seek index) is
// served as a stream copy with one, every packet at the recording's own time;
// a picture the window would show otherwise than its export (HDR, BT.2020,
// full range in MP4 or MOV) as a copy or a proxy that shows it as the export
// does; each kept in the cache folder "preview" by the file's path, length and
// modification time; every other file is played as it is. The work is
// bounded by the disk's room, runs below the app's priority, and stops when
// nobody waits for it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "media/colour.h"
#include "media/helpers.h"
#include "media/preview.h"
#include "support/recorder.h"
#include "support/recordings.h"

using namespace morvela;
using namespace morvela::test;

namespace {

class Preview : public IsolatedEnv {};

// Each stream's packets as ffprobe prints them: one line each (pts, dts,
// duration, flags), one stream a text.
std::vector<std::string> packet_times(const fs::path& file) {
  std::vector<std::string> out;
  for (const char* type : {"v", "a"}) {
    std::string text, kept;
    EXPECT_EQ(run({"ffprobe", "-v", "error", "-select_streams", type, "-show_entries",
                   "packet=pts_time,dts_time,duration_time,flags", "-of", "csv=p=0", file.string()},
                  &text),
              0);
    // A packet with side data is followed by an empty line.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) kept += line + "\n";
    out.push_back(kept);
  }
  return out;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> f;
  std::istringstream in(line);
  for (std::string x; std::getline(in, x, ',');) f.push_back(x);
  return f;
}

std::string first_time(const std::string& packets) { return packets.substr(0, packets.find(',')); }

// The first packet where a copy differs from its source in its times or
// duration, with its number; empty when none does. A duration the source
// leaves out the copy may state (its muxer's default for the track). With
// `slack` (a copy out of another container), a time may lie half a
// millisecond off, as Matroska keeps whole ones, and the durations are not
// compared (MP4 shortens a last sound packet that Matroska cannot).
std::string first_difference(const std::string& want, const std::string& got, bool slack = false) {
  std::istringstream a(want), b(got);
  std::string x, y;
  for (int n = 1;; ++n) {
    bool more_a = static_cast<bool>(std::getline(a, x)), more_b = static_cast<bool>(std::getline(b, y));
    if (!more_a && !more_b) return "";
    const std::string at = "packet " + std::to_string(n) + ": " + x + " against " + y;
    if (!more_a || !more_b) return at;
    auto w = fields_of(x), g = fields_of(y);
    if (w.size() < 3 || g.size() < 3) return at;
    if (w[2] == "N/A") g[2] = "N/A";
    for (size_t i = 0; i < (slack ? 2 : 3); ++i) {
      if (w[i] == g[i]) continue;
      if (!slack || w[i] == "N/A" || g[i] == "N/A" || std::fabs(std::stod(w[i]) - std::stod(g[i])) > 0.000501)
        return at;
    }
  }
}

// What a player reads of each stream: codec, picture format and colour tags.
std::string stream_kinds(const fs::path& file) {
  std::string text;
  EXPECT_EQ(run({"ffprobe", "-v", "error", "-show_entries",
                 "stream=codec_name,width,height,pix_fmt,color_range,color_space,color_transfer,color_primaries", "-of",
                 "csv=p=0", file.string()},
                &text),
            0);
  return text;
}

fs::path ffmpeg_to(const fs::path& out, std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-v", "error", "-y"});
  args.push_back(out.string());
  std::string err;
  EXPECT_EQ(run(args, nullptr, &err), 0) << err;
  return out;
}

// Names in the preview cache's folder.
std::vector<std::string> cached(const fs::path& cache) { return files_with_prefix(cache / "preview", ""); }

}  // namespace

TEST_F(Preview, PipedRecordingsPlayAsACopyOnTheirOwnTimeline) {
  // As ffmpeg writes them to a pipe, as GStreamer's live muxers write them
  // (which interleave their streams otherwise than ffmpeg's muxer does), and
  // as browsers' recorders do (no frame durations, frames in bursts).
  const std::vector<fs::path> files = {
      media::piped_recording("webm_vp8"),      media::piped_recording("webm_vp9_silent"),
      media::piped_recording("mkv"),           media::piped_recording("mka"),
      media::gst_recording("webm_vp8_opus"),   media::gst_recording("webm_vp9_opus"),
      media::gst_recording("webm_vp8_vorbis"), media::gst_recording("mkv_h264_opus"),
      browser_recording("chromium_vp8"),       browser_recording("chromium_vp9"),
      browser_recording("chromium_h264"),      browser_recording("firefox_vp8")};
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_TRUE(lacks_seek_index(file.string()));
    auto r = invoke("prepare_preview", {{"path", file.string()}});
    ASSERT_TRUE(r.ok()) << r.out;
    EXPECT_EQ(r.answer["kind"], "seek");
    EXPECT_TRUE(r.answer["next"].is_null());
    ASSERT_TRUE(r.answer["path"].is_string()) << r.answer;
    const fs::path copy = r.answer["path"].get<std::string>();
    EXPECT_EQ(copy.parent_path(), cache_dir() / "preview");
    EXPECT_EQ(copy.extension(), ".mkv");
    EXPECT_FALSE(lacks_seek_index(copy.string())) << "the copy has its index";
    // Copied, not made anew: the same codecs and colour tags (a browser's
    // full range among them, which the window reads from Matroska).
    EXPECT_EQ(stream_kinds(copy), stream_kinds(file));
    // Every packet where the recording has it: the first picture frame at
    // 0.007 s and the first Opus sound at -0.007 s too, where a plain copy
    // moves one of them.
    const auto want = packet_times(file), got = packet_times(copy);
    for (size_t s = 0; s < want.size(); ++s) EXPECT_EQ(first_difference(want[s], got[s]), "") << "stream " << s;
    if (file == media::piped_recording("webm_vp8")) {
      EXPECT_EQ(first_time(want[0]), "0.007000");
      EXPECT_EQ(first_time(want[1]), "-0.007000");
    }
    // Asked again, the copy already made answers.
    struct stat before, after;
    ASSERT_EQ(::stat(copy.c_str(), &before), 0);
    auto again = invoke("prepare_preview", {{"path", file.string()}});
    ASSERT_TRUE(again.ok()) << again.out;
    EXPECT_EQ(again.answer["path"], copy.string());
    ASSERT_EQ(::stat(copy.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }
  for (const auto& name : cached(cache_dir())) EXPECT_EQ(name.find(".part"), std::string::npos) << name << " left";
}

TEST_F(Preview, TheCopyCheckTakesEachStreamOnItsOwnPacketForPacket) {
  // A GStreamer recording with Vorbis sound, which a remux leaves where it is.
  const fs::path source = media::gst_recording("webm_vp8_vorbis");
  auto remux = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = {"-i",      source.string(),      "-map",    "0:v", "-map", "0:a", "-c", "copy",
                                     "-copyts", "-avoid_negative_ts", "disabled"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-f", "matroska"});
    return ffmpeg_to(root() / (name + ".mkv"), args);
  };
  struct Case {
    const char* what;
    fs::path copy;
    bool kept;
  };
  const Case cases[] = {
      // ffmpeg's muxer interleaves the two streams otherwise than GStreamer's.
      {"the same packets interleaved otherwise", remux("plain", {}), true},
      {"the picture moved by 2 ms", remux("moved", {"-bsf:v", "setts=ts=TS+2"}), false},
      {"one picture frame lost", remux("frame", {"-bsf:v", "noise=drop=eq(n\\,10)"}), false},
      {"one sound packet lost", remux("sound", {"-bsf:a", "noise=drop=eq(n\\,20)"}), false},
      {"a sound stream lost", remux("silent", {"-an"}), false},
      // ffmpeg writes an Opus track's codec delay into its times once more.
      {"Opus moved by a plain copy",
       ffmpeg_to(root() / "opus.mkv", {"-i", media::gst_recording("webm_vp8_opus").string(), "-c", "copy", "-copyts",
                                       "-avoid_negative_ts", "disabled", "-f", "matroska"}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path of = c.copy.filename() == "opus.mkv" ? media::gst_recording("webm_vp8_opus") : source;
    auto checked = check_copy(of.string(), c.copy.string());
    EXPECT_EQ(checked.ok(), c.kept);
    if (!checked.ok()) {
      EXPECT_EQ(checked.error(), "the copy's times differ from the original's");
    }
  }
}

TEST_F(Preview, FilesWithAnIndexOrOfOtherKindsPlayAsTheyAre) {
  const fs::path indexed = ffmpeg_to(root() / "indexed.webm",
                                     {"-i", media::piped_recording("webm_vp8").string(), "-c", "copy"});
  const fs::path mkv = ffmpeg_to(root() / "indexed.mkv", {"-i", media::video_h264_aac().string(), "-c", "copy"});
  // A browser's full-range recording with an index, and a phone's full-range
  // clip in Matroska: the window reads their range as the export does.
  const fs::path browser = ffmpeg_to(root() / "browser indexed.webm",
                                     {"-i", browser_recording("chromium_vp8").string(), "-c", "copy", "-color_range",
                                      "pc", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                                      "iec61966-2-1"});
  const fs::path phone = ffmpeg_to(root() / "phone.mkv",
                                   {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=0.4", "-c:v", "libx264", "-preset",
                                    "ultrafast", "-pix_fmt", "yuvj420p", "-color_range", "pc"});
  // An SDR clip with PAL primaries, which the export converts to BT.709's.
  const fs::path pal = ffmpeg_to(root() / "pal.mp4",
                                 {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=0.4", "-c:v", "libx264", "-preset",
                                  "ultrafast", "-pix_fmt", "yuv420p", "-color_primaries", "bt470bg", "-colorspace",
                                  "bt470bg", "-color_trc", "smpte170m"});
  for (const fs::path& file :
       {indexed, mkv, browser, phone, pal, media::video_h264_aac(), media::sine_wav(1), media::not_media()}) {
    SCOPED_TRACE(file.string());
    EXPECT_FALSE(lacks_seek_index(file.string()));
    auto r = invoke("prepare_preview", {{"path", file.string()}});
    ASSERT_TRUE(r.ok()) << r.out;
    EXPECT_EQ(r.answer, json({{"path", nullptr}, {"kind", nullptr}, {"error", nullptr}, {"next", nullptr}}));
  }
  EXPECT_FALSE(fs::exists(cache_dir() / "preview"));
}

TEST_F(Preview, TheCopyIsKeyedByPathLengthAndModificationTime) {
  const fs::path file = root() / "rec.webm";
  fs::copy_file(media::piped_recording("webm_vp8"), file);
  auto a = preview_file(file.string(), PreviewKind::Seek);
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(*preview_file(file.string(), PreviewKind::Seek), *a);
  EXPECT_NE(*preview_file(file.string(), PreviewKind::Range), *a) << "another kind";
  EXPECT_NE(*preview_file((root() / "." / "rec.webm").string(), PreviewKind::Seek), *a) << "another path text";
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  auto touched = preview_file(file.string(), PreviewKind::Seek);
  EXPECT_NE(*touched, *a) << "another modification time";
  std::ofstream(file, std::ios::app) << "x";
  EXPECT_NE(*preview_file(file.string(), PreviewKind::Seek), *touched) << "another length";
  auto missing = preview_file((root() / "nope.webm").string(), PreviewKind::Seek);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("Cannot read ", 0), 0u);
}

TEST_F(Preview, ACopyThatCannotBeMadeLeavesTheOriginalPlaying) {
  // A recording larger than the disk has room for (its tail a hole in a
  // sparse file): refused before anything is written.
  const fs::path huge = root() / "huge.webm";
  fs::copy_file(media::piped_recording("webm_vp8"), huge);
  fs::resize_file(huge, uintmax_t{15} << 40);
  auto full = invoke("prepare_preview", {{"path", huge.string()}});
  ASSERT_TRUE(full.ok()) << full.out;
  EXPECT_TRUE(full.answer["path"].is_null());
  EXPECT_EQ(full.answer["kind"], "seek");
  EXPECT_EQ(full.answer["error"], "there is no room on the disk for it (15728704 MB needed)") << full.answer;
  EXPECT_TRUE(cached(cache_dir()).empty()) << "nothing written";
  fs::remove_all(cache_dir() / "preview");

  // Where the cache's folder should be there is a file: nothing can be written.
  fs::create_directories(cache_dir());
  std::ofstream(cache_dir() / "preview") << "in the way";
  auto r = invoke("prepare_preview", {{"path", media::piped_recording("webm_vp8").string()}});
  ASSERT_TRUE(r.ok()) << r.out;
  EXPECT_TRUE(r.answer["path"].is_null());
  EXPECT_EQ(r.answer["kind"], "seek");
  EXPECT_EQ(r.answer["error"].get<std::string>().rfind("Cannot create ", 0), 0u) << r.answer;
}

TEST_F(Preview, AFullDiskMetDuringACopyLeavesNothingButTheOriginal) {
  const fs::path file = media::piped_recording("webm_vp8");
  const uint64_t size = fs::file_size(file);
  // A disk with room for the copy and its spare when the copy begins, which
  // another program fills once it has.
  const fs::path folder = cache_dir() / "preview";
  bool filled = false;
  PreviewRequest request;
  request.room = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
      filled = filled || e.path().string().find(".part") != std::string::npos;
    return filled ? kPreviewSpare / 2 : size + kPreviewSpare + (1u << 20);
  };
  PreviewSource answer = prepare_preview(file.string(), request);
  EXPECT_FALSE(answer.path);
  EXPECT_EQ(answer.kind, PreviewKind::Seek);
  EXPECT_EQ(answer.error, "the disk ran out of room while it was made");
  EXPECT_TRUE(filled) << "the copy had begun";
  EXPECT_TRUE(cached(cache_dir()).empty()) << "its partial file removed";
  EXPECT_EQ(fs::file_size(file), size);
}

namespace {

// A second of a moving test picture as a phone's HDR clip: 10-bit HEVC,
// BT.2020, with `transfer`; `turn` writes a rotation tag (in a MOV, where a
// stream copy keeps it).
fs::path hdr_clip(const fs::path& dir, const std::string& transfer, bool turn = false,
                  const std::string& size = "320x180", int seconds = 1) {
  fs::path p = ffmpeg_to(dir / (transfer + size + ".mp4"), {"-f",
                                                            "lavfi",
                                                            "-i",
                                                            "testsrc2=s=" + size + ":r=25:d=" + std::to_string(seconds),
                                                            "-f",
                                                            "lavfi",
                                                            "-i",
                                                            "sine=d=" + std::to_string(seconds),
                                                            "-vf",
                                                            "format=yuv420p10le",
                                                            "-c:v",
                                                            "libx265",
                                                            "-preset",
                                                            "ultrafast",
                                                            "-x265-params",
                                                            "log-level=error",
                                                            "-pix_fmt",
                                                            "yuv420p10le",
                                                            "-color_trc",
                                                            transfer,
                                                            "-color_primaries",
                                                            "bt2020",
                                                            "-colorspace",
                                                            "bt2020nc",
                                                            "-c:a",
                                                            "aac"});
  if (!turn) return p;
  return ffmpeg_to(dir / (transfer + "_turned.mov"), {"-i", p.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
}

// A phone's full-range H.264 clip (and AAC sound), `turn` written as a
// rotation tag.
fs::path full_range_clip(const fs::path& file, int turn = 0, const std::string& size = "320x180",
                         const std::string& seconds = "1") {
  const fs::path upright = ffmpeg_to(fs::path(file).replace_extension(".upright.mp4"),
                                     {"-f",
                                      "lavfi",
                                      "-i",
                                      "testsrc2=s=" + size + ":r=25:d=" + seconds,
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "sine=d=" + seconds,
                                      "-c:v",
                                      "libx264",
                                      "-preset",
                                      "ultrafast",
                                      "-pix_fmt",
                                      "yuvj420p",
                                      "-color_range",
                                      "pc",
                                      "-colorspace",
                                      "bt709",
                                      "-color_primaries",
                                      "bt709",
                                      "-color_trc",
                                      "bt709",
                                      "-c:a",
                                      "aac"});
  return ffmpeg_to(file, {"-i", upright.string(), "-c", "copy", "-metadata:s:v:0", "rotate=" + std::to_string(turn)});
}

// Frame `n` as RGB bytes, through `filters` when given.
std::string rgb_frame(const fs::path& file, int n, const std::string& filters = "") {
  std::string out;
  std::string vf = (filters.empty() ? "" : filters + ",") + "select=eq(n\\," + std::to_string(n) + ")";
  EXPECT_EQ(run({"ffmpeg", "-v", "error", "-i", file.string(), "-vf", vf, "-frames:v", "1", "-f", "rawvideo",
                 "-pix_fmt", "rgb24", "-"},
                &out),
            0);
  return out;
}

// The share of RGB samples, every fifth pixel over the picture, more than 8
// levels apart in two frames of one size.
double share_off(const std::string& a, const std::string& b) {
  EXPECT_EQ(a.size(), b.size());
  size_t samples = 0, off = 0;
  for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3 * 5)
    for (size_t c = 0; c < 3; ++c, ++samples) off += std::abs(int(uint8_t(a[i + c])) - int(uint8_t(b[i + c]))) > 8;
  return samples ? double(off) / samples : 1;
}

}  // namespace

TEST_F(Preview, HdrClipsPlayAsTheExportTonemapsThem) {
  for (auto [transfer, turn] : {std::pair{"arib-std-b67", false}, {"smpte2084", false}, {"arib-std-b67", true}}) {
    SCOPED_TRACE(std::string(transfer) + (turn ? " turned" : ""));
    const fs::path clip = hdr_clip(root(), transfer, turn);
    const std::string filters = sdr_conversion_filters(read_picture_colour(clip.string()));
    ASSERT_FALSE(filters.empty());
    auto r = invoke("prepare_preview", {{"path", clip.string()}});
    ASSERT_TRUE(r.ok()) << r.out;
    EXPECT_EQ(r.answer["kind"], "hdr");
    ASSERT_TRUE(r.answer["path"].is_string()) << r.answer;
    const fs::path proxy = r.answer["path"].get<std::string>();
    EXPECT_EQ(proxy.parent_path(), cache_dir() / "preview");
    EXPECT_EQ(stream_kinds(proxy),
              std::string(turn ? "h264,180,320,yuv420p" : "h264,320,180,yuv420p") + ",tv,bt709,bt709,bt709\naac\n");
    // Each frame as the export's own chain makes it of the source (turned as
    // shown), sampled over the whole picture: within 8 levels, but for the
    // few samples at the test picture's sharp edges that any encode blurs
    // (one in a hundred at most); the untouched HDR picture is far off.
    for (int n : {0, 12, 24}) {
      const std::string want = rgb_frame(clip, n, filters);
      EXPECT_LE(share_off(rgb_frame(proxy, n), want), 0.01) << "frame " << n;
      EXPECT_GE(share_off(rgb_frame(clip, n), want), 0.25) << "frame " << n << ": the untouched picture is close";
    }
    EXPECT_EQ(packet_times(proxy)[0].substr(0, 8), packet_times(clip)[0].substr(0, 8)) << "its first frame's time";
  }
  // An SDR clip plays as it is.
  auto sdr = invoke("prepare_preview", {{"path", media::video_h264_aac().string()}});
  ASSERT_TRUE(sdr.ok()) << sdr.out;
  EXPECT_TRUE(sdr.answer["path"].is_null());
}

TEST_F(Preview, FullRangePhoneClipsPlayFromMatroskaAsTheirExportShowsThem) {
  // Upright: the same streams copied into Matroska, whose range the window
  // reads, at the clip's own times.
  const fs::path upright = full_range_clip(root() / "phone.mp4");
  auto r = invoke("prepare_preview", {{"path", upright.string()}});
  ASSERT_TRUE(r.ok()) << r.out;
  EXPECT_EQ(r.answer["kind"], "range");
  ASSERT_TRUE(r.answer["path"].is_string()) << r.answer;
  const fs::path copy = r.answer["path"].get<std::string>();
  EXPECT_EQ(stream_kinds(copy), "h264,320,180,yuvj420p,pc,bt709,bt709,bt709\naac\n");
  const auto want = packet_times(upright), got = packet_times(copy);
  for (size_t s = 0; s < 2; ++s) EXPECT_EQ(first_difference(want[s], got[s], true), "") << "stream " << s;

  // Turned (a turn Matroska cannot carry), upside down too: a proxy with its
  // range made limited, turned as shown.
  for (int turn : {90, 180}) {
    SCOPED_TRACE(turn);
    const fs::path clip = full_range_clip(root() / ("turned" + std::to_string(turn) + ".mov"), turn);
    auto t = invoke("prepare_preview", {{"path", clip.string()}});
    ASSERT_TRUE(t.ok()) << t.out;
    EXPECT_EQ(t.answer["kind"], "range");
    ASSERT_TRUE(t.answer["path"].is_string()) << t.answer;
    const fs::path proxy = t.answer["path"].get<std::string>();
    EXPECT_EQ(stream_kinds(proxy),
              std::string(turn == 90 ? "h264,180,320" : "h264,320,180") + ",yuv420p,tv,bt709,bt709,bt709\naac\n");
    for (int n : {0, 24}) EXPECT_LE(share_off(rgb_frame(proxy, n), rgb_frame(clip, n)), 0.01) << "frame " << n;
  }
}

TEST_F(Preview, AProxyIsRefusedBeforeWritingWhenTheRoomIsPlainlyShort) {
  const fs::path clip = hdr_clip(root(), "arib-std-b67", false, "640x360", 4);
  const uint64_t size = fs::file_size(clip);
  PreviewRequest request;
  // Room for as much as the clip and the spare: an x264 proxy is larger.
  request.room = [&] { return size + kPreviewSpare; };
  PreviewSource refused = prepare_preview(clip.string(), request);
  EXPECT_FALSE(refused.path);
  EXPECT_EQ(refused.kind, PreviewKind::Hdr);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->rfind("there is no room on the disk for it (", 0), 0u) << *refused.error;
  EXPECT_TRUE(cached(cache_dir()).empty()) << "nothing written";

  PreviewSource made = prepare_preview(clip.string());
  ASSERT_TRUE(made.path) << made.error.value_or("");
  EXPECT_GT(fs::file_size(*made.path), size) << "the proxy is larger than its source";
}

TEST_F(Preview, AFailedProxySaysWhyInOnePlainLine) {
  FakeTools tools(root() / "tools");
  tools.script("ffmpeg",
               "echo '[hevc @ 0x55] Invalid NAL unit size' >&2\necho 'Error while decoding stream #0:0' >&2\n"
               "echo 'Conversion failed!' >&2\nexit 1\n");
  for (auto [clip, kind] :
       {std::pair{hdr_clip(root(), "arib-std-b67"), "hdr"}, {full_range_clip(root() / "turned.mov", 90), "range"}}) {
    SCOPED_TRACE(kind);
    auto r = tools.invoke("prepare_preview", {{"path", clip.string()}});
    ASSERT_TRUE(r.ok()) << r.out;
    EXPECT_EQ(r.answer["kind"], kind);
    EXPECT_TRUE(r.answer["path"].is_null());
    EXPECT_EQ(r.answer["error"], "ffmpeg could not make it from this file");
  }
}

namespace {

// The processes this process started that still run.
std::vector<pid_t> children() {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "children");
    for (pid_t c; in >> c;) out.push_back(c);
  }
  return out;
}

std::string proc_text(pid_t pid, const char* what) {
  std::ifstream in(fs::path("/proc") / std::to_string(pid) / what);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A child running ffmpeg, once one does (within 20 s).
pid_t running_ffmpeg() {
  for (int i = 0; i < 2000; ++i) {
    for (pid_t c : children())
      if (proc_text(c, "comm").rfind("ffmpeg", 0) == 0) return c;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

bool any_ffmpeg() {
  for (pid_t c : children())
    if (proc_text(c, "comm").rfind("ffmpeg", 0) == 0) return true;
  return false;
}

template <class T>
bool ready_within(std::future<T>& f, int ms) {
  return f.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

}  // namespace

TEST_F(Preview, WorkNobodyWaitsForStopsAndALaterRequestStartsItAgain) {
  // A turned full-range clip, whose proxy takes a few seconds.
  const fs::path clip = full_range_clip(root() / "long.mov", 90, "1280x720", "12");
  const fs::path other = media::piped_recording("webm_vp8");
  auto ask = [&](const std::string& waiter) {
    PreviewRequest r;
    r.waiter = waiter;
    return std::async(std::launch::async, [=] { return prepare_preview(clip.string(), r); });
  };

  auto first = ask("editor");
  const pid_t ffmpeg = running_ffmpeg();
  ASSERT_NE(ffmpeg, 0) << "no ffmpeg started";
  // Below the app's priority, for the processor and the disk.
  std::istringstream stat(proc_text(ffmpeg, "stat").substr(proc_text(ffmpeg, "stat").rfind(')') + 2));
  std::vector<std::string> fields{std::istream_iterator<std::string>(stat), {}};
  ASSERT_GT(fields.size(), 16u);
  EXPECT_EQ(std::stoi(fields[16]), std::min(19, ::getpriority(PRIO_PROCESS, 0) + 10)) << "its nice value";
  std::string io;
  run({"ionice", "-p", std::to_string(ffmpeg)}, &io);
  EXPECT_EQ(io, "best-effort: prio 7\n");

  // The editor moves to another file: the work on this one stops at once.
  cancel_preview("editor");
  ASSERT_TRUE(ready_within(first, 1000));
  EXPECT_TRUE(first.get().cancelled);
  PreviewSource next = prepare_preview(other.string(), {std::string("editor 2"), PreviewKind::None, {}});
  EXPECT_TRUE(next.path) << next.error.value_or("");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(any_ffmpeg()) << "an ffmpeg left a second later";
  for (const auto& name : cached(cache_dir())) EXPECT_EQ(name.find(".part"), std::string::npos) << name << " left";

  // Asked again by two: the one that leaves is answered at once, the work
  // goes on for the other.
  auto editor = ask("editor 3");
  auto batch = ask("batch");
  ASSERT_NE(running_ffmpeg(), 0);
  cancel_preview("batch");
  ASSERT_TRUE(ready_within(batch, 1000));
  EXPECT_TRUE(batch.get().cancelled);
  EXPECT_TRUE(any_ffmpeg());
  ASSERT_TRUE(ready_within(editor, 120000));
  PreviewSource made = editor.get();
  EXPECT_FALSE(made.cancelled);
  ASSERT_TRUE(made.path) << made.error.value_or("");
  EXPECT_EQ(made.kind, PreviewKind::Range);
  EXPECT_TRUE(fs::is_regular_file(*made.path));

  // A waiter let go before its request arrives is answered so when it does.
  cancel_preview("late");
  EXPECT_TRUE(
      prepare_preview(media::piped_recording("mka").string(), {std::string("late"), PreviewKind::None, {}}).cancelled);
}

TEST_F(Preview, TheCommandsLetAWaiterGo) {
  const fs::path clip = full_range_clip(root() / "long.mov", 90, "1280x720", "12");
  auto lines = invoke_script({
      {{"cmd", "prepare_preview"},
       {"id", "a"},
       {"args", {{"path", clip.string()}, {"request", "r1"}}},
       {"await", false}},
      {{"sleep_ms", 300}},
      {{"cmd", "cancel_preview"}, {"id", "b"}, {"args", {{"request", "r1"}}}},
      {{"wait", "all"}},
      // The work ends soon after its one waiter is answered.
      {{"sleep_ms", 1000}},
  });
  std::map<std::string, json> by_id;
  for (const auto& l : lines)
    if (l.contains("id")) by_id[l["id"]] = l;
  EXPECT_EQ(by_id["a"].value("error", ""), "Preview cancelled") << by_id["a"];
  EXPECT_TRUE(by_id["b"]["ok"].is_null()) << by_id["b"];
  EXPECT_TRUE(cached(cache_dir()).empty()) << "its partial file removed";
  auto bad = invoke("prepare_preview", {{"path", clip.string()}, {"kind", "sharpen"}});
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.error_message(), "unknown preview kind: sharpen");
}
