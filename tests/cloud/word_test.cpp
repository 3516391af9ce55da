#include <gtest/gtest.h>

#include <cmath>

#include "speech/word.h"

using namespace morvela;

TEST(Word, ReadsObjectAndArrayFormsAndWritesCompact) {
  auto w = word_from_json(json::parse(R"({"text":"hi","start":1,"end":2,"confidence":1,"id":"x"})"));
  ASSERT_TRUE(w.ok()) << w.error();
  EXPECT_EQ(dump(to_json(*w)), R"({"text":"hi","start":1.0,"end":2.0,"confidence":1.0})");
  auto a = word_from_json(json::parse(R"(["a",0.5,1.25,0.9])"));
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->text, "a");
  EXPECT_EQ(a->end, 1.25);
  EXPECT_EQ(dump(words_to_json({})), "[]");
  Word nan{"x", std::nan(""), 1, 1};
  EXPECT_EQ(dump(to_json(nan)), R"({"text":"x","start":null,"end":1.0,"confidence":1.0})");
}

TEST(Word, ReaderErrors) {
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
  auto dup = word_from_text(R"({"text":"a","start":1,"start":2,"end":2,"confidence":1})");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error(), "duplicate field `start`");
  auto list = words_from_json(json::parse(R"([{"text":"a","start":0,"end":1,"confidence":1},
      {"text":"b","start":1,"end":2,"confidence":1},{"text":"c","start":2,"confidence":1}])"));
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), "missing field `end`");
}
