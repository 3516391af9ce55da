#include <cstdlib>

#include "ws.h"

using namespace morvela;
using namespace morvela::test;

namespace {

class Thumbnails : public IsolatedEnv {
 protected:
  // Width and height of an image, read with ffprobe.
  std::pair<int, int> size_of(const fs::path& image) {
    std::string out;
    run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0",
         image.string()},
        &out);
    int w = 0, h = 0;
    std::sscanf(out.c_str(), "%d,%d", &w, &h);
    return {w, h};
  }
  fs::path thumb(const std::string& id) const { return data_dir() / "projects" / id / "thumb.jpg"; }
};

TEST_F(Thumbnails, LandscapePortraitAndPastTheEnd) {
  fs::path wide = media::video_h264_aac(0.4, 1920, 1080);
  auto a = cmd("capture_project_thumbnail", {{"id", "w"}, {"videoPath", wide.string()}, {"timeSeconds", 0.5}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value, thumb("w").string());
  EXPECT_EQ(size_of(thumb("w")), std::make_pair(480, 270));

  // Far past the end: the first run writes nothing, the retry at 0 does.
  fs::path tall = media::video_h264_aac(0.4, 1080, 1920);
  a = cmd("capture_project_thumbnail", {{"id", "t"}, {"videoPath", tall.string()}, {"timeSeconds", 500}});
  ASSERT_TRUE(a.ok) << a.error;
  auto [w, h] = size_of(thumb("t"));
  EXPECT_EQ(h, 270);
  EXPECT_LT(w, 480);

  // Negative times count as 0; the thumbnail is listed afterwards.
  a = cmd("capture_project_thumbnail", {{"id", "w"}, {"videoPath", wide.string()}, {"timeSeconds", -3}});
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_TRUE(cmd("write_project", {{"id", "w"}, {"meta", json::object()}, {"data", 1}}).ok);
  EXPECT_EQ(cmd("list_projects").value[0]["thumbnail_path"], thumb("w").string());
}

TEST_F(Thumbnails, MissingVideoAndNoPicture) {
  auto a = cmd("capture_project_thumbnail",
               {{"id", "m"}, {"videoPath", (root() / "gone.mp4").string()}, {"timeSeconds", 1}});
  EXPECT_EQ(a.error, "The source video is no longer at that path");
  EXPECT_TRUE(fs::is_directory(data_dir() / "projects" / "m"));  // the folder was made first

  a = cmd("capture_project_thumbnail", {{"id", "n"}, {"videoPath", media::not_media().string()}, {"timeSeconds", 0}});
  ASSERT_FALSE(a.ok);
  const std::string prefix = "Could not read a frame: ";
  EXPECT_EQ(a.error.rfind(prefix, 0), 0u) << a.error;
  EXPECT_GT(a.error.size(), prefix.size());
  EXPECT_NE(a.error.back(), '\n');

  EXPECT_FALSE(cmd("capture_project_thumbnail", {{"id", "n"}, {"videoPath", "x"}}).ok);  // timeSeconds required
}

// A capture that writes no picture is no capture: over an old thumbnail, a
// seek past the end still takes the first frame; when neither run writes one
// (ffmpeg exits with 0 all the same), the call fails and the old picture stays.
TEST_F(Thumbnails, NothingCapturedKeepsTheOldPicture) {
  fs::path wide = media::video_h264_aac(0.4, 1920, 1080);
  fs::create_directories(thumb("o").parent_path());
  spill(thumb("o"), "the old picture");
  auto a = cmd("capture_project_thumbnail", {{"id", "o"}, {"videoPath", wide.string()}, {"timeSeconds", 500}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(size_of(thumb("o")), std::make_pair(480, 270));

  fs::path dir = root() / "bin";
  std::string harness = harness_copy_in(dir);
  write_script(dir / "ffmpeg", "exit 0");
  spill(thumb("o"), "the old picture");
  auto r = invoke("capture_project_thumbnail", {{"id", "o"}, {"videoPath", wide.string()}, {"timeSeconds", 500}},
                  harness);
  EXPECT_EQ(r.error_message(), "Could not read a frame: ffmpeg captured no picture");
  EXPECT_EQ(slurp(thumb("o")), "the old picture");
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(thumb("o").parent_path()), {}),
            std::vector<fs::path>{thumb("o")});
}

// The seek time reaches ffmpeg with three decimals, and the paths in
// absolute form; ffmpeg writes beside the thumbnail.
TEST_F(Thumbnails, CommandLine) {
  fs::path dir = root() / "bin";
  std::string harness = harness_copy_in(dir);
  write_script(dir / "ffmpeg",
               "printf '%s\\n' \"$@\" >> \"" + (root() / "args.txt").string() + "\"\necho 'bad frame  ' >&2\nexit 1\n");
  fs::path old_cwd = fs::current_path();
  fs::current_path(root());
  spill(root() / "rel.mp4", "x");
  auto r = invoke("capture_project_thumbnail", {{"id", "c"}, {"videoPath", "rel.mp4"}, {"timeSeconds", 12.3456}},
                  harness);
  EXPECT_EQ(r.error_message(), "Could not read a frame: bad frame");
  std::string args = slurp(root() / "args.txt");
  const std::string out = (data_dir() / "projects" / "c" / "thumb.part.jpg").string();
  const std::string in = (root() / "rel.mp4").string();
  auto expect = [&](const std::string& seek) {
    return "-hide_banner\n-loglevel\nerror\n-ss\n" + seek + "\n-i\n" + in +
           "\n-frames:v\n1\n-vf\nscale=w=480:h=270:force_original_aspect_ratio=decrease\n-q:v\n4\n-y\n" + out + "\n";
  };
  EXPECT_EQ(args, expect("12.346") + expect("0.000"));
  fs::current_path(old_cwd);
}

TEST_F(Thumbnails, RevealCreatesAndOpensTheFolder) {
  // A stand-in xdg-open records what it was given; no session bus, so the
  // file manager is reached through it.
  fs::path bin = root() / "path";
  write_script(bin / "xdg-open", "printf '%s\\n' \"$@\" > \"" + (root() / "opened.txt").string() + ".part\"\nmv \"" +
                                     (root() / "opened.txt").string() + ".part\" \"" +
                                     (root() / "opened.txt").string() + "\"\n");
  std::string old_path = std::getenv("PATH");
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string old_bus = bus ? bus : "";
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  std::string old_rt = rt ? rt : "";
  setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", root().c_str(), 1);
  auto a = cmd("reveal_projects_dir");
  setenv("PATH", old_path.c_str(), 1);
  if (bus) setenv("DBUS_SESSION_BUS_ADDRESS", old_bus.c_str(), 1);
  if (rt) setenv("XDG_RUNTIME_DIR", old_rt.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(a.value.is_null());
  EXPECT_TRUE(fs::is_directory(data_dir() / "projects"));
  wait_idle();  // the opener's child has been reaped
  EXPECT_EQ(slurp(root() / "opened.txt"), (data_dir() / "projects").string() + "\n");
}

}  // namespace
