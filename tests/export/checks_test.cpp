// The start command's checks on their own: options against a probed source,
// no ffmpeg involved.
#include "export/checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace morvela;
using namespace morvela::exporting;

namespace {

VideoInfo video(uint32_t w, uint32_t h, double duration) {
  VideoInfo v;
  v.width = w;
  v.height = h;
  v.duration = duration;
  v.has_audio = true;
  return v;
}

// Width and height keep their defaults, so a frame size has to come from the options.
VideoInfo sound(double duration) {
  VideoInfo v;
  v.duration = duration;
  v.audio_only = true;
  v.has_audio = true;
  return v;
}

}  // namespace

TEST(ExportChecks, FrameRates) {
  // Zero is refused and 240 is the last rate accepted. NaN needs its own care, since comparisons
  // such as `fps > 240` are false for it.
  for (double fps : {0.0, -1.0, 240.01, std::nan(""), double(INFINITY)}) EXPECT_FALSE(check_rate(fps).ok()) << fps;
  EXPECT_EQ(check_rate(240.5).error(), "Cannot export at 240.5 fps.");
  for (double fps : {0.001, 23.976, 240.0}) EXPECT_TRUE(check_rate(fps).ok()) << fps;
}

TEST(ExportChecks, ATableOfOptionsAgainstTheSource) {
  const std::string kCuts = "The cuts do not fit the video. Remove them and cut again.";
  const std::string kCrop = "The reframed area does not fit inside the video.";
  const std::string kBand = "The caption band is outside the frame.";
  const std::string kSize = "This export needs a frame size.";
  using Edit = std::function<void(ExportOptions&)>;
  // Returns an edit that sets the frame size. It copies w and h because it runs after this call
  // has returned.
  auto sized = [](uint32_t w, uint32_t h) {
    return [w, h](ExportOptions& o) {
      o.out_width = w;
      o.out_height = h;
    };
  };
  // One row: `edit` changes a plain set of options, then check_export either fails with exactly
  // `error` or succeeds and hands its shape to `check`, which may be null.
  struct Case {
    const char* what;
    VideoInfo info;
    Edit edit;
    std::string error;  // empty: accepted, then `check` looks at the shape
    std::function<void(const ExportShape&)> check;
  } cases[] = {
      {"a plain re-encode keeps the source's size", video(640, 360, 10), [](ExportOptions&) {}, "",
       [](const ExportShape& s) {
         EXPECT_EQ(s.backdrop.kind, Backdrop::Kind::Video);
         EXPECT_EQ(s.out_w, 640u);
         EXPECT_FALSE(s.scale || s.even_size || s.keep || s.bleeps || s.glass);
         EXPECT_EQ(s.duration, 10.0);
       }},
      {"an odd source loses its last column and row", video(641, 361, 10), [](ExportOptions&) {}, "",
       [](const ExportShape& s) { EXPECT_EQ(s.even_size, std::make_pair(640u, 360u)); }},
      {"a band may fill an odd source's own size", video(641, 361, 10),
       [](ExportOptions& o) {
         // The band is measured against the source's own 641x361, not the 640x360 left after the
         // odd column and row are dropped.
         o.band = Band{0, 0, 641, 361};
       },
       "", nullptr},
      {"kept ranges set the length; starts may touch the last end", video(640, 360, 10),
       [](ExportOptions& o) {
         // The second start lies half a microsecond before the first end, which is tolerated, and
         // 10.5 is exactly the half second allowed past the 10-second source. The lengths add up
         // to 2 + 2 + 4.5 = 8.5. In the next case 10.51 is too far.
         o.keep = std::vector<Range>{{0, 2}, {2 - 0.0000005, 4}, {6, 10.5}};
       },
       "", [](const ExportShape& s) { EXPECT_NEAR(s.duration, 8.5, 1e-6); }},
      {"an end past the source and its half second", video(640, 360, 10),
       [](ExportOptions& o) {
         o.keep = std::vector<Range>{{0, 10.51}};
       },
       kCuts, nullptr},
      {"a start before the last end", video(640, 360, 10),
       [](ExportOptions& o) {
         o.keep = std::vector<Range>{{0, 2}, {1.9, 3}};
       },
       kCuts, nullptr},
      {"a range that is not a number", video(640, 360, 10),
       [](ExportOptions& o) {
         // NaN makes ordinary range comparisons false, so it has to be turned down explicitly or
         // it would pass as in range.
         o.keep = std::vector<Range>{{0, std::nan("")}};
       },
       kCuts, nullptr},
      {"an empty list of kept ranges cuts nothing", video(640, 360, 10),
       [](ExportOptions& o) { o.keep = std::vector<Range>{}; }, "", [](const ExportShape& s) { EXPECT_FALSE(s.keep); }},
      {"bleeps wholly past the end leave none", video(640, 360, 10),
       [](ExportOptions& o) {
         // Bleeps past the end are dropped without an error, while a kept range that far out is
         // refused.
         o.bleeps = std::vector<Range>{{11, 12}};
       },
       "", [](const ExportShape& s) { EXPECT_FALSE(s.bleeps); }},
      {"a crop on the edge of the picture, scaled", video(640, 360, 10),
       [&](ExportOptions& o) {
         // 440 + 200 = 640 ends right on the picture's edge. The next case starts at 442 and ends
         // at 642, outside it.
         sized(1080, 1920)(o);
         o.crop = Crop{440, 0, 200, 360};
       },
       "",
       [](const ExportShape& s) {
         EXPECT_EQ(s.backdrop.crop, (Crop{440, 0, 200, 360}));
         EXPECT_EQ(s.scale, std::make_pair(1080u, 1920u));
       }},
      {"a crop one pixel over the edge", video(640, 360, 10),
       [&](ExportOptions& o) {
         sized(200, 360)(o);
         o.crop = Crop{442, 0, 200, 360};
       },
       kCrop, nullptr},
      {"an odd crop", video(640, 360, 10),
       [&](ExportOptions& o) {
         // 199 columns fit well inside the 640, so it is the odd width that gets this crop
         // refused.
         sized(200, 360)(o);
         o.crop = Crop{0, 0, 199, 360};
       },
       kCrop, nullptr},
      {"a crop without a frame size", video(640, 360, 10),
       [](ExportOptions& o) {
         o.crop = Crop{0, 0, 16, 16};
       },
       kSize, nullptr},
      {"sound alone without a frame size", sound(5), [](ExportOptions&) {}, kSize, nullptr},
      {"sound alone on a colour with its hashes", sound(5),
       [&](ExportOptions& o) {
         sized(64, 64)(o);
         // Both leading hashes go and the letters keep their case.
         o.background = "##00fF00";
       },
       "",
       [](const ExportShape& s) {
         EXPECT_EQ(s.backdrop.kind, Backdrop::Kind::Colour);
         EXPECT_EQ(s.backdrop.hex, "00fF00");
       }},
      {"sound alone, black by default", sound(5), sized(64, 64), "",
       [](const ExportShape& s) { EXPECT_EQ(s.backdrop.hex, "000000"); }},
      {"a colour ffmpeg cannot draw", sound(5),
       [&](ExportOptions& o) {
         sized(64, 64)(o);
         o.background = "red";
       },
       "\"red\" is not a colour ffmpeg can draw.", nullptr},
      {"a transparent layer needs captions", video(640, 360, 10),
       [&](ExportOptions& o) {
         sized(640, 360)(o);
         // No band is set, and for a transparent layer the captions are all there is to draw. The
         // Webm case below has a band and passes.
         o.format = OutputFormat::Prores;
       },
       "There are no captions to export.", nullptr},
      {"a transparent layer ignores the picture and the glass", video(640, 360, 10),
       [&](ExportOptions& o) {
         sized(320, 100)(o);
         o.format = OutputFormat::Webm;
         o.band = Band{0, 0, 320, 100};
         // A 15x15 crop is odd and would be refused over a video; here there is no picture to
         // crop, so it is not looked at.
         o.crop = Crop{0, 0, 15, 15};
         o.glass = Glass{8, 0.5};
       },
       "",
       [](const ExportShape& s) {
         EXPECT_EQ(s.backdrop.kind, Backdrop::Kind::Transparent);
         EXPECT_FALSE(s.glass);
       }},
      {"a band one row below the frame", video(640, 360, 10),
       [](ExportOptions& o) {
         // 300 + 61 = 361, one more than the 360 rows.
         o.band = Band{0, 300, 640, 61};
       },
       kBand, nullptr},
      {"a band far outside does not wrap around", video(640, 360, 10),
       [](ExportOptions& o) {
         // In 32-bit arithmetic 4294967295 + 2 wraps round to 1, which would look inside the 640
         // columns, so the sum needs a wider type.
         o.band = Band{4294967295u, 0, 2, 2};
       },
       kBand, nullptr},
      {"glass only when it blurs and shows", video(640, 360, 10),
       [](ExportOptions& o) {
         o.glass = Glass{0, 0.5};
       },
       "", [](const ExportShape& s) { EXPECT_FALSE(s.glass); }},
      {"usable glass is kept", video(640, 360, 10),
       [](ExportOptions& o) {
         o.glass = Glass{6, 0.4};
       },
       "", [](const ExportShape& s) { ASSERT_TRUE(s.glass); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh options for a case, with a valid rate, so a refusal comes from the edit or the source.
    // The edit runs last and can override any of these.
    ExportOptions o;
    o.video_path = "/videos/in.mp4";
    o.output_path = "/videos/out.mp4";
    o.fps = 30;
    c.edit(o);
    auto r = check_export(o, c.info);
    if (!c.error.empty()) {
      // Turning a success into the word "accepted" avoids asking a good result for its error and
      // makes a wrongly accepted case easy to read.
      EXPECT_EQ(r.ok() ? std::string("accepted") : r.error(), c.error);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    // Calling an empty std::function throws, hence the test.
    if (c.check) c.check(*r);
  }
}

// The band against the picture the chain really gives: the start refuses an
// export whose captions would land outside it, before anything is encoded.
TEST(ExportChecks, BandInsideThePictureTheChainGives) {
  // 1440x1080 at 4:3, turned: ffmpeg hands the graph 1080x1440 at 3:4.
  auto turned_hdv = [] {
    // The stored 1440 rows count 4/3 each once turned, giving 1920 shown rows. The band ends at
    // 1520 + 400 = 1920, exactly the bottom, so it fits if the picture really gets its shown size.
    ExportPlan p;
    p.sample_aspect = 4.0 / 3;
    p.source_size = {1080, 1440};
    p.shown_size = {1080, 1920};
    p.band = Band{0, 1520, 1080, 400};
    return p;
  };
  const std::string outside = "The captions would fall outside the picture";
  struct Case {
    const char* what;
    ExportPlan plan;
    std::pair<uint32_t, uint32_t> size;
    bool refused;
  } cases[] = {
      {"turned anamorphic, scaled to its shown size", turned_hdv(), {1080, 1920}, false},
      {"unturned anamorphic",
       [] {
         ExportPlan p;
         p.sample_aspect = 4.0 / 3;
         p.source_size = {1440, 1080};
         p.shown_size = {1920, 1080};
         // Here the width is what stretches, 1440 * 4/3 = 1920, and the band ends at 880 + 200 =
         // 1080.
         p.band = Band{0, 880, 1920, 200};
         return p;
       }(),
       {1920, 1080},
       false},
      // Widened where it is handed over, as though it were not turned.
      {"turned anamorphic, size not known",
       [&] {
         ExportPlan p = turned_hdv();
         // With no shown size the aspect goes to the width: 1080 * 4/3 = 1440. The height stays
         // 1440, and a band that ends at 1920 falls outside.
         p.shown_size = {0, 0};
         return p;
       }(),
       {1440, 1440},
       true},
      // The probe's turned size, and a picture ffmpeg hands over unturned.
      {"square, turned by the probe alone",
       [] {
         ExportPlan p;
         p.source_size = {1920, 1080};
         // The sample aspect is left at its default and there is no scaling, so the picture keeps
         // the 1920x1080 it is handed over in, whatever the shown size says. The band ends at
         // 1920, below the 1080 rows.
         p.shown_size = {1080, 1920};
         p.band = Band{0, 1520, 1080, 400};
         return p;
       }(),
       {1920, 1080},
       true},
      {"scaled",
       [&] {
         ExportPlan p = turned_hdv();
         // An explicit scale decides the picture size over the shown size, and the band ends at
         // 1080 + 200 = 1280, its last row.
         p.scale = std::make_pair(720u, 1280u);
         p.band = Band{0, 1080, 720, 200};
         return p;
       }(),
       {720, 1280},
       false},
      {"transparent",
       [] {
         ExportPlan p;
         // The size comes from the backdrop itself; no source size is set.
         p.backdrop = Backdrop::transparent(2, 1080, 1920);
         p.band = Band{0, 1520, 1080, 400};
         return p;
       }(),
       {1080, 1920},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Checked apart from the refusal, so a failure tells a wrong picture size from a wrong band
    // comparison.
    EXPECT_EQ(c.plan.picture_size(), c.size);
    Status s = check_band_in_picture(c.plan);
    EXPECT_EQ(!s.ok(), c.refused);
    if (!s.ok()) {
      EXPECT_EQ(s.error().rfind(outside, 0), 0u) << s.error();
    }
  }
}
