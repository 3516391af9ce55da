#pragma once
// The colours of an MP4 export as players read them. Players read a picture
// without colour tags by its size (BT.709 from 720 lines up, BT.601 below)
// and a tagged one by its tags; the captions are drawn in RGB, so they are
// converted to YUV with the matrix the output is read with, and the output is
// tagged so that a picture scaled across that line is still read with its
// own matrix. An HDR or BT.2020 picture is first made SDR BT.709, as phones
// and desktop players show it.
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "media/colour.h"

namespace morvela::exporting {

struct OutputColour {
  // The output's tags, as ffmpeg names them ("-colorspace", "-color_primaries",
  // "-color_trc"); the range tag follows from the picture chain (ExportPlan).
  std::string matrix = "bt709", primaries = "bt709", transfer = "bt709";
  // The source's picture is full range ("pc", or a yuvj format).
  bool source_full_range = false;
  // What the picture chain does to the source's colours before the captions
  // go on, and the filters that do it (sdr_conversion_filters; "" for None).
  SdrConversion conversion = SdrConversion::None;
  std::string conversion_filters;
  // The caption frames come as RGBA and the picture under them is in YUV,
  // so the graph converts them to this pixel format ("yuva420p"...) with
  // `matrix`; empty when the frames are converted before they reach ffmpeg,
  // or blended in RGB over an RGB picture.
  std::string caption_pixels;
};

// The colours of an export over the source's own picture.
OutputColour video_colour(const PictureColour& source);

// The colours of an export over a generated colour picture of this height.
OutputColour backdrop_colour(uint32_t height);

// libswscale's name for a matrix tag ("bt709", "bt601", "bt2020", ...).
std::string swscale_matrix(const std::string& matrix);

// The yuva format a picture of this pixel format is overlaid in ("yuva420p"
// for 4:2:0, "yuva422p", "yuva444p"); empty for an RGB picture.
std::string overlay_yuva_format(const std::string& pixel_format);

// Whether the ffmpeg in use has every filter of the colour conversion's chain
// (asked until an answer is read, then kept for the process); a failure says
// which are missing.
Status check_conversion_filters(const OutputColour& colour);
// The same check against the names "ffmpeg -filters" printed.
Status check_conversion_filters(const OutputColour& colour, const std::string& filter_list);

// The names of the filters of a chain in ffmpeg's filter-graph text, in order
// and each once ("zscale", "format", ...).
std::vector<std::string> filter_names(const std::string& chain);

}  // namespace morvela::exporting
