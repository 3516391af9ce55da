#pragma once
// The arguments of export_stream_start and the option records they carry.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "ipc/command.h"

namespace morvela::exporting {

// The rectangle of the output frame that the caption frames cover.
struct Band {
  uint32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Band&) const = default;
};

// The reframing rectangle, in source pixels.
struct Crop {
  uint32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Crop&) const = default;
};

// Frosted glass under the caption band (MP4 only).
struct Glass {
  double sigma = 0;
  double opacity = 0;
};

enum class OutputFormat { Mp4 = 0, Prores = 1, Webm = 2, Png = 3 };

const char* format_name(OutputFormat f);
// Every format but MP4 is the caption layer alone on a transparent canvas.
inline bool is_transparent(OutputFormat f) { return f != OutputFormat::Mp4; }
// Pixel format of the final picture.
const char* final_pixel_format(OutputFormat f);
// Format of the caption overlay.
const char* overlay_format(OutputFormat f);

using Range = std::pair<double, double>;

Result<Band> decode_band(const json& v);
Result<Crop> decode_crop(const json& v);
Result<Glass> decode_glass(const json& v);
Result<OutputFormat> decode_format(const json& v);
Result<std::vector<Range>> decode_ranges(const json& v);

// The thirteen arguments, read in order; the first failure rejects the call.
struct ExportOptions {
  std::string video_path;
  std::string output_path;
  double fps = 0;
  std::optional<uint32_t> out_width;
  std::optional<uint32_t> out_height;
  std::optional<Band> band;
  std::optional<std::string> background;
  std::optional<Glass> glass;
  std::optional<Crop> crop;
  std::optional<OutputFormat> format;
  std::optional<std::vector<Range>> keep;
  std::optional<std::string> audio_file;
  std::optional<std::vector<Range>> bleeps;
};

Result<ExportOptions> read_export_options(const Invocation& call);

}  // namespace morvela::exporting
