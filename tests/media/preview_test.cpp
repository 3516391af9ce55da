// What the preview plays: a recording written to a pipe (no seek index) is
// served as a stream copy with one, every packet at the recording's own time,
// kept in the cache folder "preview" by the file's path, length and
// modification time; every other file is played as it is.
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "media/colour.h"
#include "media/helpers.h"
#include "media/preview.h"

using namespace morvela;
using namespace morvela::test;

namespace {

class Preview : public IsolatedEnv {};

// Each stream's packet times (pts, dts, duration) as ffprobe prints them, one stream a text.
std::vector<std::string> packet_times(const fs::path& file) {
  std::vector<std::string> out;
  for (const char* type : {"v", "a"}) {
    std::string text;
    EXPECT_EQ(run({"ffprobe", "-v", "error", "-select_streams", type, "-show_entries",
                   "packet=pts_time,dts_time,duration_time,flags", "-of", "csv=p=0", file.string()},
                  &text),
              0);
    out.push_back(text);
  }
  return out;
}

std::string first_time(const std::string& packets) { return packets.substr(0, packets.find(',')); }

}  // namespace

TEST_F(Preview, PipedRecordingsPlayAsACopyOnTheirOwnTimeline) {
  for (const char* kind : {"webm_vp8", "webm_vp9_silent", "mkv", "mka"}) {
    SCOPED_TRACE(kind);
    const fs::path file = media::piped_recording(kind);
    EXPECT_TRUE(lacks_seek_index(file.string()));
    auto r = invoke("prepare_preview", {{"path", file.string()}});
    ASSERT_TRUE(r.ok()) << r.out;
    EXPECT_EQ(r.answer["kind"], "seek");
    ASSERT_TRUE(r.answer["path"].is_string()) << r.answer;
    const fs::path copy = r.answer["path"].get<std::string>();
    EXPECT_EQ(copy.parent_path(), cache_dir() / "preview");
    EXPECT_EQ(copy.extension(), ".mkv");
    EXPECT_FALSE(lacks_seek_index(copy.string())) << "the copy has its index";
    // Every packet where the recording has it: the first picture frame at
    // 0.007 s and the first Opus sound at -0.007 s too, where a plain copy
    // moves one of them.
    const auto want = packet_times(file), got = packet_times(copy);
    EXPECT_EQ(got, want);
    if (std::string(kind) == "webm_vp8") {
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
  for (const auto& name : files_with_prefix(cache_dir() / "preview", ""))
    EXPECT_EQ(name.find(".part"), std::string::npos) << name << " left behind";
}

TEST_F(Preview, FilesWithAnIndexOrOfOtherKindsPlayAsTheyAre) {
  const fs::path indexed = root() / "indexed.webm";
  ASSERT_EQ(run({"ffmpeg", "-v", "error", "-y", "-i", media::piped_recording("webm_vp8").string(), "-c", "copy",
                 indexed.string()}),
            0);
  const fs::path mkv = root() / "indexed.mkv";
  ASSERT_EQ(run({"ffmpeg", "-v", "error", "-y", "-i", media::video_h264_aac().string(), "-c", "copy", mkv.string()}),
            0);
  // An SDR clip with PAL primaries, which the export converts to BT.709's.
  const fs::path pal = root() / "pal.mp4";
  ASSERT_EQ(run({"ffmpeg",
                 "-v",
                 "error",
                 "-y",
                 "-f",
                 "lavfi",
                 "-i",
                 "testsrc2=s=320x180:r=25:d=0.4",
                 "-c:v",
                 "libx264",
                 "-preset",
                 "ultrafast",
                 "-pix_fmt",
                 "yuv420p",
                 "-color_primaries",
                 "bt470bg",
                 "-colorspace",
                 "bt470bg",
                 "-color_trc",
                 "smpte170m",
                 pal.string()}),
            0);
  for (const fs::path& file : {indexed, mkv, pal, media::video_h264_aac(), media::sine_wav(1), media::not_media()}) {
    SCOPED_TRACE(file.string());
    EXPECT_FALSE(lacks_seek_index(file.string()));
    auto r = invoke("prepare_preview", {{"path", file.string()}});
    ASSERT_TRUE(r.ok()) << r.out;
    EXPECT_EQ(r.answer, json({{"path", nullptr}, {"kind", nullptr}, {"error", nullptr}}));
  }
  EXPECT_FALSE(fs::exists(cache_dir() / "preview"));
}

TEST_F(Preview, TheCopyIsKeyedByPathLengthAndModificationTime) {
  const fs::path file = root() / "rec.webm";
  fs::copy_file(media::piped_recording("webm_vp8"), file);
  auto a = preview_file(file.string(), PreviewKind::Seek);
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(*preview_file(file.string(), PreviewKind::Seek), *a);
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
  EXPECT_EQ(full.answer["error"].get<std::string>().rfind("there is no room on the disk for its seekable copy (", 0),
            0u)
      << full.answer;
  EXPECT_TRUE(files_with_prefix(cache_dir() / "preview", "").empty()) << "nothing written";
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

namespace {

// A second of a moving test picture as a phone's HDR clip: 10-bit HEVC,
// BT.2020, with `transfer`; `turn` writes a rotation tag (in a MOV, where a
// stream copy keeps it).
fs::path hdr_clip(const fs::path& dir, const std::string& transfer, bool turn = false) {
  fs::path p = dir / (transfer + ".mp4");
  EXPECT_EQ(run({"ffmpeg",
                 "-v",
                 "error",
                 "-y",
                 "-f",
                 "lavfi",
                 "-i",
                 "testsrc2=s=320x180:r=25:d=1",
                 "-f",
                 "lavfi",
                 "-i",
                 "sine=d=1",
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
                 "aac",
                 p.string()}),
            0);
  if (!turn) return p;
  fs::path mov = dir / (transfer + "_turned.mov");
  EXPECT_EQ(run({"ffmpeg", "-v", "error", "-y", "-i", p.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90",
                 mov.string()}),
            0);
  return mov;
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
    EXPECT_EQ(r.answer["kind"], "colour");
    ASSERT_TRUE(r.answer["path"].is_string()) << r.answer;
    const fs::path proxy = r.answer["path"].get<std::string>();
    EXPECT_EQ(proxy.parent_path(), cache_dir() / "preview");
    std::string streams;
    ASSERT_EQ(run({"ffprobe", "-v", "error", "-show_entries",
                   "stream=codec_name,width,height,pix_fmt,color_space,color_transfer,color_primaries", "-of",
                   "csv=p=0", proxy.string()},
                  &streams),
              0);
    EXPECT_EQ(streams,
              std::string(turn ? "h264,180,320,yuv420p" : "h264,320,180,yuv420p") + ",bt709,bt709,bt709\naac\n");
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

TEST_F(Preview, FullRangePhoneClipsPlayWithTheirRangeMadeLimited) {
  const fs::path clip = root() / "phone.mp4";
  ASSERT_EQ(run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=1", "-c:v", "libx264",
                 "-preset", "ultrafast", "-pix_fmt", "yuvj420p", "-color_range", "pc", "-colorspace", "bt470bg",
                 clip.string()}),
            0);
  auto r = invoke("prepare_preview", {{"path", clip.string()}});
  ASSERT_TRUE(r.ok()) << r.out;
  EXPECT_EQ(r.answer["kind"], "colour");
  ASSERT_TRUE(r.answer["path"].is_string()) << r.answer;
  const fs::path proxy = r.answer["path"].get<std::string>();
  std::string streams;
  ASSERT_EQ(run({"ffprobe", "-v", "error", "-show_entries", "stream=pix_fmt,color_range,color_space", "-of", "csv=p=0",
                 proxy.string()},
                &streams),
            0);
  EXPECT_EQ(streams, "yuv420p,tv,bt470bg\n") << "its own matrix kept";
  for (int n : {0, 24}) {
    EXPECT_LE(share_off(rgb_frame(proxy, n), rgb_frame(clip, n)), 0.01) << "frame " << n;
  }
}
