/*
 * Walks UTF-8 text one character at a time and asks ICU which characters are white space.
 * Trimming, word splitting and cutting share one decoder, which moves on by at least one byte, so
 * malformed text cannot stall a loop.
 */
#include "common/unicode.h"

#include <unicode/uchar.h>

#include <cstdint>

namespace morvela::text {

namespace {

bool is_ws(uint32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

// Decodes the character at `i`; gives its length in bytes (1 for a byte
// that does not start a valid sequence, which then counts as no space).
size_t decode_at(std::string_view s, size_t i, uint32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  // The leading bits give the length; a continuation byte (10xxxxxx) matches none and gets 0.
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    cp = 0xFFFD;
    return 1;
  }
  if (len == 1) {
    cp = b;
    return 1;
  }
  // Keeps the payload bits of the first byte. E3 80 80 has length 3 and mask 0x0F, so cp runs 0x3,
  // 0xC0, 0x3000, the ideographic space.
  cp = b & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      cp = 0xFFFD;
      return 1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

// Start of the character that ends just before `end`.
size_t prev_start(std::string_view s, size_t end) {
  size_t i = end - 1;
  size_t steps = 0;
  while (i > 0 && steps < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
    --i;
    ++steps;
  }
  uint32_t cp;
  // The start counts only if its character ends exactly at `end`. For 'a' followed by a stray
  // 0x80, decoding at 'a' ends too early, so the stray byte stands alone.
  if (i + decode_at(s, i, cp) == end) return i;
  return end - 1;
}

}  // namespace

std::string_view trim_white_space(std::string_view s) {
  size_t b = 0;
  while (b < s.size()) {
    uint32_t cp;
    size_t len = decode_at(s, b, cp);
    if (!is_ws(cp)) break;
    b += len;
  }
  size_t e = s.size();
  // Stopping at b leaves an empty view when the text is all white space.
  while (e > b) {
    size_t p = prev_start(s, e);
    uint32_t cp;
    decode_at(s, p, cp);
    if (!is_ws(cp)) break;
    e = p;
  }
  return s.substr(b, e - b);
}

std::vector<std::string> split_ws(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  bool in_word = false;
  size_t i = 0;
  while (i < s.size()) {
    uint32_t cp;
    size_t len = decode_at(s, i, cp);
    if (is_ws(cp)) {
      if (in_word) out.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is cleared before the next word.
      cur.clear();
      in_word = false;
    } else {
      cur.append(s.substr(i, len));
      in_word = true;
    }
    i += len;
  }
  if (in_word) out.push_back(std::move(cur));
  return out;
}

// The pieces are views into `s` and live no longer than its bytes. "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string_view> split_lines(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(s.substr(start));
      break;
    }
    out.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

std::string first_chars(std::string_view s, size_t n) {
  size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    uint32_t cp;
    i += decode_at(s, i, cp);
    ++count;
  }
  return std::string(s.substr(0, i));
}

}  // namespace morvela::text
