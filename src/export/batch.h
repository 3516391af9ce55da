#pragma once
// The byte format of a caption batch and the drawing messages made from it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "export/options.h"

namespace morvela::exporting {

struct Msg {
  enum class Kind : uint8_t { Blank = 0, Repeat = 1, Patch = 2 };
  Kind kind = Kind::Blank;
  uint32_t count = 0;                   // Blank, Repeat
  uint32_t x = 0, y = 0, w = 0, h = 0;  // Patch, output-frame pixels
  std::vector<uint8_t> pixels;          // Patch: w × h × 4 bytes, RGBA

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

inline const char* kOutsideBand = "A caption frame fell outside the caption band.";

// What a body may hold. Without a band patches are not checked against it.
struct BatchRules {
  std::optional<Band> band;
  uint64_t limit = UINT64_MAX;  // record bytes, after inflating
};
// The interface's own bound: 8 MiB of records plus one patch of the whole band
// and its header.
BatchRules batch_rules(const std::optional<Band>& band);

// The record bytes of one body: the body itself, or what it inflated to.
struct Records {
  std::vector<uint8_t> owned;
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Takes one request body: inflated first when it came compressed ("a caption
// batch could not be read: {}" when that fails), its records read as they
// arrive so that nothing is allocated for a patch outside the band
// (kOutsideBand) and no more than the limit is inflated ("a caption batch was
// too large"). The whole batch or nothing: "a caption batch was cut short", "a
// caption frame was cut short", "unknown caption record {}".
Result<Records> take_batch(const uint8_t* data, size_t size, bool deflated, const BatchRules& rules);
// Turns taken records into drawing messages, one at a time, until `sink`
// answers false (then false). Consecutive blank and repeat runs become one
// message, and a patch without area (a transparent frame) a blank run.
bool emit_batch(const Records& records, const std::function<bool(Msg&&)>& sink);

// Both in one: every message of a body.
Result<std::vector<Msg>> read_batch(const uint8_t* data, size_t size, bool deflated, const BatchRules& rules = {});
inline Result<std::vector<Msg>> parse_batch(const std::vector<uint8_t>& b) {
  return read_batch(b.data(), b.size(), false);
}

// Inflates one raw DEFLATE stream (no zlib or gzip wrapper). The error is the
// decoder's description of the fault. `seen`, when given, is shown the output
// after each piece and may stop the decoding with an error of its own; the
// output never holds more than `limit` + 1 bytes (the caller's `seen` tells
// when it has passed the limit).
Result<std::vector<uint8_t>> inflate_raw(const uint8_t* data, size_t size, uint64_t limit = UINT64_MAX,
                                         const std::function<Status(const std::vector<uint8_t>&)>& seen = {});

}  // namespace morvela::exporting
