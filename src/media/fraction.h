#pragma once
// ffprobe writes rates, time bases and light levels as "num/den"
// ("30000/1001", "1/1000", "10000000/10000"), each reader with its own answer
// when a part is missing or does not parse.
#include <optional>
#include <string_view>

namespace morvela {

struct FractionText {
  std::optional<double> num, den;  // each part as a number, nothing when it does not parse
};

// The two parts of a text with exactly one "/"; nothing for a text with none
// or with more. Nothing is trimmed.
std::optional<FractionText> split_fraction(std::string_view text);

}  // namespace morvela
