/*
 * Opens libavformat and libavcodec at run time and fills a table of function pointers through
 * which their functions are called. load_av_libraries does the loading, av_libraries keeps its one
 * outcome for the process, and av_reading reduces that to a pointer or null for the readers,
 * AvInput::open among them. A failed load is kept as well, so it is not tried again.
 */
#include "media/av_libraries.h"

#include <type_traits>

extern "C" {
#include <libavutil/log.h>
}

#include "media/tools.h"
#include "platform/library.h"

namespace morvela {

Result<AvLibraries> load_av_libraries(const std::string& format_file, const std::string& codec_file) {
  auto format = open_library(format_file);
  if (!format.ok()) return Err("cannot load libavformat: " + format.error());
  auto codec = open_library(codec_file);
  if (!codec.ok()) return Err("cannot load libavcodec: " + codec.error());
  AvLibraries l;
  std::string format_lacks, codec_lacks;
  // The pointer's type comes from the member passed as fn, and nothing checks it against the name,
  // so both must stand for the same function. A missing name is noted and the search goes on, so
  // that the error can list them all.
  auto get = [](void* lib, const char* name, auto& fn, std::string& lacks) {
    auto p = library_symbol(lib, name);
    if (p.ok()) fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(*p);
    else lacks += std::string(lacks.empty() ? "" : ", ") + name;
  };
  auto from_format = [&](const char* name, auto& fn) { get(*format, name, fn, format_lacks); };
  auto from_codec = [&](const char* name, auto& fn) { get(*codec, name, fn, codec_lacks); };
  from_format("avformat_open_input", l.open_input);
  from_format("avformat_find_stream_info", l.find_stream_info);
  from_format("avformat_close_input", l.close_input);
  from_format("av_guess_sample_aspect_ratio", l.guess_sample_aspect);
  from_format("avio_size", l.io_size);
  from_format("av_read_frame", l.read_frame);
  from_format("avformat_alloc_context", l.alloc_context);
  from_format("avformat_alloc_output_context2", l.alloc_output_context);
  from_format("avformat_new_stream", l.new_stream);
  from_format("avformat_write_header", l.write_header);
  from_format("av_write_frame", l.write_frame);
  from_format("av_write_trailer", l.write_trailer);
  from_format("avformat_free_context", l.free_context);
  from_format("avio_alloc_context", l.alloc_io);
  from_format("avio_flush", l.flush);
  from_format("avio_context_free", l.free_io);
  from_codec("avcodec_descriptor_get", l.descriptor);
  from_codec("avcodec_find_decoder", l.find_decoder);
  from_codec("avcodec_alloc_context3", l.alloc_decoder);
  from_codec("avcodec_parameters_to_context", l.parameters_to_context);
  from_codec("avcodec_open2", l.open_decoder);
  from_codec("avcodec_free_context", l.free_decoder);
  from_codec("avcodec_pix_fmt_to_codec_tag", l.codec_tag);
  from_codec("av_packet_alloc", l.packet_alloc);
  from_codec("av_packet_unref", l.packet_unref);
  from_codec("av_packet_free", l.packet_free);
  // With gaps in both libraries the text reads like "libavformat lacks avio_size, avio_flush;
  // libavcodec lacks av_packet_free".
  std::string lacks;
  if (!format_lacks.empty()) lacks = "libavformat lacks " + format_lacks;
  if (!codec_lacks.empty()) lacks += std::string(lacks.empty() ? "" : "; ") + "libavcodec lacks " + codec_lacks;
  if (!lacks.empty()) return Err(lacks);
  return l;
}

const Result<const AvLibraries*>& av_libraries() {
  static const Result<const AvLibraries*> loaded = []() -> Result<const AvLibraries*> {
    // Static, because the pointer handed out below points into it and must stay valid after this
    // initialiser returns.
    static Result<AvLibraries> l = load_av_libraries(kAvFormatLibrary, kAvCodecLibrary);
    if (!l.ok()) return l.err();
    return &*l;
  }();
  return loaded;
}

const AvLibraries* av_reading() {
  // The log level belongs to the whole process. It is set in this initialiser, so once, and only
  // after the libraries have loaded.
  static const AvLibraries* reading = []() -> const AvLibraries* {
    const auto& l = av_libraries();
    if (!l.ok()) return nullptr;
    // A file a reading refuses goes on to ffprobe, whose own complaints stay
    // in its captured output: the library's would only reach the program's
    // error output.
    av_log_set_level(AV_LOG_QUIET);
    return *l;
  }();
  return reading;
}

std::optional<AvInput> AvInput::open(const std::string& path) {
  const AvLibraries* l = av_reading();
  std::string url = tool_path_arg(path);
  if (!l || url.empty()) return std::nullopt;
  AVFormatContext* ctx = nullptr;
  // avformat_open_input frees the context itself when it fails, so this return has nothing to
  // close.
  if (l->open_input(&ctx, url.c_str(), nullptr, nullptr) < 0 || !ctx) return std::nullopt;
  // From here input owns the context, so the return after a failed find_stream_info closes the
  // file. On success the move into the result empties input, and the file stays open.
  AvInput input(l, ctx);
  if (l->find_stream_info(ctx, nullptr) < 0) return std::nullopt;
  return input;
}

}  // namespace morvela
