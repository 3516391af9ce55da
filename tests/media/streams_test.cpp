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

TEST_F(Streams, BothReadersTellTracksAndTurn) {
  const fs::path two = root() / "two.mkv";
  ASSERT_EQ(run({"ffmpeg",
                 "-v",
                 "error",
                 "-f",
                 "lavfi",
                 "-i",
                 "testsrc2=size=64x48:rate=25:duration=0.2",
                 "-f",
                 "lavfi",
                 "-i",
                 "sine=duration=0.2",
                 "-map",
                 "0:v",
                 "-map",
                 "1:a",
                 "-map",
                 "1:a",
                 "-c:v",
                 "libx264",
                 "-preset",
                 "ultrafast",
                 "-c:a:0",
                 "aac",
                 "-c:a:1",
                 "flac",
                 two.string()}),
            0);
  struct Case {
    fs::path file;
    std::vector<std::string> sound;
    uint32_t w, h;
    bool turned;
  } cases[] = {
      {two, {"aac", "flac"}, 64, 48, false},
      {media::rotated_mov(), {}, 1920, 1080, true},
      {media::video_h264_aac(1.0), {"aac"}, 320, 240, false},
      // Cover art is no picture.
      {media::mp3_with_cover(), {"mp3"}, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    for (const SourceStreams& s : {read_source_streams(c.file.string()), by_ffprobe(c.file)}) {
      EXPECT_TRUE(s.read);
      EXPECT_EQ(s.sound_codecs, c.sound);
      EXPECT_EQ(s.stored_width, c.w);
      EXPECT_EQ(s.stored_height, c.h);
      EXPECT_EQ(s.turned, c.turned);
    }
  }
  EXPECT_FALSE(read_source_streams((root() / "missing.mkv").string()).read);
}
