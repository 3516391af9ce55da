#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvela {

// Replaces invalid UTF-8 sequences by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// True when the bytes are well-formed UTF-8: when `utf8_lossy` would give
// them back unchanged.
bool valid_utf8(std::string_view bytes);
// A path as text for the interface or a message (invalid UTF-8 replaced).
std::string path_text(const std::filesystem::path& p);
// "No such file or directory (os error 2)".
std::string os_error_text(int err);
std::string os_error_text(const std::error_code& ec);
// Standard Base64 (RFC 4648) with padding.
std::string base64_encode(const std::vector<uint8_t>& bytes);
std::string base64_encode(std::string_view bytes);
// A random version-4 UUID, lowercase and hyphenated.
std::string new_uuid();
// Trims ASCII white space (space, tab, line feed, carriage return, form feed,
// vertical tab) at both ends: text that programs and protocols write. For
// text people write, text::trim_white_space (common/unicode.h).
std::string_view trim_ascii_space(std::string_view s);
// A-Z to a-z; every other byte as it is, whatever the process's locale
// (header names, URL schemes, file extensions and MIME keys are ASCII).
char ascii_lower(char c);
std::string ascii_lower(std::string_view s);
// The same text once both are ASCII lower-cased.
bool equal_ignore_ascii_case(std::string_view a, std::string_view b);
// Parses the whole text as a decimal float (optional sign, fraction,
// exponent); nothing when there is white space or a trailing character.
std::optional<double> parse_f64(std::string_view s);
// printf-style "%.Nf" with the C locale.
std::string fixed(double v, int decimals);
// Shortest text that reads back as the same double ("{}" formatting).
std::string shortest(double v);
// A time as "m:ss.d", or "h:mm:ss.d" from an hour on; tenths rounded down
// with `floor`, else to the nearest.
std::string clock_text(double seconds, bool floor);

}  // namespace morvela
