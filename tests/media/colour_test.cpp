// A picture's colour tags and light levels, read inside the process and by
// ffprobe, on files ffmpeg makes with each kind of tagging.
#include <gtest/gtest.h>

#include "media/colour.h"
#include "media/helpers.h"
#include "platform/process.h"

using namespace morvela;
using namespace morvela::test;

namespace {

class Colour : public IsolatedEnv {};

// Makes a five-frame clip (0.2 s at 25 a second) in `dir`. The options stand after the input, so
// ffmpeg applies them to the output, and the extension in `name` picks the container.
fs::path encoded(const fs::path& dir, const std::string& name, const std::vector<std::string>& options) {
  fs::path p = dir / name;
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=0.2"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(p.string());
  std::string err;
  // Not fatal, as an ASSERT cannot stand in a function that returns a value: after a failed run
  // the path is still returned and the checks on the file fail too.
  EXPECT_EQ(run(argv, nullptr, &err), 0) << name << ": " << err;
  return p;
}

// ffprobe's JSON for the first picture stream, in the form parse_picture_colour takes. The capital
// V passes over attached cover art, and "%+#1" stops after one packet: the frame entries are
// needed for light levels and field flags the stream does not state, and one frame is enough for
// them. The exit status is not checked, so a failed run shows only through what the parser makes
// of the output.
std::string ffprobe_answer(const fs::path& file) {
  std::string out;
  run({"ffprobe", "-v", "error", "-select_streams", "V:0", "-read_intervals", "%+#1", "-show_entries",
       "stream=width,height,pix_fmt,color_range,color_space,color_transfer,color_primaries,field_order:frame="
       "interlaced_frame,top_field_first,side_data_list:side_data=max_luminance,max_content",
       "-print_format", "json", file.string()},
      &out);
  return out;
}

}  // namespace

TEST_F(Colour, BothReadersTellTheSameTags) {
  const std::vector<std::string> x264 = {"-c:v", "libx264", "-preset", "ultrafast"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> o = x264;
    o.insert(o.end(), extra.begin(), extra.end());
    return o;
  };
  // The two levels differ on purpose. x265 takes the mastering display's luminance in units of
  // 0.0001 nits, so L(40000000,50) is a 4000 nit peak, while max-cll gives the content 1000. A
  // reader that took the display's level would answer 4000 where 1000 is wanted.
  const std::string hdr10 =
      "log-level=error:hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(40000000,50):"
      "max-cll=1000,400";
  struct Case {
    std::string name;
    std::vector<std::string> options;
    // Filled by position: width, height, pixel format, matrix, primaries, transfer, range, peak.
    // The ffmpeg options in the cases name the same tags in another order, so compare by meaning
    // when adding one. An empty string or a peak of 0 means the file does not tell it.
    PictureColour want;
  } cases[] = {
      {"untagged.mp4", with({"-pix_fmt", "yuv420p"}), {160, 120, "yuv420p", "", "", "", "", 0}},
      {"ten709.mp4",
       with({"-pix_fmt", "yuv420p10le", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"}),
       {160, 120, "yuv420p10le", "bt709", "bt709", "bt709", "tv", 0}},
      {"full.mp4", with({"-pix_fmt", "yuvj420p"}), {160, 120, "yuvj420p", "", "", "", "pc", 0}},
      {"hlg.mp4",
       {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le",
        "-color_trc", "arib-std-b67", "-color_primaries", "bt2020", "-colorspace", "bt2020nc"},
       {160, 120, "yuv420p10le", "bt2020nc", "bt2020", "arib-std-b67", "tv", 0}},
      // PQ with its light levels in its frames alone: the content's level wins.
      {"pq.mp4",
       {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", hdr10, "-pix_fmt", "yuv420p10le", "-color_trc",
        "smpte2084", "-color_primaries", "bt2020", "-colorspace", "bt2020nc"},
       {160, 120, "yuv420p10le", "bt2020nc", "bt2020", "smpte2084", "tv", 1000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = encoded(root(), c.name, c.options);
    PictureColour got = read_picture_colour(file.string());
    PictureColour by_ffprobe = parse_picture_colour(ffprobe_answer(file));
    // Each reader is held against the wanted values and not against the other, so a mistake both
    // share still fails.
    for (const PictureColour* r : {&got, &by_ffprobe}) {
      EXPECT_EQ(r->width, c.want.width);
      EXPECT_EQ(r->height, c.want.height);
      EXPECT_EQ(r->pixel_format, c.want.pixel_format);
      EXPECT_EQ(r->matrix, c.want.matrix);
      EXPECT_EQ(r->primaries, c.want.primaries);
      EXPECT_EQ(r->transfer, c.want.transfer);
      EXPECT_EQ(r->range, c.want.range);
      EXPECT_EQ(r->peak_nits, c.want.peak_nits);
    }
  }
  // No picture at all, cover art alone, or no file: nothing tagged.
  EXPECT_EQ(read_picture_colour(media::sine_wav(0.2).string()).height, 0u);
  EXPECT_EQ(read_picture_colour((root() / "missing.mp4").string()).pixel_format, "");
}

// How the fields are woven, by both readers: as the stream tells it (MPEG-2
// and H.264 coded interlaced, DV in a QuickTime file with its field tag), or
// where only the frames tell it (raw DV, DV in AVI, as camcorders' tapes are
// captured), bottom field first.
TEST_F(Colour, BothReadersTellTheFieldOrder) {
  // Three frames at full PAL size, since the DV encoder takes only the standard's own frame sizes
  // and would refuse the small picture used elsewhere.
  const std::string pal = "testsrc2=s=720x576:r=25:d=0.12";
  auto made = [&](const std::string& name, const std::string& source, const std::vector<std::string>& options) {
    fs::path p = root() / name;
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", source};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(p.string());
    std::string err;
    EXPECT_EQ(run(argv, nullptr, &err), 0) << name << ": " << err;
    return p;
  };
  const std::vector<std::string> dv = {"-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-aspect", "16:9"};
  // Takes `a` by value, so `dv` stays as it is for the cases that follow.
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The files are all made while this table is filled, before the loop sets its trace, which is
  // why `made` puts the name in its own failure message. In `want`, "tt" is top field first and
  // "bb" bottom field first.
  struct Case {
    fs::path file;
    const char* want;
  } cases[] = {
      {made("x264.mp4", "testsrc2=s=160x120:r=25:d=0.12", {"-c:v", "libx264", "-preset", "ultrafast"}), "progressive"},
      {made("x264i.mts", "testsrc2=s=320x240:r=25:d=0.12",
            {"-c:v", "libx264", "-preset", "ultrafast", "-flags", "+ildct+ilme", "-x264opts", "tff=1"}),
       "tt"},
      {made("mpeg2.mpg", pal, {"-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1"}), "tt"},
      {made("raw.dv", pal, with(dv, {"-f", "dv"})), "bb"},
      {made("dv.avi", pal, dv), "bb"},
      {made("dv.mov", pal, with(dv, {"-field_order", "bb"})), "bb"},
      {made("mjpeg.avi", "testsrc2=s=160x120:r=25:d=0.12", {"-c:v", "mjpeg"}), "progressive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    EXPECT_EQ(read_picture_colour(c.file.string()).field_order, c.want);
    EXPECT_EQ(parse_picture_colour(ffprobe_answer(c.file)).field_order, c.want);
  }
  // Sound alone gives an empty order, not "progressive", which would claim something about a
  // picture that is not there.
  EXPECT_EQ(read_picture_colour(media::sine_wav(0.2).string()).field_order, "");
}
