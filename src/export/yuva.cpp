/*
 * Converts RGBA frames to packed yuva420p in two steps: libswscale writes into aligned planes,
 * then the planes are copied without padding into the caller's buffer. The scaler context and the
 * planes are set up once and reused by each conversion, so calls on one converter must not
 * overlap.
 */
#include "export/yuva.h"

#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace morvela::exporting {

namespace {

int colourspace_of(const std::string& matrix) {
  if (matrix == "bt709") return SWS_CS_ITU709;
  if (matrix == "bt2020") return SWS_CS_BT2020;
  if (matrix == "smpte240m") return SWS_CS_SMPTE240M;
  if (matrix == "fcc") return SWS_CS_FCC;
  return SWS_CS_ITU601;
}

}  // namespace

Result<std::unique_ptr<YuvaConverter>> YuvaConverter::make(uint32_t w, uint32_t h, const std::string& matrix) {
  const char* refused = "The caption band is too large to export.";
  // The RGBA stride w * 4 and the height are passed on as int, hence these bounds.
  if (w == 0 || h == 0 || w > INT32_MAX / 4 || h > INT32_MAX) return Err(refused);
  std::unique_ptr<YuvaConverter> c(new YuvaConverter());
  c->w_ = w;
  c->h_ = h;
  // Alignment 1 means no row padding: 4 x 2 pixels take 8 + 2 + 2 + 8 = 20 bytes.
  int size = av_image_get_buffer_size(AV_PIX_FMT_YUVA420P, static_cast<int>(w), static_cast<int>(h), 1);
  if (size <= 0) return Err(refused);
  c->frame_size_ = static_cast<size_t>(size);
  // The same choices as the scale filter ffmpeg inserts in front of the
  // overlay: no scaler flags given (libswscale then picks bicubic), limited
  // range; its own matrix, BT.601, unless the output is read with another.
  c->sws_ = sws_getContext(static_cast<int>(w), static_cast<int>(h), AV_PIX_FMT_RGBA, static_cast<int>(w),
                           static_cast<int>(h), AV_PIX_FMT_YUVA420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!c->sws_) return Err(refused);
  // BT.601 is libswscale's default, so only another matrix is set; the 1 and 0 after the tables
  // mean full-range input and limited-range output.
  if (int cs = colourspace_of(matrix); cs != SWS_CS_ITU601) {
    const int* table = sws_getCoefficients(cs);
    if (sws_setColorspaceDetails(c->sws_, table, 1, table, 0, 0, 1 << 16, 1 << 16) < 0) return Err(refused);
  }
  if (av_image_alloc(c->planes_, c->linesizes_, static_cast<int>(w), static_cast<int>(h), AV_PIX_FMT_YUVA420P, 64) < 0)
    return Err(refused);
  return c;
}

// Also runs when make gives up halfway, so either member may still be null. The four planes share
// one allocation that starts at planes_[0], so one free releases them all.
YuvaConverter::~YuvaConverter() {
  if (planes_[0]) av_freep(&planes_[0]);
  sws_freeContext(sws_);
}

void YuvaConverter::convert(const uint8_t* rgba, uint8_t* out) {
  const uint8_t* src[4] = {rgba, nullptr, nullptr, nullptr};
  int src_stride[4] = {static_cast<int>(w_) * 4, 0, 0, 0};
  sws_scale(sws_, src, src_stride, 0, static_cast<int>(h_), planes_, linesizes_);
  av_image_copy_to_buffer(out, static_cast<int>(frame_size_), planes_, linesizes_, AV_PIX_FMT_YUVA420P,
                          static_cast<int>(w_), static_cast<int>(h_), 1);
}

}  // namespace morvela::exporting
