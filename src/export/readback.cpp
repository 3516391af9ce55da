#include "export/readback.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
}

#include "platform/library.h"

namespace morvela::exporting {

namespace {

struct Reader {
  decltype(&avformat_open_input) open_input = nullptr;
  decltype(&avformat_close_input) close_input = nullptr;
};

// Loaded at the first use; the caption stream has usually loaded the same
// libraries by then.
const Reader* reader() {
  static const Reader* loaded = []() -> const Reader* {
    auto format = open_library("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR));
    if (!format.ok()) return nullptr;
    static Reader r;
    auto open = library_symbol(*format, "avformat_open_input");
    auto close = library_symbol(*format, "avformat_close_input");
    if (!open.ok() || !close.ok()) return nullptr;
    r.open_input = reinterpret_cast<decltype(r.open_input)>(*open);
    r.close_input = reinterpret_cast<decltype(r.close_input)>(*close);
    // A file this reading refuses goes on to ffprobe, which runs quiet: the
    // library's own complaints would only reach the program's error output.
    av_log_set_level(AV_LOG_QUIET);
    return &r;
  }();
  return loaded;
}

}  // namespace

std::optional<double> indexed_picture_length(const std::filesystem::path& file) {
  const Reader* r = reader();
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
