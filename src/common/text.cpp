/*
 * Text helpers that work on bytes: UTF-8 checking and repair, Base64, ASCII case and trimming, and
 * number and time formatting. Repair and validation walk the text through the same sequence
 * decoder, so they agree on what is well formed. The path and system error texts are built on the
 * other helpers here.
 */
#include "common/text.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace morvela {

namespace {

// The sequence that starts at s[i]: its length when it is well-formed UTF-8,
// else the length of the invalid prefix that one U+FFFD stands for. Overlong
// and surrogate forms are refused at the second byte, as decoders do.
struct Sequence {
  size_t length;
  bool good;
};

// Needs i < s.size(). The length is at least 1 even for bad input, so callers that advance by it
// always finish. Example: E2 82 41 fails at the third byte and gives {2, false}; one U+FFFD
// replaces the two bytes and 'A' is read next.
Sequence sequence_at(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {1, true};
  size_t len = 0;
  // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so they keep
  // length 0 like a stray continuation byte.
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c >= 0xE0 && c <= 0xEF) len = 3;
  else if (c >= 0xF0 && c <= 0xF4) len = 4;
  if (len == 0) return {1, false};
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return {k, false};
    const unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {k, false};
    // The second byte alone decides these cases: after E0 or F0 a low one means an overlong form,
    // after ED a high one means a surrogate, and after F4 a high one means a value above U+10FFFF.
    if (k == 1 &&
        ((c == 0xE0 && b < 0xA0) || (c == 0xED && b > 0x9F) || (c == 0xF0 && b < 0x90) || (c == 0xF4 && b > 0x8F)))
      return {k, false};
  }
  return {len, true};
}

}  // namespace

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const Sequence seq = sequence_at(s, i);
    if (seq.good) out.append(s.substr(i, seq.length));
    else out.append("\xEF\xBF\xBD");
    i += seq.length;
  }
  return out;
}

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const Sequence seq = sequence_at(s, i);
    if (!seq.good) return false;
    i += seq.length;
  }
  return true;
}

std::string path_text(const std::filesystem::path& p) { return utf8_lossy(p.native()); }

std::string os_error_text(int err) {
  char buf[256];
  // This is the GNU strerror_r, which returns the message pointer and may leave buf untouched, so
  // msg must be used and not buf.
  const char* msg = strerror_r(err, buf, sizeof buf);
  return std::string(msg) + " (os error " + std::to_string(err) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  // Only these two categories hold errno values; the number of any other category would be looked
  // up as the wrong error.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return os_error_text(ec.value());
  return ec.message();
}

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64_encode(std::string_view in) {
  std::string out;
  // Every started group of three bytes takes four characters: 4 bytes give 6 / 3 * 4 = 8.
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  // Going through unsigned char keeps bytes from 0x80 up from being sign-extended into the bits of
  // their neighbours.
  auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(in[k])); };
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    out.push_back(kB64[(v >> 18) & 63]);
    out.push_back(kB64[(v >> 12) & 63]);
    out.push_back(kB64[(v >> 6) & 63]);
    out.push_back(kB64[v & 63]);
  }
  // One byte left over: its 8 bits fill two digits, the second padded with zero bits, so "M"
  // becomes "TQ==".
  if (i + 1 == in.size()) {
    uint32_t v = b(i) << 16;
    out.push_back(kB64[(v >> 18) & 63]);
    out.push_back(kB64[(v >> 12) & 63]);
    out.append("==");
  } else if (i + 2 == in.size()) {
    // Two bytes left over: 16 bits fill three digits, so "Ma" becomes "TWE=".
    uint32_t v = (b(i) << 16) | (b(i + 1) << 8);
    out.push_back(kB64[(v >> 18) & 63]);
    out.push_back(kB64[(v >> 12) & 63]);
    out.push_back(kB64[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

std::string base64_encode(const std::vector<uint8_t>& bytes) {
  return base64_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string new_uuid() {
  uuid_t u;
  uuid_generate_random(u);
  // 36 characters and the terminating zero.
  char buf[37];
  uuid_unparse_lower(u, buf);
  return buf;
}

std::string_view trim_ascii_space(std::string_view s) {
  const char* ws = " \t\n\r\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equal_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::optional<double> parse_f64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string_view t = s;
  // std::from_chars refuses a leading plus sign, so it is taken off here.
  if (t.front() == '+') t.remove_prefix(1);
  if (t.empty() || t.front() == '+' || t.front() == ' ') return std::nullopt;
  // Accept "inf"/"nan" spellings the way a standard float reader does.
  std::string lower = ascii_lower(t);
  std::string_view l = lower;
  bool neg = false;
  if (!l.empty() && l.front() == '-') {
    neg = true;
    l.remove_prefix(1);
  }
  if (l == "inf" || l == "infinity") return neg ? -INFINITY : INFINITY;
  if (l == "nan") return NAN;
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports overflow/underflow; a standard reader gives inf or 0.
    if (p != t.data() + t.size()) return std::nullopt;
    // distinguish underflow by exponent sign
    auto epos = t.find_first_of("eE");
    if (epos != std::string_view::npos && epos + 1 < t.size() && t[epos + 1] == '-')
      return (t.front() == '-') ? -0.0 : 0.0;
    return (t.front() == '-') ? -INFINITY : INFINITY;
  }
  // Stopping before the end means trailing characters: "1.5x" gives nothing, not 1.5.
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string shortest(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return fixed(v, 17);
  return std::string(buf, p);
}

// Works in whole tenths from the start so that rounding carries into seconds and minutes: 59.96 s
// is 599.6 tenths, which gives "1:00.0" to the nearest and "0:59.9" with floor. Negative times and
// NaN count as 0.
std::string clock_text(double seconds, bool floor) {
  double tenths_d = std::max(0.0, seconds) * 10;
  // The small addition keeps a product that falls just under a whole tenth through floating-point
  // error from losing that tenth.
  auto tenths = static_cast<int64_t>(floor ? std::floor(tenths_d + 1e-6) : std::llround(tenths_d));
  int64_t s = tenths / 10, h = s / 3600, m = s / 60 % 60, sec = s % 60;
  auto two = [](int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  std::string out = h > 0 ? std::to_string(h) + ":" + two(m) : std::to_string(m);
  return out + ":" + two(sec) + "." + std::to_string(tenths % 10);
}

}  // namespace morvela
