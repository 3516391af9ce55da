#include "media/colour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>

extern "C" {
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include "common/json.h"
#include "common/text.h"
#include "media/av_libraries.h"
#include "media/fraction.h"
#include "media/tools.h"
#include "platform/file_cache.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/save_file.h"

namespace morvela {

namespace fs = std::filesystem;

namespace {

// ffmpeg's words for a field the file leaves unset are no tag.
std::string tag_name(const char* v) {
  if (!v) return "";
  std::string t = v;
  return t == "unknown" || t == "unspecified" || t == "reserved" ? "" : t;
}

std::string tag(const json& stream, const char* key) {
  auto it = stream.find(key);
  if (it == stream.end() || !it->is_string()) return "";
  return tag_name(it->get<std::string>().c_str());
}

uint32_t dimension(const json& stream, const char* key) {
  auto it = stream.find(key);
  if (it == stream.end() || !it->is_number_unsigned()) return 0;
  uint64_t v = it->get<uint64_t>();
  return v <= UINT32_MAX ? static_cast<uint32_t>(v) : 0;
}

// "10000000/10000" or a plain number.
double nits(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return 0;
  const std::string& t = v.get_ref<const std::string&>();
  auto f = split_fraction(t);
  if (!f) return parse_f64(t).value_or(0);
  return f->num && f->den && *f->den > 0 ? *f->num / *f->den : 0;
}

// The content light level's MaxCLL wins over the mastering display's peak:
// it is what the picture itself reaches.
double peak_of(const json& doc) {
  double content = 0, mastering = 0;
  for (const char* list : {"frames", "packets_and_frames"}) {
    auto frames = doc.find(list);
    if (frames == doc.end() || !frames->is_array()) continue;
    for (const auto& f : *frames) {
      auto side = f.find("side_data_list");
      if (side == f.end() || !side->is_array()) continue;
      for (const auto& sd : *side) {
        if (!sd.is_object()) continue;
        if (auto c = sd.find("max_content"); c != sd.end() && content <= 0) content = nits(*c);
        if (auto m = sd.find("max_luminance"); m != sd.end() && mastering <= 0) mastering = nits(*m);
      }
    }
  }
  if (content > 0) return content;
  return mastering > 0 ? mastering : 0;
}

// The first decoded frame's weave, for a stream that does not tell its own
// (raw DV says it in each frame alone): "tt" or "bb" when it holds two
// fields, "progressive" when it does not, "" without a frame.
std::string first_frame_fields(const json& doc) {
  for (const char* list : {"frames", "packets_and_frames"}) {
    auto frames = doc.find(list);
    if (frames == doc.end() || !frames->is_array()) continue;
    for (const auto& f : *frames) {
      auto interlaced = f.find("interlaced_frame");
      if (!f.is_object() || interlaced == f.end() || !interlaced->is_number_integer()) continue;
      if (interlaced->get<int64_t>() == 0) return "progressive";
      auto top = f.find("top_field_first");
      bool top_first = top != f.end() && top->is_number_integer() && top->get<int64_t>() != 0;
      return top_first ? "tt" : "bb";
    }
  }
  return "";
}

}  // namespace

PictureColour parse_picture_colour(const std::string& text) {
  PictureColour c;
  json doc = json::parse(text, nullptr, false);
  if (!doc.is_object()) return c;
  auto streams = doc.find("streams");
  if (streams == doc.end() || !streams->is_array() || streams->empty() || !(*streams)[0].is_object()) return c;
  const json& s = (*streams)[0];
  c.width = dimension(s, "width");
  c.height = dimension(s, "height");
  c.pixel_format = tag(s, "pix_fmt");
  c.matrix = tag(s, "color_space");
  c.primaries = tag(s, "color_primaries");
  c.transfer = tag(s, "color_transfer");
  c.range = tag(s, "color_range");
  c.peak_nits = peak_of(doc);
  c.field_order = tag(s, "field_order");
  if (c.field_order.empty()) c.field_order = first_frame_fields(doc);
  return c;
}

namespace {

std::string field_order_name(AVFieldOrder order) {
  switch (order) {
    case AV_FIELD_PROGRESSIVE: return "progressive";
    case AV_FIELD_TT: return "tt";
    case AV_FIELD_BB: return "bb";
    case AV_FIELD_TB: return "tb";
    case AV_FIELD_BT: return "bt";
    default: return "";
  }
}

// The reading inside this process, with the libavformat ffprobe is built on:
// the tags from the stream's parameters, the light levels from what the
// container holds beside the stream. Nothing when the library is missing or
// the file does not open with it.
std::optional<PictureColour> read_in_process(const std::string& path) {
  std::optional<AvInput> input = AvInput::open(path);
  if (!input) return std::nullopt;
  AVFormatContext* ctx = input->context();
  PictureColour c;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVStream* st = ctx->streams[i];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    c.width = par->width > 0 ? static_cast<uint32_t>(par->width) : 0;
    c.height = par->height > 0 ? static_cast<uint32_t>(par->height) : 0;
    c.pixel_format = tag_name(av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format)));
    c.matrix = tag_name(av_color_space_name(par->color_space));
    c.primaries = tag_name(av_color_primaries_name(par->color_primaries));
    c.transfer = tag_name(av_color_transfer_name(par->color_trc));
    c.range = tag_name(av_color_range_name(par->color_range));
    c.field_order = field_order_name(par->field_order);
    double content = 0, mastering = 0;
    for (int k = 0; k < st->nb_side_data; ++k) {
      const AVPacketSideData& sd = st->side_data[k];
      if (sd.type == AV_PKT_DATA_CONTENT_LIGHT_LEVEL && sd.size >= sizeof(AVContentLightMetadata))
        content = reinterpret_cast<const AVContentLightMetadata*>(sd.data)->MaxCLL;
      if (sd.type == AV_PKT_DATA_MASTERING_DISPLAY_METADATA && sd.size >= sizeof(AVMasteringDisplayMetadata)) {
        const auto* m = reinterpret_cast<const AVMasteringDisplayMetadata*>(sd.data);
        if (m->has_luminance && m->max_luminance.den > 0) mastering = av_q2d(m->max_luminance);
      }
    }
    c.peak_nits = content > 0 ? content : mastering;
    break;
  }
  return c;
}

// ffprobe's reading of the stream and its first frame, where an HDR
// picture's light levels often are when the container does not repeat them,
// and where a DV frame says it is interlaced.
PictureColour read_with_ffprobe(const std::string& path) {
  // "V" leaves cover art out.
  auto run = run_process(bundled_tool("ffprobe"),
                         {"-v", "error", "-select_streams", "V:0", "-read_intervals", "%+#1", "-show_entries",
                          "stream=width,height,pix_fmt,color_range,color_space,color_transfer,color_primaries,"
                          "field_order:frame=interlaced_frame,top_field_first,side_data_list:side_data=max_luminance,"
                          "max_content",
                          "-print_format", "json", tool_path_arg(path)});
  if (!run.ok() || !run->success()) return {};
  return parse_picture_colour(run->out);
}

}  // namespace

PictureColour read_picture_colour(const std::string& path) {
  if (is_unreadable_media(path)) return {};
  std::optional<PictureColour> c = read_in_process(path);
  // Only PQ is tone-mapped by its peak; HLG has a nominal one. A picture
  // whose stream does not say how its fields are woven says it in its frames.
  if (!c || (c->transfer == "smpte2084" && c->peak_nits <= 0) || (c->width > 0 && c->field_order.empty()))
    return read_with_ffprobe(path);
  return *c;
}

namespace {

// HDR reference white in cd/m² (BT.2408), where SDR white is shown.
constexpr double kReferenceWhiteNits = 203;

bool one_of(const std::string& v, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return v == n; });
}

bool full_range(const PictureColour& s) { return s.range == "pc" || s.pixel_format.rfind("yuvj", 0) == 0; }

// The primaries zscale reads, and an unset field as a BT.2020 picture has it.
std::string primaries_of(const PictureColour& s) {
  return one_of(s.primaries, {"bt709", "bt2020", "smpte170m", "bt470bg", "smpte240m", "smpte431", "smpte432"})
             ? s.primaries
             : "bt2020";
}

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

Vec3 times(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

Mat3 times(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return r;
}

Mat3 inverse(const Mat3& m) {
  double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The cofactor of (j, i), from the rows and columns that remain.
      int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      r[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
    }
  return r;
}

Vec3 white_xyz(double x, double y) { return {x / y, 1, (1 - x - y) / y}; }

struct Primaries {
  double rx, ry, gx, gy, bx, by, wx, wy;
};

constexpr double kD65x = 0.3127, kD65y = 0.3290;

Primaries primaries_named(const std::string& name) {
  if (name == "bt709") return {0.640, 0.330, 0.300, 0.600, 0.150, 0.060, kD65x, kD65y};
  if (name == "smpte170m" || name == "smpte240m") return {0.630, 0.340, 0.310, 0.595, 0.155, 0.070, kD65x, kD65y};
  if (name == "bt470bg") return {0.640, 0.330, 0.290, 0.600, 0.150, 0.060, kD65x, kD65y};
  if (name == "smpte431") return {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351};
  if (name == "smpte432") return {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, kD65x, kD65y};
  return {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, kD65x, kD65y};  // bt2020
}

// Linear RGB of these primaries to CIE XYZ, their white at Y 1.
Mat3 to_xyz(const Primaries& p) {
  Mat3 m = {Vec3{p.rx / p.ry, p.gx / p.gy, p.bx / p.by}, Vec3{1, 1, 1},
            Vec3{(1 - p.rx - p.ry) / p.ry, (1 - p.gx - p.gy) / p.gy, (1 - p.bx - p.by) / p.by}};
  Vec3 s = times(inverse(m), white_xyz(p.wx, p.wy));
  for (auto& row : m)
    for (int j = 0; j < 3; ++j) row[j] *= s[j];
  return m;
}

// Linear light in the source's primaries to BT.709's, a white other than
// D65 (DCI's) adapted to it by Bradford's transform, as zscale does.
Mat3 to_bt709(const std::string& primaries) {
  Primaries p = primaries_named(primaries);
  Mat3 m = to_xyz(p);
  if (p.wx != kD65x || p.wy != kD65y) {
    const Mat3 bradford = {Vec3{0.8951, 0.2664, -0.1614}, Vec3{-0.7502, 1.7135, 0.0367}, Vec3{0.0389, -0.0685, 1.0296}};
    Vec3 from = times(bradford, white_xyz(p.wx, p.wy)), to = times(bradford, white_xyz(kD65x, kD65y));
    Mat3 scale = {Vec3{to[0] / from[0], 0, 0}, Vec3{0, to[1] / from[1], 0}, Vec3{0, 0, to[2] / from[2]}};
    m = times(times(inverse(bradford), times(scale, bradford)), m);
  }
  return times(inverse(to_xyz(primaries_named("bt709"))), m);
}

// HLG's signal to scene light, 0 to 1 (BT.2100).
double hlg_scene_light(double e) {
  const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
  e = std::clamp(e, 0.0, 1.0);
  return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
}

// PQ's signal to display light in cd/m² (SMPTE ST 2084).
double pq_nits(double e) {
  const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
  double p = std::pow(std::clamp(e, 0.0, 1.0), 1 / m2);
  return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

// The highlight curve over linear light with reference white at 1: what is
// no brighter than the knee keeps its level, and brighter light rolls off
// towards `peak` on Möbius' curve, reaching 1 (SDR white) there.
struct Rolloff {
  double peak;
  static constexpr double knee = 0.9;
  double a = 0, b = 0, c = 0;
  explicit Rolloff(double p) : peak(p) {
    if (peak <= 1) return;
    a = -knee * knee * (peak - 1) / (knee * knee - 2 * knee + peak);
    b = (knee * knee - 2 * knee * peak + peak) / (peak - 1);
    c = (b * b + 2 * b * knee + knee * knee) / (b - a);
  }
  double operator()(double x) const {
    if (peak <= 1) return std::min(1.0, x);
    return x <= knee ? x : std::min(1.0, c * (x + a) / (x + b));
  }
};

// What the table is made from.
struct ToneMapping {
  bool hlg = false;
  std::string primaries;
  double peak = 1;  // the picture's brightest light, in reference whites
};

ToneMapping tone_mapping_of(const PictureColour& s) {
  ToneMapping t;
  t.hlg = s.transfer == "arib-std-b67";
  t.primaries = primaries_of(s);
  // zscale decodes HLG for a 1,000 cd/m² display; PQ reaches 10,000, and a
  // picture that states its light levels no further.
  double range = t.hlg ? 1000 : 10000;
  double nits = t.hlg ? 1000 : s.peak_nits > 0 ? std::min(s.peak_nits, range) : range;
  t.peak = std::max(1.0, nits / kReferenceWhiteNits);
  return t;
}

// Points along each side of the table. With tetrahedral interpolation a grey
// is read from the table's greys alone, between two of them in a straight
// line: 65 points hold PQ's reference white within 1 % of its light, where
// 33 were 4 % off (and saved an eighth of the table's time). A colour comes
// within a level or two of the curve itself.
constexpr int kTableSize = 65;

// The table: the source's coded R'G'B' (its transfer and primaries) to
// BT.709 R'G'B' for a display with BT.1886's gamma of 2.4 (as zscale writes
// "bt709"). Light is taken to BT.709's primaries first, a colour outside
// their gamut cut to its nearest edge; then the largest of the three
// channels is rolled off and all three are scaled by the same factor, so a
// bright colour keeps its hue and only its brightness is held below white.
// Written as a .cube file, red varying fastest.
std::string table_text(const ToneMapping& t) {
  const Mat3 to709 = to_bt709(t.primaries);
  const Vec3 luma = to_xyz(primaries_named(t.primaries))[1];
  const Rolloff rolloff(t.peak);
  std::string text = "LUT_3D_SIZE " + std::to_string(kTableSize) + "\n";
  text.reserve(text.size() + size_t(kTableSize) * kTableSize * kTableSize * 27);
  char line[64];
  for (int bi = 0; bi < kTableSize; ++bi)
    for (int gi = 0; gi < kTableSize; ++gi)
      for (int ri = 0; ri < kTableSize; ++ri) {
        Vec3 coded = {double(ri) / (kTableSize - 1), double(gi) / (kTableSize - 1), double(bi) / (kTableSize - 1)};
        Vec3 nits;
        if (t.hlg) {
          // The system gamma of 1.2 on the scene's luminance (BT.2100's
          // OOTF for a 1,000 cd/m² display), which keeps each colour's hue.
          Vec3 scene;
          for (int k = 0; k < 3; ++k) scene[k] = hlg_scene_light(coded[k]);
          double y = luma[0] * scene[0] + luma[1] * scene[1] + luma[2] * scene[2];
          double gain = y > 0 ? 1000 * std::pow(y, 0.2) : 0;
          for (int k = 0; k < 3; ++k) nits[k] = gain * scene[k];
        } else {
          for (int k = 0; k < 3; ++k) nits[k] = pq_nits(coded[k]);
        }
        for (double& n : nits) n /= kReferenceWhiteNits;
        Vec3 c = times(to709, nits);
        double top = 0;
        for (double& v : c) {
          v = std::max(v, 0.0);
          top = std::max(top, v);
        }
        double scale = top > 0 ? rolloff(top) / top : 0;
        for (double& v : c) v = std::pow(std::min(1.0, v * scale), 1 / 2.4);
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", c[0], c[1], c[2]);
        text += line;
      }
  return text;
}

// An option's value as ffmpeg's filter graph reads it: quoted for the
// filter's own options, then escaped once more for the graph around it.
std::string filter_option_value(const std::string& value) {
  std::string quoted = "'";
  for (char ch : value) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  quoted += "'";
  std::string escaped;
  for (char ch : quoted) {
    if (std::strchr("\\'[],;", ch)) escaped += '\\';
    escaped += ch;
  }
  return escaped;
}

// Where the table of this mapping belongs, in the cache folder: named by
// what it is made from, so one made before serves again.
Result<fs::path> table_path(const ToneMapping& t) {
  auto cache = paths::cache_dir();
  if (!cache.ok()) return Err("No cache folder: " + cache.error());
  std::string recipe = "sdr table 1 " + std::string(t.hlg ? "hlg " : "pq ") + t.primaries + " " + fixed(t.peak, 6) +
                       " " + std::to_string(kTableSize);
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.cube", static_cast<unsigned long long>(file_cache::siphash13(recipe)));
  return *cache / "colour" / name;
}

// The tables kept at most: a few dozen pictures' worth of light levels.
constexpr uint64_t kTableCacheLimit = 128ull << 20;

}  // namespace

Result<fs::path> tone_map_table(const PictureColour& source) {
  ToneMapping t = tone_mapping_of(source);
  TRY(fs::path path, table_path(t));
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    // The newest in use are the last the pruning removes.
    fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
    return path;
  }
  const fs::path folder = path.parent_path();
  fs::create_directories(folder, ec);
  if (ec) return Err("Cannot create " + path_text(folder) + ": " + os_error_text(ec));
  fs::path partial = file_cache::partial_of(path, ".cube");
  Status written = files::replace_file(path, partial, table_text(t));
  if (!written.ok()) {
    fs::remove(partial, ec);
    return Err("Cannot write " + path_text(path) + ": " + written.error());
  }
  file_cache::remove_stale_partials(folder, ".cube", 24 * 3600);
  file_cache::prune(folder, ".cube", kTableCacheLimit, path);
  return path;
}

std::string default_matrix(uint32_t height) { return height >= 720 ? "bt709" : "smpte170m"; }

SdrConversion sdr_conversion(const PictureColour& s) {
  if (one_of(s.transfer, {"smpte2084", "arib-std-b67"})) return SdrConversion::ToneMap;
  if (s.primaries == "bt2020" || one_of(s.matrix, {"bt2020nc", "bt2020c"})) return SdrConversion::Gamut;
  if (one_of(s.primaries, {"smpte170m", "bt470bg"})) return SdrConversion::Primaries;
  return SdrConversion::None;
}

std::string sdr_conversion_filters(const PictureColour& s) {
  SdrConversion conversion = sdr_conversion(s);
  if (conversion == SdrConversion::None) return "";
  bool hdr = conversion == SdrConversion::ToneMap;
  // What zscale can read; an unset field takes what a BT.2020 picture has,
  // or for BT.601 and PAL primaries what players read the picture with.
  bool sd = conversion == SdrConversion::Primaries;
  std::string matrix = one_of(s.matrix, {"bt709", "smpte170m", "bt470bg", "bt2020nc", "bt2020c"}) ? s.matrix
                       : sd ? default_matrix(s.height)
                            : "bt2020nc";
  std::string primaries = primaries_of(s);
  std::string transfer = hdr ? s.transfer
                         : one_of(s.transfer,
                                  {"bt709", "smpte170m", "bt470m", "bt470bg", "bt2020-10", "bt2020-12", "iec61966-2-1"})
                             ? s.transfer
                             : "bt709";
  std::string in = "zscale=tin=" + transfer + ":pin=" + primaries + ":min=" + matrix +
                   ":rin=" + (full_range(s) ? "pc" : "tv");
  if (!hdr) {
    // A picture made BT.709 may hold colours outside its gamut: they are
    // held to video range, where captions laid over them blend as the
    // preview shows them.
    return in + ":p=bt709:t=bt709:m=bt709:r=tv,format=yuv420p,limiter=16:235:planes=1,limiter=16:240:planes=6";
  }
  // HDR reference white (75 % HLG, 203 cd/m² PQ) goes to SDR white, and the
  // table does the rest (tone_map_table): the picture's own R'G'B' in,
  // BT.709's out, every sample within range. Where the table could not be
  // written the chain still names it, and ffmpeg says it is missing.
  auto table = tone_map_table(s);
  if (!table.ok()) table = table_path(tone_mapping_of(s));
  fs::path file = table.ok() ? *table : fs::path("colour.cube");
  return in + ":t=" + transfer + ":p=" + primaries +
         ":r=pc,format=gbrp16le,lut3d=file=" + filter_option_value(path_text(file)) +
         ":interp=tetrahedral,zscale=tin=bt709:pin=bt709:min=gbr:rin=pc:t=bt709:p=bt709:m=bt709:r=tv,format=yuv420p";
}

}  // namespace morvela
