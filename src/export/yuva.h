#pragma once
// Caption frames for an encoder whose overlay blends in 8-bit 4:2:0: each
// distinct RGBA frame is turned into yuva420p once, with the scaler settings
// ffmpeg itself would use on that input (bicubic, limited range) and the
// matrix the output is read with, so ffmpeg no longer converts every frame of
// the whole picture to RGBA and back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/result.h"

struct SwsContext;

namespace morvela::exporting {

class YuvaConverter {
 public:
  // Fails when libswscale refuses the size. `matrix` is libswscale's name
  // ("bt601", "bt709", "bt2020", "smpte240m", "fcc").
  static Result<std::unique_ptr<YuvaConverter>> make(uint32_t w, uint32_t h, const std::string& matrix = "bt601");
  ~YuvaConverter();
  YuvaConverter(const YuvaConverter&) = delete;
  YuvaConverter& operator=(const YuvaConverter&) = delete;

  // Bytes of one packed yuva420p frame (planes Y, U, V, A back to back, rows
  // unpadded): what ffmpeg's rawvideo input reads for that size.
  size_t frame_size() const { return frame_size_; }
  // Converts w × h RGBA pixels into `out`, which holds frame_size() bytes.
  void convert(const uint8_t* rgba, uint8_t* out);

 private:
  YuvaConverter() = default;
  SwsContext* sws_ = nullptr;
  uint32_t w_ = 0, h_ = 0;
  size_t frame_size_ = 0;
  // Aligned planes for the scaler, packed into `out` after each conversion.
  uint8_t* planes_[4] = {};
  int linesizes_[4] = {};
};

}  // namespace morvela::exporting
