// Segments and tokens to timed words; repeated and stock text.
#include <gtest/gtest.h>

#include "speech/segments.h"
#include "speech/whisper_run.h"

using namespace morvela;
using namespace morvela::whisper;

namespace {
// Feeds hand-made segments and tokens to collect_segments and checks the timed words that come
// out, then tests the clean-up of repeated text. Token ids from kEot upwards are special and carry
// no spoken text. The timing argument decides where word times come from: the tokens directly, the
// tokens through a time map, or even spacing over the segment. The flag before kEot says whether
// voice detection was used, and the final number is an offset in seconds. The remaining tests
// cover repeats inside a word list, repeats across whole segments, and bracketed tags.
constexpr int kEot = 50257;

// Times are in hundredths of a second, as in whisper.cpp, while the words checked below are in
// seconds. The default id lies below kEot, so the token counts as text.
RawToken tok(const std::string& text, int64_t t0, int64_t t1, float p = 0.9f, int id = 100) {
  return RawToken{id, p, t0, t1, text};
}
RawSegment seg(int64_t t0, int64_t t1, std::vector<RawToken> tokens, std::optional<std::string> text = std::nullopt) {
  // With no text given, the readable text of the tokens below kEot is joined. A segment without
  // tokens therefore gets an empty text, not an absent one.
  if (!text) {
    std::string t;
    for (auto& k : tokens)
      if (k.id < kEot && k.text) t += *k.text;
    text = t;
  }
  return RawSegment{t0, t1, text, std::move(tokens)};
}
std::vector<std::string> texts(const std::vector<TimedWord>& w) {
  std::vector<std::string> out;
  for (auto& x : w) out.push_back(x.text);
  return out;
}
std::vector<TimedWord> words_of(const std::vector<std::string>& t) {
  std::vector<TimedWord> out;
  // Word i starts at i seconds, so the start time of a word that is kept tells its place in the
  // input.
  for (size_t i = 0; i < t.size(); i++) out.push_back({t[i], double(i), double(i) + 0.5, 0.9});
  return out;
}
}  // namespace

TEST(CollectSegments, TokensJoinIntoWords) {
  // A leading space starts a new word; "lo" and "," have none and join " Hel". The word then runs
  // from the first piece's start to the last one's end, 0 to 50 hundredths, and its confidence is
  // the plain mean of the three pieces.
  auto s = seg(0, 100,
               {tok(" Hel", 0, 20, 0.6f), tok("lo", 20, 40, 0.9f), tok(",", 40, 50, 0.3f),
                tok(" world", 50, 100, 1.0f)});
  auto out = collect_segments({s}, true, kEot, Timing::Direct, nullptr, 0.0);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].words.size(), 2u);
  EXPECT_EQ(out[0].words[0].text, "Hello,");
  EXPECT_DOUBLE_EQ(out[0].words[0].start, 0.0);
  EXPECT_DOUBLE_EQ(out[0].words[0].end, 0.5);
  EXPECT_NEAR(out[0].words[0].confidence, (0.6 + 0.9 + 0.3) / 3, 1e-6);
  EXPECT_EQ(out[0].text, "Hello, world");
}

TEST(CollectSegments, EmptyAndSpecialTokens) {
  // An empty token extends the word and counts in its mean; a special token
  // between two pieces neither splits nor extends it.
  auto s = seg(0, 100,
               {tok(" to", 0, 30, 1.0f), tok("", 30, 40, 0.0f), tok("[_TT_5]", 40, 45, 0.5f, kEot + 100),
                tok("day", 45, 100, 0.5f)});
  auto out = collect_segments({s}, true, kEot, Timing::Direct, nullptr, 0.0);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(texts(out[0].words), std::vector<std::string>{"today"});
  EXPECT_DOUBLE_EQ(out[0].words[0].end, 1.0);
  // The empty token's 0.0 is counted: (1.0 + 0.0 + 0.5) / 3 is 0.5, where leaving it out would
  // give 0.75.
  EXPECT_NEAR(out[0].words[0].confidence, 1.5 / 3, 1e-6);
  // A token whose text cannot be read is skipped.
  RawToken unreadable{100, 0.5f, 50, 60, std::nullopt};
  auto s2 = seg(0, 100, {tok(" a", 0, 50), unreadable, tok(" b", 60, 100)}, " a b");
  EXPECT_EQ(texts(collect_segments({s2}, true, kEot, Timing::Direct, nullptr, 0.0)[0].words),
            (std::vector<std::string>{"a", "b"}));
}

TEST(CollectSegments, WordsAreClampedInsideTheirSegment) {
  // The second word's start is raised to the first word's start, not its end.
  auto s = seg(100, 300, {tok(" one", 100, 200), tok(" two", 150, 320)});
  auto out = collect_segments({s}, true, kEot, Timing::Direct, nullptr, 0.0);
  ASSERT_EQ(out[0].words.size(), 2u);
  EXPECT_DOUBLE_EQ(out[0].words[1].start, 1.5);
  EXPECT_DOUBLE_EQ(out[0].words[1].end, 3.0);  // cut at the segment end
  // Here the second word starts at 1.1 s, before the first at 1.2 s, and is moved up so that
  // starts never run backwards.
  auto s2 = seg(100, 300, {tok(" one", 120, 200), tok(" two", 110, 300)});
  EXPECT_DOUBLE_EQ(collect_segments({s2}, true, kEot, Timing::Direct, nullptr, 0.0)[0].words[1].start, 1.2);
}

TEST(CollectSegments, TrustTestAndEvenSpacing) {
  // Segment 2.0-5.0: a first word at 2.4 s is too far, at 2.3 s it is kept.
  auto far = seg(200, 500, {tok(" a", 240, 300), tok(" b", 300, 500)}, " a b");
  auto near = seg(200, 500, {tok(" a", 230, 300), tok(" b", 300, 500)}, " a b");
  // A first word 0.4 s after the segment start makes all the token times distrusted, and the words
  // are spread evenly instead: two words over 3 s get 1.5 s each, the first from 2.0 to 3.5.
  auto f = collect_segments({far}, true, kEot, Timing::Direct, nullptr, 0.0);
  EXPECT_DOUBLE_EQ(f[0].words[0].start, 2.0);
  EXPECT_DOUBLE_EQ(f[0].words[0].end, 3.5);
  EXPECT_DOUBLE_EQ(f[0].words[0].confidence, 0.9);
  auto n = collect_segments({near}, true, kEot, Timing::Direct, nullptr, 0.0);
  EXPECT_DOUBLE_EQ(n[0].words[0].start, 2.3);

  // Even mode spaces whisper.cpp's text: three words over 1.5 s.
  auto e = collect_segments({seg(100, 250, {tok(" x", 0, 1)}, " red  green\tblue ")}, true, kEot, Timing::Even, nullptr,
                            0.0);
  ASSERT_EQ(e[0].words.size(), 3u);
  for (int k = 0; k < 3; k++) {
    EXPECT_DOUBLE_EQ(e[0].words[k].start, 1.0 + 0.5 * k);
    EXPECT_DOUBLE_EQ(e[0].words[k].end, 1.5 + 0.5 * k);
    EXPECT_DOUBLE_EQ(e[0].words[k].confidence, 0.9);
  }
  // No readable text and no words: the segment is dropped.
  EXPECT_TRUE(collect_segments({seg(0, 100, {}, std::nullopt)}, true, kEot, Timing::Even, nullptr, 0.0).empty());
}

TEST(CollectSegments, StartAfterEndStartsAtItsEnd) {
  // The start is pulled back to the end at 3.0 s, and the offset of 1.0 then gives 4.0. No time is
  // left to share out, so each word has zero length.
  auto s = seg(500, 300, {tok(" late", 500, 520)}, " late words");
  auto out = collect_segments({s}, true, kEot, Timing::Direct, nullptr, 1.0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_DOUBLE_EQ(out[0].start, 4.0);
  EXPECT_DOUBLE_EQ(out[0].end, 4.0);
  for (auto& w : out[0].words) {
    EXPECT_DOUBLE_EQ(w.start, 4.0);
    EXPECT_DOUBLE_EQ(w.end, 4.0);
  }
}

TEST(CollectSegments, MappedTimesAndOffset) {
  // Token times go through the map; segment times do not.
  morvela::vad::TimeMap map;
  // Each anchor pairs a token time with a time in the full recording, and times between anchors
  // are interpolated: 50 lies halfway and becomes 650, or 6.5 s. The segment's own 600 to 700 is
  // already in recording time.
  map.anchors = {{0, 600}, {100, 700}};
  auto s = seg(600, 700, {tok(" a", 0, 50), tok(" b", 50, 100)});
  auto out = collect_segments({s}, true, kEot, Timing::Mapped, &map, 0.0);
  EXPECT_DOUBLE_EQ(out[0].words[0].start, 6.0);
  EXPECT_DOUBLE_EQ(out[0].words[1].start, 6.5);
  EXPECT_DOUBLE_EQ(out[0].words[1].end, 7.0);
  // A gap pass adds its offset to every time.
  auto g = collect_segments({seg(0, 100, {tok(" a", 0, 100)})}, true, kEot, Timing::Direct, nullptr, 10.0);
  EXPECT_DOUBLE_EQ(g[0].start, 10.0);
  EXPECT_DOUBLE_EQ(g[0].words[0].end, 11.0);
}

TEST(CollapseRepeatedNgrams, Table) {
  struct Case {
    std::vector<std::string> in, out;
  } cases[] = {
      {{"the", "the", "the", "the"}, {"the"}},
      {{"the", "the", "the"}, {"the", "the", "the"}},
      {{"a", "b", "a", "b", "a", "b", "a", "b"}, {"a", "b"}},
      {{"no", "no", "no", "no", "no", "yes"}, {"no", "yes"}},
      {{"x", "a", "b", "c", "a", "b", "c", "a", "b", "c", "a", "b", "c"}, {"x", "a", "b", "c"}},
      {{"No", "no", "no", "no"}, {"No", "no", "no", "no"}},  // exact comparison
  };
  // Four repeats in a row shrink to one, while three are kept. The repeated unit may be one, two
  // or three words long, and the run may begin after other words, as with "x".
  for (const auto& c : cases) EXPECT_EQ(texts(collapse_repeated_ngrams(words_of(c.in))), c.out);
  // Kept words keep their times.
  auto kept = collapse_repeated_ngrams(words_of({"z", "z", "z", "z", "end"}));
  EXPECT_DOUBLE_EQ(kept[1].start, 4.0);
}

TEST(HallucinationFilter, OnlyWithoutVoiceDetection) {
  struct Case {
    std::string text;
    bool dropped;
  } cases[] = {
      {"Thanks for watching", true},
      {"Thanks for watching!", false},
      {"I", true},
      {"yes no yes no yes no", true},
      {"Untertitel", true},
      {"SOUS-TITRES", true},
      {"字幕", true},
      {"a b c a b c a b c", true},
      {"a b c a b c", false},
      {"one two three four five six", false},
      {"so so so so so", false},
      {"Hello there", false},
  };
  // A stock phrase must match as a whole, so one added exclamation mark saves it. Repetition goes
  // by how few different words there are: 2 of 6 and 3 of 9 are dropped, 3 of 6 is kept, and five
  // times "so" is too short to be judged.
  for (const auto& c : cases) {
    std::vector<std::string> pieces;
    std::string t;
    // No tokens are needed, since even timing takes its words from the text.
    auto s = seg(0, 100, {}, c.text);
    auto off = collect_segments({s}, false, kEot, Timing::Even, nullptr, 0.0);
    auto on = collect_segments({s}, true, kEot, Timing::Even, nullptr, 0.0);
    EXPECT_EQ(off.empty(), c.dropped) << c.text;
    EXPECT_EQ(on.size(), 1u) << c.text;
  }
}

TEST(RepetitionRuns, MergeThreeOrMore) {
  auto mk = [](std::string text, double s, double e) { return TranscribedSegment{text, {{text, s, e, 0.9}}, s, e}; };
  // Case and punctuation are ignored when neighbours are compared. The merged segment keeps the
  // first one's text and words and takes the last one's end, so it covers 0 to 3 s with a single
  // word.
  auto out = collapse_repetition_runs({mk("Okay.", 0, 1), mk("okay", 1, 2), mk("OKAY!", 2, 3), mk("next", 3, 4)});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].text, "Okay.");
  EXPECT_DOUBLE_EQ(out[0].start, 0);
  EXPECT_DOUBLE_EQ(out[0].end, 3);
  EXPECT_EQ(out[0].words.size(), 1u);
  // Only two in a row match here, so all three segments stay.
  EXPECT_EQ(collapse_repetition_runs({mk("a", 0, 1), mk("A.", 1, 2), mk("b", 2, 3)}).size(), 3u);
  EXPECT_EQ(collapse_repetition_runs({mk("a", 0, 1), mk("a", 1, 2)}).size(), 2u);
  EXPECT_EQ(normalize_for_run("  Hello,   World!! "), "hello world");
  // Accented letters are lowered as well, which needs more than an ASCII conversion.
  EXPECT_EQ(normalize_for_run("ÉTÉ"), "été");
}

TEST(SegmentWords, BracketedTagsYieldNoWords) {
  std::vector<TranscribedSegment> segs = {
      {"[Music]", {{"[Music]", 0, 1, 0.5}}, 0, 1},
      {"(laughs) ok", {{"(laughs)", 1, 2, 0.5}, {"ok", 2, 3, 0.7}}, 1, 3},
  };
  // Only the square-bracketed tag is left out; the one in round brackets stays a word, with its
  // time and confidence.
  auto words = segment_words(segs);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].text, "(laughs)");
  EXPECT_DOUBLE_EQ(words[1].confidence, 0.7);
}
