/*
 * Splits at the only slash and parses each side separately, so one bad part leaves the other
 * usable.
 */
#include "media/fraction.h"

#include "common/text.h"

namespace morvela {

std::optional<FractionText> split_fraction(std::string_view text) {
  auto slash = text.find('/');
  if (slash == std::string_view::npos || text.find('/', slash + 1) != std::string_view::npos) return std::nullopt;
  return FractionText{parse_f64(text.substr(0, slash)), parse_f64(text.substr(slash + 1))};
}

}  // namespace morvela
