#pragma once
// White space by the Unicode White_Space property (ICU), on UTF-8 text:
// trimming, splitting into words, and cutting a text after a number of
// characters. A byte that starts no valid sequence counts as one character
// that is not white space.
#include <string>
#include <string_view>
#include <vector>

namespace morvela::text {

// Trims Unicode white space (spaces, tabs, line breaks, no-break and
// ideographic spaces, ...) at both ends: text people write. For text that
// programs and protocols write, trim_ascii_space (common/text.h).
std::string_view trim_white_space(std::string_view s);
// Splits at runs of Unicode white space; no empty pieces.
std::vector<std::string> split_ws(std::string_view s);
// Lines split at each line feed; a text that ends with one has no empty
// line after it. Carriage returns stay in the lines (callers trim).
std::vector<std::string_view> split_lines(std::string_view s);
// The first `n` characters (Unicode scalar values) of UTF-8 text.
std::string first_chars(std::string_view s, size_t n);

}  // namespace morvela::text
