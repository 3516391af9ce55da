/*
 * Fills one table of function pointers for reading media files, from libavformat and libavcodec
 * opened at run time. The first call to av_reading does the work, and later calls return the same
 * pointer or the same null. The table is handed out only when complete, so callers test that one
 * pointer and not each function.
 */
#include "media/av_reading.h"

#include <type_traits>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/macros.h>
}

#include "platform/library.h"

namespace morvela {

const AvReading* av_reading() {
  static const AvReading* loaded = []() -> const AvReading* {
    auto format = open_library("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR));
    auto codec = open_library("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR));
    if (!format.ok() || !codec.ok()) return nullptr;
    // Static, so that its address stays valid once the initialiser has returned.
    static AvReading l;
    bool all = true;
    // The cast takes its type from the member, so name and member must stand for the same
    // function.
    auto get = [&](void* lib, const char* name, auto& fn) {
      auto p = library_symbol(lib, name);
      if (p.ok()) fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(*p);
      else all = false;
    };
    get(*format, "avformat_open_input", l.open_input);
    get(*format, "avformat_find_stream_info", l.find_stream_info);
    get(*format, "avformat_close_input", l.close_input);
    get(*format, "av_guess_sample_aspect_ratio", l.guess_sample_aspect);
    get(*format, "avio_size", l.io_size);
    get(*format, "av_read_frame", l.read_frame);
    get(*codec, "avcodec_descriptor_get", l.descriptor);
    get(*codec, "avcodec_find_decoder", l.find_decoder);
    get(*codec, "avcodec_alloc_context3", l.alloc_decoder);
    get(*codec, "avcodec_parameters_to_context", l.parameters_to_context);
    get(*codec, "avcodec_open2", l.open_decoder);
    get(*codec, "avcodec_free_context", l.free_decoder);
    get(*codec, "av_packet_alloc", l.packet_alloc);
    get(*codec, "av_packet_unref", l.packet_unref);
    get(*codec, "av_packet_free", l.packet_free);
    if (!all) return nullptr;
    // A file a reading refuses goes on to ffprobe, whose own complaints stay
    // in its captured output: the library's would only reach the program's
    // error output.
    av_log_set_level(AV_LOG_QUIET);
    return &l;
  }();
  return loaded;
}

}  // namespace morvela
