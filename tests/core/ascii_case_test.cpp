// ASCII lower-casing for header names, URL schemes, file extensions, font
// family names and transcript words: A-Z only, so bytes of UTF-8 text (and of
// any locale the process runs under) pass through as they are.
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"

using namespace morvela;

TEST(AsciiCase, LowersOnlyAsciiLetters) {
  struct Case {
    std::string text;
    std::string lower;
  };
  const Case cases[] = {
      {"Content-Type", "content-type"},
      {"X-JOB", "x-job"},
      {"FILE", "file"},
      {"MP4", "mp4"},
      {"already lower 09 @[`{", "already lower 09 @[`{"},
      {"", ""},
      // A UTF-8 letter and a lone Latin-1 byte: a locale-aware tolower may
      // change the byte 0xC9 ("É" in Latin-1); these never do.
      {"\xC3\x89tude", "\xC3\x89tude"},
      {"\xC9T\xC9", "\xC9t\xC9"},
      {std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(ascii_lower(c.text), c.lower) << c.text;
  EXPECT_EQ(ascii_lower('Q'), 'q');
  EXPECT_EQ(ascii_lower('\xC9'), '\xC9');
}

TEST(AsciiCase, ComparesIgnoringAsciiCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"x-enc", "X-Enc", true}, {"Inter", "INTER", true},        {"Hello,", "hello,", true}, {"x-job", "x-jobs", false},
      {"", "", true},           {"\xC3\xA9", "\xC3\x89", false},  // é and É differ beyond ASCII
      {"[", "{", false},                                          // neighbours of the letters are not folded
  };
  for (const auto& c : cases) EXPECT_EQ(equal_ignore_ascii_case(c.a, c.b), c.same) << c.a << " / " << c.b;
}
