/*
 * Checks how a transcribed word is read from JSON, as an object or a four-element array, and how
 * it is written back. There are two ways in: one takes a parsed value, the other takes raw text
 * and can also notice repeated keys. Error texts are compared in full, so changing their wording
 * breaks these tests. Lists follow the same rules for each element and fail as a whole with the
 * message of the bad one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "speech/word.h"

using namespace morvela;

TEST(Word, ReadsObjectAndArrayFormsAndWritesCompact) {
  // The unknown id is ignored and not written back. Whole numbers are written with a decimal, so 1
  // comes out as 1.0.
  auto w = word_from_json(json::parse(R"({"text":"hi","start":1,"end":2,"confidence":1,"id":"x"})"));
  ASSERT_TRUE(w.ok()) << w.error();
  EXPECT_EQ(dump(to_json(*w)), R"({"text":"hi","start":1.0,"end":2.0,"confidence":1.0})");
  // The array form goes by position: text, start, end, confidence.
  auto a = word_from_json(json::parse(R"(["a",0.5,1.25,0.9])"));
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->text, "a");
  EXPECT_EQ(a->end, 1.25);
  EXPECT_EQ(dump(words_to_json({})), "[]");
  // JSON has no NaN, so it is written as null. The reader refuses null for a number, so such a
  // word cannot be read back.
  Word nan{"x", std::nan(""), 1, 1};
  EXPECT_EQ(dump(to_json(nan)), R"({"text":"x","start":null,"end":1.0,"confidence":1.0})");
}

TEST(Word, ReaderErrors) {
  // All four fields are required, and numbers are not converted from strings. Arrays that are too
  // short and too long get different messages.
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"text":"a","start":1,"end":2})", "missing field `confidence`"},
      {R"({"text":"a","start":"1","end":2,"confidence":1})", "invalid type: string \"1\", expected f64"},
      {R"({"text":"a","start":null,"end":2,"confidence":1})", "invalid type: null, expected f64"},
      {R"(["a",1,2])", "invalid length 3, expected struct Word with 4 elements"},
      {R"(["a",1,2,3,4])", "invalid length 5, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct Word"},
      {"\"w\"", "invalid type: string \"w\", expected struct Word"},
  };
  for (const auto& c : cases) {
    auto r = word_from_json(json::parse(c.json));
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error(), c.error) << c.json;
  }
  // Two good elements do not save the list: the third has no end, and its message is returned
  // without a position.
  auto list = words_from_json(json::parse(R"([{"text":"a","start":0,"end":1,"confidence":1},
      {"text":"b","start":1,"end":2,"confidence":1},{"text":"c","start":2,"confidence":1}])"));
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), "missing field `end`");
}

// A parsed value keeps only the last of two equal keys; the reader still sees
// the repeat and refuses it for the word's own fields alone.
TEST(Word, KeysGivenTwice) {
  // A repeat is refused even when both values are equal, and it is reported ahead of a missing
  // field: the row with end twice also lacks start and confidence.
  struct Case {
    const char* what;
    const char* json;
    const char* error;  // "" = reads, as the word {"a", 1, 2, 1}
  } cases[] = {
      {"start twice", R"({"text":"a","start":1,"start":2,"end":2,"confidence":1})", "duplicate field `start`"},
      {"the same value twice", R"({"text":"a","start":1,"end":2,"confidence":1,"text":"a"})", "duplicate field `text`"},
      {"a repeat comes before a missing field", R"({"text":"a","end":2,"end":2})", "duplicate field `end`"},
      {"the first repeated field is named",
       R"({"confidence":1,"confidence":1,"text":"a","text":"a","start":1,"end":2})", "duplicate field `confidence`"},
      {"an unknown key twice is skipped", R"({"id":"x","text":"a","start":1,"end":2,"confidence":1,"id":"y"})", ""},
      {"repeats inside a skipped value",
       R"({"text":"a","start":1,"end":2,"confidence":1,)"
       R"("ui":{"start":0,"start":5,"tags":[{"end":1,"end":2}]}})",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = word_from_text(c.json);
    // An empty error text marks a row that must be read successfully.
    if (*c.error) {
      ASSERT_FALSE(w.ok());
      EXPECT_EQ(w.error(), c.error);
      continue;
    }
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_EQ(dump(to_json(*w)), R"({"text":"a","start":1.0,"end":2.0,"confidence":1.0})");
  }

  // In a list the repeat is found at its own element, not at its neighbours.
  const char* good = R"({"text":"a","start":0,"end":1,"confidence":1,"x":1,"x":2})";
  auto list = words_from_text(std::string("[") + good + "," + good +
                              R"(,{"text":"c","start":2,"end":3,"confidence":1,"confidence":0.5}])");
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), "duplicate field `confidence`");
  // Mixes both forms in one list. In the last element text appears twice inside the skipped m and
  // once outside it, and only the outer one counts as the word's own.
  auto fine = words_from_text(
      std::string("[") + good +
      R"(,["b",1,2,1],{"m":{"text":"q","text":"r"},"text":"c","start":2,"end":3,"confidence":1}])");
  ASSERT_TRUE(fine.ok()) << fine.error();
  EXPECT_EQ(dump(words_to_json(*fine)), R"([{"text":"a","start":0.0,"end":1.0,"confidence":1.0},)"
                                        R"({"text":"b","start":1.0,"end":2.0,"confidence":1.0},)"
                                        R"({"text":"c","start":2.0,"end":3.0,"confidence":1.0}])");
}
