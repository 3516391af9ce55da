// Well-formed UTF-8: `valid_utf8` answers what `utf8_lossy(x) == x` would,
// for the readers of names, logs and progress lines that refuse text the
// lossy reading would change. The lossy text pins the replacement rule as
// well: one U+FFFD for each maximal invalid prefix.
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"

using namespace morvela;

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8, ValidAgreesWithTheLossyText) {
  struct Case {
    const char* what;
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  const Case cases[] = {
      {"empty", "", true, ""},
      {"ascii", "plain text", true, "plain text"},
      {"NUL inside", std::string("a\0b", 3), true, std::string("a\0b", 3)},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true,
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"the replacement character itself", kFffd, true, kFffd},
      {"highest code point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
      {"last before the surrogates", "\xED\x9F\xBF", true, "\xED\x9F\xBF"},
      {"first after the surrogates", "\xEE\x80\x80", true, "\xEE\x80\x80"},
      {"lone continuation", "a\x80z", false, "a" + kFffd + "z"},
      {"two continuations", "\x80\xBF", false, kFffd + kFffd},
      {"C0 and C1 leads (overlong 2-byte)", "\xC0\xAF\xC1\xBF", false, kFffd + kFffd + kFffd + kFffd},
      {"overlong 3-byte", "\xE0\x80\xAF", false, kFffd + kFffd + kFffd},
      {"overlong 4-byte", "\xF0\x8F\xBF\xBF", false, kFffd + kFffd + kFffd + kFffd},
      {"high surrogate", "\xED\xA0\x80", false, kFffd + kFffd + kFffd},
      {"low surrogate", "\xED\xBF\xBF", false, kFffd + kFffd + kFffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, kFffd + kFffd + kFffd + kFffd},
      {"F5 to FF never lead", "\xF5\xFE\xFF", false, kFffd + kFffd + kFffd},
      {"cut 2-byte at the end", "ab\xC3", false, "ab" + kFffd},
      {"cut 3-byte at the end", "\xE2\x82", false, kFffd},
      {"cut 4-byte at the end", "\xF0\x9F\x98", false, kFffd},
      {"cut sequence before ascii", "\xE2\x82x", false, kFffd + "x"},
      {"cut sequence before a lead", "\xF0\x9F\xC3\xA9", false, kFffd + "\xC3\xA9"},
      {"NUL where a continuation belongs", std::string("\xC3\0", 2), false, kFffd + std::string("\0", 1)},
      {"a bare replacement's first two bytes", "\xEF\xBF", false, kFffd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
    EXPECT_EQ(valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(valid_utf8(c.bytes), utf8_lossy(c.bytes) == c.bytes);
  }
}

// Every text of one or two bytes, and every lead and second byte before a
// third from each class (ascii, low and high continuation, a lead): the two
// answers never part.
TEST(Utf8, ValidAgreesWithTheLossyTextOnEveryShortText) {
  const unsigned char thirds[] = {0x00, 0x41, 0x80, 0x9F, 0xA0, 0xBF, 0xC2, 0xF0};
  int parted = 0;
  auto check = [&](const std::string& s) {
    if (valid_utf8(s) != (utf8_lossy(s) == s) && ++parted <= 5)
      ADD_FAILURE() << "parted on " << testing::PrintToString(s);
  };
  for (int a = 0; a < 256; ++a) {
    check(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) {
      const std::string two{static_cast<char>(a), static_cast<char>(b)};
      check(two);
      if (a < 0x80) continue;
      for (unsigned char t : thirds) check(two + static_cast<char>(t));
    }
  }
  EXPECT_EQ(parted, 0);
}

}  // namespace
