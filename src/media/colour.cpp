#include "media/colour.h"

#include "common/json.h"
#include "common/text.h"
#include "media/tools.h"
#include "platform/process.h"

namespace morvela {

namespace {

std::string tag(const json& stream, const char* key) {
  auto it = stream.find(key);
  if (it == stream.end() || !it->is_string()) return "";
  std::string v = it->get<std::string>();
  // ffprobe's words for a field the file leaves unset.
  if (v == "unknown" || v == "unspecified" || v == "reserved") return "";
  return v;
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
  std::string t = v.get<std::string>();
  auto slash = t.find('/');
  auto num = parse_f64(t.substr(0, slash));
  if (!num) return 0;
  if (slash == std::string::npos) return *num;
  auto den = parse_f64(t.substr(slash + 1));
  return den && *den > 0 ? *num / *den : 0;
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
  return c;
}

PictureColour read_picture_colour(const std::string& path) {
  if (is_unreadable_media(path)) return {};
  // "V" leaves cover art out; the light levels of an HDR picture are often in
  // its frames alone, so the first one is read.
  auto run = run_process(bundled_tool("ffprobe"),
                         {"-v", "error", "-select_streams", "V:0", "-read_intervals", "%+#1", "-show_entries",
                          "stream=width,height,pix_fmt,color_range,color_space,color_transfer,color_primaries:frame="
                          "side_data_list:side_data=max_luminance,max_content",
                          "-print_format", "json", tool_path_arg(path)});
  if (!run.ok() || !run->success()) return {};
  return parse_picture_colour(run->out);
}

}  // namespace morvela
