// What the preview plays: a recording written to a pipe (no seek index) is
// served as a stream copy with one, every packet at the recording's own time,
// kept in the cache folder "preview" by the file's path, length and
// modification time; every other file is played as it is.
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>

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
  for (const fs::path& file : {indexed, mkv, media::video_h264_aac(), media::sine_wav(1), media::not_media()}) {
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
  // Where the cache's folder should be there is a file: nothing can be written.
  fs::create_directories(cache_dir());
  std::ofstream(cache_dir() / "preview") << "in the way";
  auto r = invoke("prepare_preview", {{"path", media::piped_recording("webm_vp8").string()}});
  ASSERT_TRUE(r.ok()) << r.out;
  EXPECT_TRUE(r.answer["path"].is_null());
  EXPECT_EQ(r.answer["kind"], "seek");
  EXPECT_EQ(r.answer["error"].get<std::string>().rfind("Cannot create ", 0), 0u) << r.answer;
}
