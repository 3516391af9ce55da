#include <gtest/gtest.h>

#include "export/colour.h"
#include "export/plan.h"
#include "media/colour.h"

using namespace morvela;
using namespace morvela::exporting;

namespace {

PictureColour source(const char* pixels, uint32_t height, const char* matrix = "", const char* primaries = "",
                     const char* transfer = "", const char* range = "") {
  PictureColour c;
  c.width = height * 16 / 9;
  c.height = height;
  c.pixel_format = pixels;
  c.matrix = matrix;
  c.primaries = primaries;
  c.transfer = transfer;
  c.range = range;
  return c;
}

}  // namespace

// How each kind of source is read, tagged and converted.
TEST(ExportColour, TheOutputIsReadAsPlayersReadTheSource) {
  using C = SdrConversion;
  struct Case {
    const char* name;
    PictureColour source;
    const char *matrix, *primaries, *transfer, *caption_pixels;
    C conversion;
  } cases[] = {
      {"untagged 720p", source("yuv420p", 720), "bt709", "bt709", "bt709", "yuva420p", C::None},
      {"untagged 1080x1920", source("yuv420p", 1920), "bt709", "bt709", "bt709", "yuva420p", C::None},
      {"untagged 852x478", source("yuv420p", 478), "smpte170m", "bt709", "bt709", "yuva420p", C::None},
      // BT.601 and PAL primaries are made BT.709's.
      {"BT.601-tagged 1080p", source("yuv420p", 1080, "smpte170m", "smpte170m", "smpte170m"), "bt709", "bt709", "bt709",
       "yuva420p", C::Primaries},
      {"as Android cameras tag 1080p", source("yuv420p", 1080, "bt470bg", "bt470bg", "smpte170m"), "bt709", "bt709",
       "bt709", "yuva420p", C::Primaries},
      {"PAL-tagged SD, transfer unset", source("yuv420p", 576, "bt470bg", "bt470bg"), "bt709", "bt709", "bt709",
       "yuva420p", C::Primaries},
      // The BT.470 transfers under the names the encoder takes; primaries it
      // cannot write as unset.
      {"PAL transfer alone", source("yuv420p", 576, "", "", "bt470bg"), "smpte170m", "bt709", "gamma28", "yuva420p",
       C::None},
      {"NTSC 1953", source("yuv420p", 480, "fcc", "bt470m", "bt470m"), "fcc", "bt470m", "gamma22", "yuva420p", C::None},
      {"EBU 3213 primaries", source("yuv420p", 576, "bt470bg", "ebu3213", "smpte170m"), "bt470bg", "bt709", "smpte170m",
       "yuva420p", C::None},
      {"matrix alone tagged", source("yuv422p10le", 480, "bt709"), "bt709", "bt709", "bt709", "yuva422p", C::None},
      {"a matrix captions cannot use", source("yuv444p", 1080, "ycgco"), "bt709", "bt709", "bt709", "yuva444p",
       C::None},
      {"full range", source("yuvj420p", 1080, "", "", "", "pc"), "bt709", "bt709", "bt709", "yuva420p", C::None},
      {"RGB", source("rgb24", 1080), "smpte170m", "bt709", "bt709", "", C::None},
      {"HLG", source("yuv420p10le", 1080, "bt2020nc", "bt2020", "arib-std-b67"), "bt709", "bt709", "bt709", "yuva420p",
       C::ToneMap},
      {"PQ", source("yuv420p10le", 2160, "bt2020nc", "bt2020", "smpte2084"), "bt709", "bt709", "bt709", "yuva420p",
       C::ToneMap},
      {"BT.2020 SDR", source("yuv420p10le", 2160, "bt2020nc", "bt2020", "bt2020-10"), "bt709", "bt709", "bt709",
       "yuva420p", C::Gamut},
      {"BT.2020 primaries alone", source("yuv420p10le", 1080, "", "bt2020"), "bt709", "bt709", "bt709", "yuva420p",
       C::Gamut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputColour o = video_colour(c.source);
    EXPECT_EQ(o.matrix, c.matrix);
    EXPECT_EQ(o.primaries, c.primaries);
    EXPECT_EQ(o.transfer, c.transfer);
    EXPECT_EQ(o.caption_pixels, c.caption_pixels);
    EXPECT_EQ(o.conversion, c.conversion);
  }
  EXPECT_EQ(backdrop_colour(1920).matrix, "bt709");
  EXPECT_EQ(backdrop_colour(719).matrix, "smpte170m");
  EXPECT_EQ(backdrop_colour(719).primaries, "bt709");
}

// The tone mapping reads the source as tagged (an unset field as BT.2020
// has it) and takes its peak from the file's light levels, else from the
// transfer's own ceiling.
TEST(ExportColour, ConversionFilters) {
  PictureColour pq = source("yuv420p10le", 2160, "bt2020nc", "bt2020", "smpte2084");
  // PQ's whole range in 16 bits: a sample of 1,330 is 203 cd/m².
  const std::string pq_x = "val*0.000751675956";
  EXPECT_EQ(sdr_conversion_filters(pq),
            "zscale=tin=smpte2084:pin=bt2020:min=bt2020nc:rin=tv:t=linear:npl=10000:p=bt2020,format=gbrp16le,"
            "lutrgb=r='65535*if(lte(" +
                pq_x + ",0.90)," + pq_x + ",min(1,1.0002072*(" + pq_x + "+(-0.8098322))/(" + pq_x +
                "+(-0.7997928))))+0.5':g='65535*if(lte(" + pq_x + ",0.90)," + pq_x + ",min(1,1.0002072*(" + pq_x +
                "+(-0.8098322))/(" + pq_x + "+(-0.7997928))))+0.5':b='65535*if(lte(" + pq_x + ",0.90)," + pq_x +
                ",min(1,1.0002072*(" + pq_x + "+(-0.8098322))/(" + pq_x +
                "+(-0.7997928))))+0.5',zscale=p=bt709:t=bt709:m=bt709:r=tv,format=yuv420p,"
                "limiter=16:235:planes=1,limiter=16:240:planes=6");
  // The curve at a few samples, as ffmpeg reads the table: reference white
  // just below white (0.95 of its light, Y 229.5), the peak at white, no
  // more above it.
  auto curve_at = [](const PictureColour& c, double sample) {
    std::string f = sdr_conversion_filters(c);
    size_t from = f.find("lutrgb=r='") + 10;
    std::string e = f.substr(from, f.find('\'', from) - from);
    double x = sample * std::stod(e.substr(e.find("val*") + 4));
    size_t k = e.find(",min(1,") + 7;
    double cc = std::stod(e.substr(k));
    size_t pa = e.find("+(", k) + 2;
    double a = std::stod(e.substr(pa));
    size_t pb = e.find("+(", pa) + 2;
    double b = std::stod(e.substr(pb));
    return x <= 0.9 ? x : std::min(1.0, cc * (x + a) / (x + b));
  };
  EXPECT_NEAR(curve_at(pq, 1330), 0.95, 0.01);
  EXPECT_NEAR(curve_at(pq, 65535), 1.0, 1e-6);
  pq.peak_nits = 1000;
  EXPECT_NEAR(curve_at(pq, 1330), 0.95, 0.01);
  EXPECT_NEAR(curve_at(pq, 6554), 1.0, 1e-3);   // 1,000 cd/m²
  EXPECT_NEAR(curve_at(pq, 65535), 1.0, 1e-6);  // above the stated peak
  pq.peak_nits = 150;                           // below reference white: never brightened, cut at white
  EXPECT_NE(sdr_conversion_filters(pq).find("lutrgb=r='65535*min(1,val*0.000751675956)+0.5'"), std::string::npos);
  PictureColour hlg = source("yuv420p10le", 1080, "", "", "arib-std-b67", "pc");
  EXPECT_EQ(sdr_conversion_filters(hlg).substr(0, 74),
            "zscale=tin=arib-std-b67:pin=bt2020:min=bt2020nc:rin=pc:t=linear:npl=1000:p");
  // HLG is decoded for a 1,000 cd/m² display, whatever light levels it states.
  EXPECT_NEAR(curve_at(hlg, 0.203 * 65535), 0.95, 0.01);
  hlg.peak_nits = 600;
  EXPECT_NEAR(curve_at(hlg, 65535), 1.0, 1e-6);
  EXPECT_LT(curve_at(hlg, 0.6 * 65535), 0.999);
  PictureColour wide = source("yuv420p10le", 2160, "bt2020nc", "bt2020", "");
  EXPECT_EQ(sdr_conversion_filters(wide),
            "zscale=tin=bt709:pin=bt2020:min=bt2020nc:rin=tv:p=bt709:t=bt709:m=bt709:r=tv,format=yuv420p,"
            "limiter=16:235:planes=1,limiter=16:240:planes=6");
  // PAL material: an unset matrix is read as players read it, by the height.
  EXPECT_EQ(sdr_conversion_filters(source("yuvj420p", 576, "", "bt470bg", "bt470bg")).substr(0, 56),
            "zscale=tin=bt470bg:pin=bt470bg:min=smpte170m:rin=pc:p=bt");
  EXPECT_EQ(sdr_conversion_filters(source("yuv420p", 1080)), "");
  EXPECT_EQ(video_colour(pq).conversion_filters, sdr_conversion_filters(pq));
}

TEST(ExportColour, FiltersTheConversionNeeds) {
  const std::string listed = " T.C zscale            V->V       Apply resizing.\n .S. tonemap           V->V       x\n";
  EXPECT_TRUE(check_conversion_filters(SdrConversion::None, "").ok());
  for (auto c : {SdrConversion::ToneMap, SdrConversion::Gamut, SdrConversion::Primaries})
    EXPECT_TRUE(check_conversion_filters(c, listed).ok());
  EXPECT_EQ(check_conversion_filters(SdrConversion::ToneMap, " .S. tonemap           V->V       x\n").error(),
            "This video is HDR, and the FFmpeg in use cannot turn it into SDR for MP4: it has no zscale filter.");
  EXPECT_EQ(check_conversion_filters(SdrConversion::Gamut, "").error(),
            "This video's colours are BT.2020, and the FFmpeg in use cannot turn them into BT.709 for MP4: it has no "
            "zscale filter.");
  EXPECT_EQ(check_conversion_filters(SdrConversion::Primaries, "").error(),
            "This video's colours are BT.601 or PAL, and the FFmpeg in use cannot turn them into BT.709 for MP4: it "
            "has no zscale filter.");
}

TEST(ExportColour, ReadsFfprobesAnswer) {
  PictureColour c = parse_picture_colour(R"({"packets_and_frames": [{"type": "packet"}, {"type": "frame",
      "side_data_list": [{"side_data_type": "Mastering display metadata", "max_luminance": "10000000/10000"},
                         {"side_data_type": "Content light level metadata", "max_content": 1000}]}],
      "streams": [{"width": 3840, "height": 2160, "pix_fmt": "yuv420p10le", "color_range": "tv",
                   "color_space": "bt2020nc", "color_transfer": "smpte2084", "color_primaries": "bt2020"}]})");
  EXPECT_EQ(c.height, 2160u);
  EXPECT_EQ(c.pixel_format, "yuv420p10le");
  EXPECT_EQ(c.matrix, "bt2020nc");
  EXPECT_EQ(c.transfer, "smpte2084");
  EXPECT_EQ(c.range, "tv");
  EXPECT_DOUBLE_EQ(c.peak_nits, 1000);  // the content's own level over the display's
  c = parse_picture_colour(R"({"frames": [{"side_data_list": [{"max_luminance": "4000/1"}]}],
      "streams": [{"width": 640, "height": 360, "pix_fmt": "yuv420p", "color_space": "unknown",
                   "color_primaries": "unknown"}]})");
  EXPECT_EQ(c.matrix, "");
  EXPECT_EQ(c.primaries, "");
  EXPECT_DOUBLE_EQ(c.peak_nits, 4000);
  EXPECT_EQ(parse_picture_colour(R"({"streams": []})").height, 0u);
  EXPECT_EQ(parse_picture_colour("not json").pixel_format, "");
}

// The graph converts RGBA captions with the output's matrix, and the source's
// colours before the band; the range tag says what reaches the encoder.
TEST(ExportColour, GraphAndRange) {
  ExportPlan p;
  // The source's picture is put on the output's grid before anything else.
  const std::string grid = p.grid_filters();
  p.video_path = "/v/in.mov";
  p.pixel_format = "yuv422p10le";
  p.colour = video_colour(source("yuv422p10le", 1080, "bt709"));
  p.band = Band{0, 800, 1920, 280};
  EXPECT_EQ(*p.graph(), "[1:v]scale=out_color_matrix=bt709:out_range=tv,format=yuva422p[cap];[0:v]" + grid +
                            "[bg];[bg][cap]overlay=0:800:format=auto:shortest=1,format=yuv420p[vout]");
  p.caption_yuva = true;  // frames converted before they reach ffmpeg
  EXPECT_EQ(*p.graph(), "[0:v]" + grid + "[bg];[bg][1:v]overlay=0:800:format=auto:shortest=1,format=yuv420p[vout]");

  ExportPlan h;
  h.video_path = "/v/phone.mov";
  h.pixel_format = "yuv420p10le";
  h.colour = video_colour(source("yuv420p10le", 2160, "bt2020nc", "bt2020", "arib-std-b67"));
  h.scale = std::make_pair(1080u, 1920u);
  ASSERT_TRUE(h.graph());
  EXPECT_EQ(h.graph()->rfind("[0:v]" + grid + ",scale=1080:1920:flags=lanczos,setsar=1,zscale=tin=arib-std-b67:", 0),
            0u)
      << *h.graph();
  // Even with nothing else to do, an HDR picture goes through the chain.
  h.scale.reset();
  ASSERT_TRUE(h.graph());
  EXPECT_EQ(h.graph()->rfind("[0:v]" + grid + ",zscale=", 0), 0u);
  EXPECT_EQ(h.graph()->substr(h.graph()->size() - 29), "limiter=16:240:planes=6[vout]");

  struct Range {
    const char* pixels;
    const char* range;
    bool band;
    const char* tag;
  } ranges[] = {
      {"yuvj420p", "pc", false, "pc"}, {"yuvj420p", "", false, "pc"},      {"yuv420p", "pc", false, "pc"},
      {"yuvj420p", "pc", true, "tv"},  {"yuv420p10le", "pc", false, "tv"}, {"yuv420p", "tv", false, "tv"},
      {"yuv420p", "", false, "tv"},
  };
  for (const auto& r : ranges) {
    ExportPlan q;
    q.pixel_format = r.pixels;
    q.colour = video_colour(source(r.pixels, 1080, "", "", "", r.range));
    if (r.band) q.band = Band{0, 0, 64, 64};
    EXPECT_EQ(q.output_range(), r.tag) << r.pixels << " " << r.range << " " << r.band;
  }
}
