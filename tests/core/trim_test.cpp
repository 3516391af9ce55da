// The two trims: ASCII white space for what programs and protocols write,
// Unicode White_Space for what people write. A byte that starts no valid
// UTF-8 sequence is no space to either, and never joins the byte after it.
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "common/unicode.h"

using namespace morvela;

TEST(Trim, AsciiSpaceAgainstWhiteSpace) {
  struct Case {
    std::string text, ascii, white;
  };
  const Case cases[] = {
      {"", "", ""},
      {" \t\r\n", "", ""},
      {"  a b \t", "a b", "a b"},
      {"\f\vx\v\f", "x", "x"},
      // No-break, ideographic and next-line spaces are White_Space only.
      {"\xC2\xA0x\xE3\x80\x80", "\xC2\xA0x\xE3\x80\x80", "x"},
      {"\xC2\x85", "\xC2\x85", ""},
      {" \xE2\x80\xAF\xE2\x80\x8A y \xE2\x81\x9F", "\xE2\x80\xAF\xE2\x80\x8A y \xE2\x81\x9F", "y"},
      // A zero-width space is not white space at all.
      {"\xE2\x80\x8B x \xE2\x80\x8B", "\xE2\x80\x8B x \xE2\x80\x8B", "\xE2\x80\x8B x \xE2\x80\x8B"},
      // A lead byte before a space, a lone continuation byte, a cut sequence.
      {"5\xC2 ", "5\xC2", "5\xC2"},
      {" \x80\xA0", "\x80\xA0", "\x80\xA0"},
      {"\xE3\x80 ", "\xE3\x80", "\xE3\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_ascii_space(c.text), c.ascii) << c.text;
    EXPECT_EQ(text::trim_white_space(c.text), c.white) << c.text;
  }
}
