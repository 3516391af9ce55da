#pragma once

// The parts of libavformat and libavcodec that read a media file in this
// process (the source's probe, the finished output's length, the packets of a
// file whose length is only estimated), loaded at the first reading: the
// program does not bring the libraries in at every start.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace morvela {

struct AvReading {
  decltype(&avformat_open_input) open_input = nullptr;
  decltype(&avformat_find_stream_info) find_stream_info = nullptr;
  decltype(&avformat_close_input) close_input = nullptr;
  decltype(&av_guess_sample_aspect_ratio) guess_sample_aspect = nullptr;
  decltype(&avio_size) io_size = nullptr;
  decltype(&av_read_frame) read_frame = nullptr;
  decltype(&avcodec_descriptor_get) descriptor = nullptr;
  decltype(&avcodec_find_decoder) find_decoder = nullptr;
  decltype(&avcodec_alloc_context3) alloc_decoder = nullptr;
  decltype(&avcodec_parameters_to_context) parameters_to_context = nullptr;
  decltype(&avcodec_open2) open_decoder = nullptr;
  decltype(&avcodec_free_context) free_decoder = nullptr;
  decltype(&av_packet_alloc) packet_alloc = nullptr;
  decltype(&av_packet_unref) packet_unref = nullptr;
  decltype(&av_packet_free) packet_free = nullptr;
};

// Null when a library or one of its functions is missing: the callers then
// go to ffprobe.
const AvReading* av_reading();

}  // namespace morvela
