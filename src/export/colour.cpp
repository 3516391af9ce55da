#include "export/colour.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <sstream>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "media/tools.h"
#include "platform/process.h"

namespace morvela::exporting {

namespace {

bool one_of(const std::string& v, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return v == n; });
}

// Matrices the caption conversion can use and players decode.
bool known_yuv_matrix(const std::string& m) { return one_of(m, {"bt709", "smpte170m", "bt470bg", "smpte240m", "fcc"}); }

bool is_rgb(const std::string& pixel_format) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(av_get_pix_fmt(pixel_format.c_str()));
  return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
}

// Primaries and transfer the file leaves unset are BT.709's, whatever the
// matrix: the preview shows the picture and draws the captions in sRGB, and a
// player that adapts primaries to its display would otherwise read an SD
// picture as BT.601's and shift its reds (caption red as (248,47,0)). The
// tags are written under the names the encoder's options take (ffmpeg 5.1
// names the BT.470 transfers "gamma22" and "gamma28" there, not as it reads
// them); EBU 3213 primaries, which libx264 cannot write, count as unset.
void fill_tags(OutputColour& c, const PictureColour& s) {
  c.primaries = !s.primaries.empty() && !one_of(s.primaries, {"ebu3213", "jedec-p22"}) ? s.primaries : "bt709";
  c.transfer = s.transfer == "bt470m"    ? "gamma22"
               : s.transfer == "bt470bg" ? "gamma28"
               : !s.transfer.empty()     ? s.transfer
                                         : "bt709";
}

}  // namespace

std::string swscale_matrix(const std::string& m) {
  if (m == "bt709" || m == "fcc" || m == "smpte240m") return m;
  if (m == "bt2020nc" || m == "bt2020c") return "bt2020";
  return "bt601";
}

std::string overlay_yuva_format(const std::string& pixel_format) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(av_get_pix_fmt(pixel_format.c_str()));
  if (!d || (d->flags & AV_PIX_FMT_FLAG_RGB)) return "";
  if (d->nb_components >= 3 && d->log2_chroma_w == 1 && d->log2_chroma_h == 1) return "yuva420p";
  if (d->nb_components >= 3 && d->log2_chroma_w == 1 && d->log2_chroma_h == 0) return "yuva422p";
  return "yuva444p";
}

OutputColour backdrop_colour(uint32_t height) {
  OutputColour c;
  c.matrix = default_matrix(height);
  fill_tags(c, PictureColour{});
  return c;
}

OutputColour video_colour(const PictureColour& s) {
  OutputColour c;
  c.source_full_range = s.range == "pc" || s.pixel_format.rfind("yuvj", 0) == 0;
  c.conversion = sdr_conversion(s);
  if (c.conversion != SdrConversion::None) {
    c.conversion_filters = sdr_conversion_filters(s);
    // The converted picture is SDR BT.709 in 8-bit 4:2:0: the captions are
    // laid on it as on any HD picture.
    c.caption_pixels = "yuva420p";
    return c;  // tagged BT.709 throughout
  }
  if (is_rgb(s.pixel_format)) {
    // ffmpeg turns an RGB picture into YUV with BT.601; the captions are
    // blended in RGB with it.
    c.matrix = "smpte170m";
  } else {
    c.matrix = known_yuv_matrix(s.matrix) ? s.matrix : default_matrix(s.height);
    c.caption_pixels = overlay_yuva_format(s.pixel_format);
  }
  fill_tags(c, s);
  return c;
}

std::vector<std::string> filter_names(const std::string& chain) {
  std::vector<std::string> names;
  std::string name;
  bool in_name = true, quoted = false;
  auto close = [&] {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    name.clear();
    in_name = true;
  };
  for (size_t i = 0; i < chain.size(); ++i) {
    char ch = chain[i];
    if (ch == '\'') {
      quoted = !quoted;
      in_name = false;
      continue;
    }
    if (quoted) continue;
    if (ch == '\\') {
      ++i;  // an escaped character belongs to an option's value
      in_name = false;
    } else if (ch == ',' || ch == ';') {
      close();
    } else if (ch == '[') {
      // A pad's label, before or after the filter.
      size_t end = chain.find(']', i);
      if (end == std::string::npos) break;
      if (!name.empty()) in_name = false;
      i = end;
    } else if (ch == '=') {
      in_name = false;
    } else if (in_name && !std::isspace(static_cast<unsigned char>(ch))) {
      name += ch;
    }
  }
  close();
  return names;
}

Status check_conversion_filters(const OutputColour& colour, const std::string& filter_list) {
  if (colour.conversion == SdrConversion::None) return ok_status();
  std::vector<std::string> listed;
  std::istringstream lines(filter_list);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string flags, name;
    if (words >> flags >> name) listed.push_back(name);
  }
  std::vector<std::string> missing;
  for (const auto& f : filter_names(colour.conversion_filters))
    if (std::find(listed.begin(), listed.end(), f) == listed.end()) missing.push_back(f);
  if (missing.empty()) return ok_status();
  std::string list = missing.back();
  if (missing.size() > 1) {
    list = missing[0];
    for (size_t i = 1; i + 1 < missing.size(); ++i) list += ", " + missing[i];
    list += " and " + missing.back() + " filters";
  } else {
    list += " filter";
  }
  if (colour.conversion == SdrConversion::ToneMap)
    return Err("This video is HDR, and the FFmpeg in use cannot turn it into SDR for MP4: it has no " + list + ".");
  std::string colours = colour.conversion == SdrConversion::Gamut ? "BT.2020" : "BT.601 or PAL";
  return Err("This video's colours are " + colours +
             ", and the FFmpeg in use cannot turn them into BT.709 for MP4: it has no " + list + ".");
}

Status check_conversion_filters(const OutputColour& colour) {
  if (colour.conversion == SdrConversion::None) return ok_status();
  // Only an answer that was read is kept: a run that failed (the program
  // briefly missing, no process to spare) says nothing of its filters, so the
  // export goes ahead and the next one asks again.
  static std::mutex mutex;
  static std::optional<std::string> filters;
  std::lock_guard<std::mutex> lock(mutex);
  if (!filters) {
    auto r = run_process(bundled_tool("ffmpeg"), {"-hide_banner", "-filters"});
    if (!r.ok() || !r->success() || r->out.empty()) return ok_status();
    filters = r->out;
  }
  return check_conversion_filters(colour, *filters);
}

}  // namespace morvela::exporting
