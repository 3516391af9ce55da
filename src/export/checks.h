#pragma once
// The checks of export_stream_start that need nothing but the options and
// the probed source: pure functions, so every refusal can be tried without
// ffmpeg.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/result.h"
#include "export/options.h"
#include "export/plan.h"
#include "media/probe.h"

namespace morvela::exporting {

// What the checks settle about one export.
struct ExportShape {
  OutputFormat format = OutputFormat::Mp4;
  std::optional<std::vector<Range>> keep;    // kept ranges, when cutting
  std::optional<std::vector<Range>> bleeps;  // tidied, when any are left
  double duration = 0;                       // seconds of output
  uint32_t out_w = 0, out_h = 0;             // the output frame
  Backdrop backdrop;
  std::optional<std::pair<uint32_t, uint32_t>> scale, even_size;
  std::optional<Glass> glass;  // MP4 with a usable blur only
};

// The frame rate, checked before the source is probed.
Status check_rate(double fps);

// Cuts, output size, backdrop colour, reframing and caption band against the
// source, in that order; the first fault is the answer.
Result<ExportShape> check_export(const ExportOptions& o, const VideoInfo& info);

// The band against the picture the plan's chain lays the captions on, as the
// source is read when the export starts: a band the probe's size lets in may
// still fall outside it, and the captions would then be nowhere.
Status check_band_in_picture(const ExportPlan& plan);

}  // namespace morvela::exporting
