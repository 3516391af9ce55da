#pragma once

// The parts of libavformat and libavcodec that the program runs in this
// process (the source's probe, the finished output's length, the packets of a
// file whose length is only estimated or not told, the encoder's caption
// stream), loaded at their first use: the two libraries bring some seventy
// others with them, too many to load at every start of the program.

#include <optional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/macros.h>
}

#include "common/result.h"

namespace morvela {

// The libraries of the major versions built against.
inline constexpr const char* kAvFormatLibrary = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
inline constexpr const char* kAvCodecLibrary = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);

struct AvLibraries {
  // libavformat: reading
  decltype(&avformat_open_input) open_input = nullptr;
  decltype(&avformat_find_stream_info) find_stream_info = nullptr;
  decltype(&avformat_close_input) close_input = nullptr;
  decltype(&av_guess_sample_aspect_ratio) guess_sample_aspect = nullptr;
  decltype(&avio_size) io_size = nullptr;
  decltype(&av_read_frame) read_frame = nullptr;
  decltype(&avformat_alloc_context) alloc_context = nullptr;
  // libavformat: writing
  decltype(&avformat_alloc_output_context2) alloc_output_context = nullptr;
  decltype(&avformat_new_stream) new_stream = nullptr;
  decltype(&avformat_write_header) write_header = nullptr;
  decltype(&av_write_frame) write_frame = nullptr;
  decltype(&av_write_trailer) write_trailer = nullptr;
  decltype(&avformat_free_context) free_context = nullptr;
  decltype(&avio_alloc_context) alloc_io = nullptr;
  decltype(&avio_flush) flush = nullptr;
  decltype(&avio_context_free) free_io = nullptr;
  // libavcodec
  decltype(&avcodec_descriptor_get) descriptor = nullptr;
  decltype(&avcodec_find_decoder) find_decoder = nullptr;
  decltype(&avcodec_alloc_context3) alloc_decoder = nullptr;
  decltype(&avcodec_parameters_to_context) parameters_to_context = nullptr;
  decltype(&avcodec_open2) open_decoder = nullptr;
  decltype(&avcodec_free_context) free_decoder = nullptr;
  decltype(&avcodec_pix_fmt_to_codec_tag) codec_tag = nullptr;
  decltype(&av_packet_alloc) packet_alloc = nullptr;
  decltype(&av_packet_unref) packet_unref = nullptr;
  decltype(&av_packet_free) packet_free = nullptr;
};

// Opens the two libraries from these files and looks every function up. The
// error names the library: "cannot load libavcodec: {the loader's reason}",
// or "libavformat lacks {functions}".
Result<AvLibraries> load_av_libraries(const std::string& format_file, const std::string& codec_file);

// kAvFormatLibrary and kAvCodecLibrary, loaded once per process.
const Result<const AvLibraries*>& av_libraries();

// The libraries for reading a file, or null when they are missing: the
// readers then go to ffprobe. libavformat's own log is silenced from the first
// call on.
const AvLibraries* av_reading();

// A file opened for reading with its streams found, closed when this goes.
class AvInput {
 public:
  // Nothing when the libraries are missing or the file does not open or
  // read with them.
  static std::optional<AvInput> open(const std::string& path);
  AvInput(AvInput&& other) noexcept : l_(other.l_), ctx_(other.ctx_) { other.ctx_ = nullptr; }
  AvInput& operator=(AvInput&&) = delete;
  ~AvInput() {
    if (ctx_) l_->close_input(&ctx_);
  }
  const AvLibraries& libraries() const { return *l_; }
  AVFormatContext* context() const { return ctx_; }

 private:
  AvInput(const AvLibraries* l, AVFormatContext* ctx) : l_(l), ctx_(ctx) {}
  const AvLibraries* l_;
  AVFormatContext* ctx_;
};

}  // namespace morvela
