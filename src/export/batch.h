#pragma once
// The byte format of a caption batch and the drawing messages made from it.
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace morvela::exporting {

struct Msg {
  enum class Kind : uint8_t { Blank = 0, Repeat = 1, Patch = 2 };
  Kind kind = Kind::Blank;
  uint32_t count = 0;              // Blank, Repeat
  uint32_t x = 0, y = 0, w = 0, h = 0;  // Patch, output-frame pixels
  std::vector<uint8_t> pixels;     // Patch: w × h × 4 bytes, RGBA

  static Msg blank(uint32_t n) { return Msg{Kind::Blank, n}; }
  static Msg repeat(uint32_t n) { return Msg{Kind::Repeat, n}; }
  static Msg patch(uint32_t x, uint32_t y, uint32_t w, uint32_t h, std::vector<uint8_t> px) {
    Msg m;
    m.kind = Kind::Patch;
    m.x = x;
    m.y = y;
    m.w = w;
    m.h = h;
    m.pixels = std::move(px);
    return m;
  }
};

// The whole batch or nothing: "a caption batch was cut short", "a caption
// frame was cut short", "unknown caption record {}".
Result<std::vector<Msg>> parse_batch(const uint8_t* data, size_t size);
inline Result<std::vector<Msg>> parse_batch(const std::vector<uint8_t>& b) { return parse_batch(b.data(), b.size()); }

// Inflates one raw DEFLATE stream (no zlib or gzip wrapper). The error is the
// decoder's description of the fault.
Result<std::vector<uint8_t>> inflate_raw(const uint8_t* data, size_t size);

// One request body as the intake takes it: inflated first when it came
// compressed ("a caption batch could not be read: {}" when that fails), then
// parsed whole.
Result<std::vector<Msg>> read_batch(const uint8_t* data, size_t size, bool deflated);

}  // namespace morvela::exporting
