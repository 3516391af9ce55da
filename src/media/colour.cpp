#include "media/colour.h"

#include <algorithm>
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
#include "platform/process.h"

namespace morvela {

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

}  // namespace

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
  std::string primaries = one_of(s.primaries,
                                 {"bt709", "bt2020", "smpte170m", "bt470bg", "smpte240m", "smpte431", "smpte432"})
                              ? s.primaries
                              : "bt2020";
  std::string transfer = hdr ? s.transfer
                         : one_of(s.transfer,
                                  {"bt709", "smpte170m", "bt470m", "bt470bg", "bt2020-10", "bt2020-12", "iec61966-2-1"})
                             ? s.transfer
                             : "bt709";
  std::string in = "zscale=tin=" + transfer + ":pin=" + primaries + ":min=" + matrix +
                   ":rin=" + (full_range(s) ? "pc" : "tv");
  // A picture made BT.709 may hold colours outside its gamut, and a PQ
  // picture light above the peak it states: both are held to video range,
  // where captions laid over them blend as the preview shows them.
  const std::string to_709 =
      "p=bt709:t=bt709:m=bt709:r=tv,format=yuv420p,limiter=16:235:planes=1,limiter=16:240:planes=6";
  if (!hdr) return in + ":" + to_709;
  // HDR reference white (75 % HLG, 203 cd/m² PQ) goes to SDR white: what
  // is no brighter keeps its level up to the knee and nearly so up to
  // reference white (BT.2408), and brighter light rolls off towards the
  // picture's peak on Möbius' curve. The curve is a table over 16-bit linear
  // light, the transfer's whole range (zscale decodes HLG for a 1,000 cd/m²
  // display; PQ reaches 10,000), read for each component: a table costs a
  // third of the tone-mapping filter's per-pixel arithmetic. It runs on the
  // source's own primaries, and one conversion then gives BT.709 (a pass
  // fewer than converting the primaries first). Light above the peak the
  // file states stays at white.
  bool hlg = s.transfer == "arib-std-b67";
  double range = hlg ? 1000 : 10000;
  double nits = hlg ? 1000 : s.peak_nits > 0 ? std::min(s.peak_nits, range) : range;
  double peak = std::max(1.0, nits / kReferenceWhiteNits);
  const double knee = 0.9;
  std::string curve;
  std::string x = "val*" + fixed(range / kReferenceWhiteNits / 65535, 12);
  if (peak <= 1.0) {
    curve = "65535*min(1," + x + ")+0.5";
  } else {
    double a = -knee * knee * (peak - 1) / (knee * knee - 2 * knee + peak);
    double b = (knee * knee - 2 * knee * peak + peak) / (peak - 1);
    double c = (b * b + 2 * b * knee + knee * knee) / (b - a);
    curve = "65535*if(lte(" + x + "," + fixed(knee, 2) + ")," + x + ",min(1," + fixed(c, 7) + "*(" + x + "+(" +
            fixed(a, 7) + "))/(" + x + "+(" + fixed(b, 7) + "))))+0.5";
  }
  // The linear picture says its primaries, which an untagged frame leaves
  // the next conversion to guess.
  return in + ":t=linear:npl=" + fixed(range, 0) + ":p=" + primaries + ",format=gbrp16le,lutrgb=r='" + curve + "':g='" +
         curve + "':b='" + curve + "',zscale=" + to_709;
}

}  // namespace morvela
