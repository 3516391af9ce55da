#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "export/colour.h"
#include "export/plan.h"
#include "media/colour.h"
#include "support/support.h"

using namespace morvela;
using namespace morvela::exporting;
using namespace morvela::test;

namespace {

// An HDR picture's conversion writes its table into the cache folder.
class ExportColour : public IsolatedEnv {};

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
TEST_F(ExportColour, TheOutputIsReadAsPlayersReadTheSource) {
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

namespace {

// The table's diagonal, black to white: the R'G'B' it gives for greys.
std::vector<double> greys_of(const fs::path& table) {
  std::ifstream f(table);
  std::string line;
  std::getline(f, line);
  int n = std::stoi(line.substr(line.find(' ') + 1));
  std::vector<double> greys;
  for (long i = 0; std::getline(f, line); ++i) {
    long r = i % n, g = i / n % n, b = i / n / n;
    if (r != g || g != b) continue;
    std::istringstream v(line);
    double red, green, blue;
    v >> red >> green >> blue;
    EXPECT_TRUE(red == green && green == blue) << "grey " << r << ": " << line;
    greys.push_back(red);
  }
  EXPECT_EQ(greys.size(), size_t(n));
  return greys;
}

// A grey's light on the SDR display as the table gives it, for the coded
// value `signal` (0 to 1), read along the diagonal as ffmpeg does.
double grey_light(const std::vector<double>& greys, double signal) {
  double at = signal * double(greys.size() - 1);
  size_t i = std::min(size_t(at), greys.size() - 2);
  double coded = greys[i] + (greys[i + 1] - greys[i]) * (at - double(i));
  return std::pow(coded, 2.4);
}

// PQ's coded value of this light.
double pq_signal(double nits) {
  const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
  double p = std::pow(nits / 10000, m1);
  return std::pow((c1 + c2 * p) / (1 + c3 * p), m2);
}

}  // namespace

// The HDR chain: the picture's own R'G'B' through a table made once into the
// cache folder, BT.709 out. Along its greys, reference white lands just below
// white (0.95 of its light, Y 229.5), the file's stated peak at white and
// nothing brighter; a picture below reference white is never brightened; HLG
// is read for a 1,000 cd/m² display whatever light it states.
TEST_F(ExportColour, ConversionFilters) {
  PictureColour pq = source("yuv420p10le", 2160, "bt2020nc", "bt2020", "smpte2084");
  auto table = tone_map_table(pq);
  ASSERT_TRUE(table.ok()) << table.error();
  EXPECT_EQ(table->parent_path(), cache_dir() / "colour");
  EXPECT_EQ(sdr_conversion_filters(pq),
            "zscale=tin=smpte2084:pin=bt2020:min=bt2020nc:rin=tv:t=smpte2084:p=bt2020:r=pc,format=gbrp16le,"
            "lut3d=file=\\'" +
                table->string() +
                "\\':interp=tetrahedral,zscale=tin=bt709:pin=bt709:min=gbr:rin=pc:t=bt709:p=bt709:m=bt709:r=tv,"
                "format=yuv420p");
  std::vector<double> greys = greys_of(*table);
  for (size_t i = 1; i < greys.size(); ++i) EXPECT_GE(greys[i], greys[i - 1]) << "at " << i;
  EXPECT_EQ(greys.front(), 0);
  EXPECT_NEAR(grey_light(greys, pq_signal(203)), 0.95, 0.01);
  EXPECT_NEAR(grey_light(greys, pq_signal(100)), 100.0 / 203, 0.01);  // below the knee: its own level
  EXPECT_NEAR(greys.back(), 1, 1e-6);

  pq.peak_nits = 1000;
  auto stated = tone_map_table(pq);
  ASSERT_TRUE(stated.ok());
  EXPECT_NE(*stated, *table);
  greys = greys_of(*stated);
  EXPECT_NEAR(grey_light(greys, pq_signal(203)), 0.95, 0.01);
  EXPECT_NEAR(grey_light(greys, pq_signal(1000)), 1.0, 1e-3);
  EXPECT_NEAR(grey_light(greys, pq_signal(4000)), 1.0, 1e-6);  // above the stated peak
  pq.peak_nits = 150;
  greys = greys_of(*tone_map_table(pq));
  EXPECT_NEAR(grey_light(greys, pq_signal(100)), 100.0 / 203, 0.01);
  EXPECT_NEAR(grey_light(greys, pq_signal(203)), 1.0, 0.03);  // read between points either side of white
  EXPECT_NEAR(grey_light(greys, pq_signal(400)), 1.0, 1e-6);

  PictureColour hlg = source("yuv420p10le", 1080, "", "", "arib-std-b67", "pc");
  EXPECT_EQ(sdr_conversion_filters(hlg).substr(0, 99),
            "zscale=tin=arib-std-b67:pin=bt2020:min=bt2020nc:rin=pc:t=arib-std-b67:p=bt2020:r=pc,format=gbrp16le");
  auto hlg_table = tone_map_table(hlg);
  ASSERT_TRUE(hlg_table.ok());
  EXPECT_NEAR(grey_light(greys_of(*hlg_table), 0.75), 0.95, 0.01);
  hlg.peak_nits = 600;
  EXPECT_EQ(*tone_map_table(hlg), *hlg_table);
  // Made once: the next picture of the kind reads the same file.
  auto written = fs::last_write_time(*hlg_table);
  EXPECT_EQ(*tone_map_table(hlg), *hlg_table);
  EXPECT_GE(fs::last_write_time(*hlg_table), written);
  EXPECT_EQ(std::distance(fs::directory_iterator(cache_dir() / "colour"), fs::directory_iterator()), 4);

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

// A cache folder that cannot hold the table: the chain still names where it
// belongs (ffmpeg then says it is missing), and the table says why.
TEST_F(ExportColour, ATableThatCannotBeWritten) {
  fs::create_directories(cache_dir());
  std::ofstream(cache_dir() / "colour") << "in the way";
  PictureColour hlg = source("yuv420p10le", 1080, "bt2020nc", "bt2020", "arib-std-b67");
  auto table = tone_map_table(hlg);
  ASSERT_FALSE(table.ok());
  EXPECT_EQ(table.error().rfind("Cannot create ", 0), 0u) << table.error();
  EXPECT_NE(sdr_conversion_filters(hlg).find("lut3d=file=\\'" + (cache_dir() / "colour").string() + "/"),
            std::string::npos);
}

// The refusal names what the chain uses and the ffmpeg in use lacks.
TEST_F(ExportColour, FiltersTheConversionNeeds) {
  auto listing = [](std::initializer_list<const char*> names) {
    std::string l;
    for (const char* n : names) l += " T.C " + std::string(n) + "            V->V       x\n";
    return l;
  };
  OutputColour hdr = video_colour(source("yuv420p10le", 1080, "bt2020nc", "bt2020", "arib-std-b67")),
               wide = video_colour(source("yuv420p10le", 1080, "bt2020nc", "bt2020")),
               pal = video_colour(source("yuv420p", 576, "bt470bg", "bt470bg"));
  EXPECT_EQ(filter_names(hdr.conversion_filters), (std::vector<std::string>{"zscale", "format", "lut3d"}));
  const std::string all = listing({"zscale", "format", "lut3d", "limiter", "colorspace", "scale"});
  for (const OutputColour* c : {&hdr, &wide, &pal}) EXPECT_TRUE(check_conversion_filters(*c, all).ok());
  EXPECT_TRUE(check_conversion_filters(video_colour(source("yuv420p", 1080)), "").ok());
  EXPECT_EQ(check_conversion_filters(hdr, listing({"format", "lut3d", "tonemap"})).error(),
            "This video is HDR, and the FFmpeg in use cannot turn it into SDR for MP4: it has no zscale filter.");
  EXPECT_EQ(check_conversion_filters(hdr, listing({"format", "tonemap"})).error(),
            "This video is HDR, and the FFmpeg in use cannot turn it into SDR for MP4: it has no zscale and lut3d "
            "filters.");
  EXPECT_EQ(check_conversion_filters(wide, listing({"format", "limiter"})).error(),
            "This video's colours are BT.2020, and the FFmpeg in use cannot turn them into BT.709 for MP4: it has no "
            "zscale filter.");
  EXPECT_EQ(check_conversion_filters(pal, "").error().substr(0, 91),
            "This video's colours are BT.601 or PAL, and the FFmpeg in use cannot turn them into BT.709 ");
  // Labels and escaped or quoted option values are no filters of their own.
  EXPECT_EQ(filter_names("[0:v]lut3d=file=\\'/a\\,b\\;c\\'[x];[x]format=yuv420p,lutrgb=r='min(1,val)'[y]"),
            (std::vector<std::string>{"lut3d", "format", "lutrgb"}));
}

TEST_F(ExportColour, ReadsFfprobesAnswer) {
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
TEST_F(ExportColour, GraphAndRange) {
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
  EXPECT_EQ(h.graph()->substr(h.graph()->size() - 33), "m=bt709:r=tv,format=yuv420p[vout]");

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
