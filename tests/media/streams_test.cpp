// What the export reads of a source's streams at its start: every sound
// track's codec and the picture as ffmpeg hands it over, the same from both
// readers.
#include "media/streams.h"

#include <gtest/gtest.h>

#include "support/support.h"

using namespace morvela;
using namespace morvela::test;

namespace {

class Streams : public IsolatedEnv {};

SourceStreams by_ffprobe(const fs::path& file) {
  std::string out;
  run({"ffprobe", "-v", "error", "-show_streams", "-print_format", "json", file.string()}, &out);
  return parse_source_streams(out);
}

}  // namespace

// A 0.2 s clip of a small picture and a tone, made with these options.
static void clip_with(const fs::path& file, std::vector<std::string> options) {
  std::vector<std::string> argv = {"ffmpeg",
                                   "-v",
                                   "error",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "testsrc2=size=64x48:rate=25:duration=0.2",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "sine=duration=0.2"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "ultrafast", file.string()});
  std::string err;
  ASSERT_EQ(run(argv, nullptr, &err), 0) << err;
}

TEST_F(Streams, BothReadersTellTracksAndTurn) {
  const fs::path two = root() / "two.mkv";
  clip_with(two, {"-map", "0:v", "-map", "1:a", "-map", "1:a", "-c:a:0", "aac", "-c:a:1", "flac"});
  // Three tracks of their own layouts: AC-3 5.1 with side channels (as
  // camcorders write it), stereo, and four channels of PCM, which Matroska
  // tells by their count alone.
  const fs::path layouts = root() / "layouts.mkv";
  clip_with(layouts,
            {"-filter_complex",
             "[1:a]asplit=3[a][b][c];[a]pan=5.1(side)|c0=c0[six];[b]pan=stereo|c0=c0[two];[c]pan=4c|c0=c0[four]",
             "-map", "0:v", "-map", "[six]", "-map", "[two]", "-map", "[four]", "-c:a:0", "ac3", "-c:a:1", "aac",
             "-c:a:2", "pcm_s16le"});
  struct Case {
    fs::path file;
    std::vector<std::string> sound, layouts;
    uint32_t w, h;
    bool turned;
  } cases[] = {
      {two, {"aac", "flac"}, {"mono", "mono"}, 64, 48, false},
      {layouts, {"ac3", "aac", "pcm_s16le"}, {"5.1(side)", "stereo", "4.0"}, 64, 48, false},
      {media::rotated_mov(), {}, {}, 1920, 1080, true},
      {media::video_h264_aac(1.0), {"aac"}, {"mono"}, 320, 240, false},
      // Cover art is no picture.
      {media::mp3_with_cover(), {"mp3"}, {"mono"}, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    for (const SourceStreams& s : {read_source_streams(c.file.string()), by_ffprobe(c.file)}) {
      EXPECT_TRUE(s.read);
      EXPECT_EQ(s.sound_codecs, c.sound);
      EXPECT_EQ(s.sound_layouts, c.layouts);
      EXPECT_EQ(s.stored_width, c.w);
      EXPECT_EQ(s.stored_height, c.h);
      EXPECT_EQ(s.turned, c.turned);
    }
  }
  EXPECT_FALSE(read_source_streams((root() / "missing.mkv").string()).read);
}

// A layout by ffmpeg's name, else the one ffmpeg gives the number of channels.
TEST(StreamLayouts, NamedOrByCount) {
  struct Case {
    const char* name;
    int channels;
    const char* want;
  } cases[] = {
      {"stereo", 2, "stereo"},  {"5.1", 0, "5.1"},        {"", 6, "5.1"}, {"", 1, "mono"},
      {"6 channels", 6, "5.1"}, {"no such", 2, "stereo"}, {"", 0, ""},    {"no such", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sound_layout_name(c.name, c.channels), c.want) << c.name << " " << c.channels;
}
