// Decimal numbers read from tools' output and from settings: the whole text
// or nothing, with the spellings and range ends a standard float reader gives.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "common/text.h"

using namespace morvela;

TEST(NumberText, WholeTextOrNothing) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"1.5", 1.5},
      {"+2", 2.0},
      {"-3e2", -300.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"inf", INFINITY},
      {"-Infinity", -INFINITY},
      {"+INF", INFINITY},
      // Past the ends of a double: infinity, or zero with the sign kept.
      {"1e400", INFINITY},
      {"-1e400", -INFINITY},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"++1", std::nullopt},
      {"+", std::nullopt},
      {"1.5.2", std::nullopt},
      {"0x10", std::nullopt},
      {"1e", std::nullopt},
      {"nanx", std::nullopt},
      {"1e400x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse_f64(c.text);
    ASSERT_EQ(v.has_value(), c.value.has_value());
    if (!v) continue;
    EXPECT_EQ(*v, *c.value);
    EXPECT_EQ(std::signbit(*v), std::signbit(*c.value));
  }
  auto nan = parse_f64("NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}
