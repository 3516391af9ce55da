#include "export/readback.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/av_libraries.h"

namespace morvela::exporting {

std::optional<double> indexed_picture_length(const std::filesystem::path& file) {
  const AvLibraries* r = av_reading();
  if (!r) return std::nullopt;
  AVFormatContext* ctx = nullptr;
  if (r->open_input(&ctx, file.c_str(), nullptr, nullptr) < 0 || !ctx) return std::nullopt;
  std::optional<double> length;
  // The MP4 and QuickTime reader takes every track's length from the index
  // as it opens the file; ffprobe reports that same number.
  if (ctx->iformat && ctx->iformat->name && std::string_view(ctx->iformat->name).substr(0, 4) == "mov,") {
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
      const AVStream* st = ctx->streams[i];
      if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
      if (st->duration != AV_NOPTS_VALUE && st->duration > 0 && st->time_base.den > 0) {
        // ffprobe prints six decimals; the same rounding gives the same number.
        char text[64];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(st->duration) * av_q2d(st->time_base));
        length = std::strtod(text, nullptr);
      }
      break;
    }
  }
  r->close_input(&ctx);
  return length;
}

}  // namespace morvela::exporting
