// Decoding parameters, thread counts and gap recovery's pure steps.
#include <gtest/gtest.h>

#include <cmath>

#include "speech/whisper_run.h"

using namespace morvela;
using namespace morvela::whisper;

// Checks pure functions with hand-made values, so no model is loaded and no audio is decoded. The
// first tests cover the settings handed to whisper.cpp and the thread count. The rest follow gap
// recovery: find_gaps lists stretches without segments, speech_in_gap measures the detected speech
// in one, clip_to_gap trims segments to the gap's end, and merge_segments puts them among those of
// the main pass.
TEST(DecodeParams, LanguageAndFixedFields) {
  // The returned parameters hold raw char pointers, so these strings are named variables that
  // outlive them. Exactly "auto" or an empty string becomes null, which makes whisper.cpp detect
  // the language; "Auto" is passed on unchanged.
  std::string auto_lang = "auto", empty, upper = "Auto", de = "de";
  EXPECT_EQ(decode_params(auto_lang, false, std::nullopt, 3).language, nullptr);
  EXPECT_EQ(decode_params(empty, false, std::nullopt, 3).language, nullptr);
  EXPECT_STREQ(decode_params(upper, false, std::nullopt, 3).language, "Auto");
  auto p = decode_params(de, true, std::nullopt, 0);
  EXPECT_STREQ(p.language, "de");
  EXPECT_TRUE(p.translate);
  EXPECT_EQ(p.n_threads, 1);
  EXPECT_EQ(p.strategy, WHISPER_SAMPLING_BEAM_SEARCH);
  EXPECT_EQ(p.beam_search.beam_size, 5);
  EXPECT_TRUE(p.token_timestamps);
  EXPECT_TRUE(p.no_context);
  EXPECT_TRUE(p.suppress_nst);
  EXPECT_FALSE(p.vad);
  EXPECT_FLOAT_EQ(p.no_speech_thold, 0.6f);
  EXPECT_FLOAT_EQ(p.entropy_thold, 2.4f);
}

TEST(DecodeParams, PromptContext) {
  struct Case {
    std::string prompt;
    int ctx;
    bool passed;
  } cases[] = {
      {"   ", 0, false},
      {"", 0, false},
      {" Morva ", 64, true},
      {std::string(170, 'a'), 64, true},
      {std::string(300, 'a'), 108, true},
      {std::string(648, 'a'), 224, true},
      {std::string(1000, 'a'), 224, true},
  };
  // The sizes fit a third of the characters, rounded down, plus 8, held between 64 and 224: 170
  // gives 56 + 8 = 64, 300 gives 108, 648 gives 224, and 1000 is cut to 224. A blank prompt gets
  // no context, and other prompts keep their outer spaces.
  for (const auto& c : cases) {
    std::optional<std::string> prompt = c.prompt;
    std::string lang = "en";
    auto p = decode_params(lang, false, prompt, 2);
    EXPECT_EQ(p.n_max_text_ctx, c.ctx) << c.prompt.size();
    if (c.passed) EXPECT_EQ(std::string(p.initial_prompt), c.prompt);
    else EXPECT_STREQ(p.initial_prompt, "");
  }
  // Characters, not bytes: 300 two-byte letters count 300.
  std::string wide;
  for (int i = 0; i < 300; i++) wide += "\xc3\xa9";
  EXPECT_EQ(prompt_context_size(wide), 108);
  std::string lang = "en";
  EXPECT_EQ(decode_params(lang, false, std::nullopt, 2).n_max_text_ctx, 0);
}

TEST(ThreadCount, Table) {
  // An unknown count, null or 0, gives 4. Otherwise two processors are left free but at least one
  // thread remains: 8 gives 6, 3 gives 1.
  EXPECT_EQ(thread_count(std::nullopt), 4);
  EXPECT_EQ(thread_count(0u), 4);
  EXPECT_EQ(thread_count(1u), 1);
  EXPECT_EQ(thread_count(2u), 1);
  EXPECT_EQ(thread_count(3u), 1);
  EXPECT_EQ(thread_count(4u), 2);
  EXPECT_EQ(thread_count(8u), 6);
}

namespace {
TranscribedSegment seg(double s, double e) { return TranscribedSegment{"w", {{"w", s, e, 0.9}}, s, e}; }
using Gaps = std::vector<std::pair<double, double>>;
}  // namespace

TEST(GapRecovery, FindGaps) {
  EXPECT_EQ(find_gaps({seg(10, 20)}, 60), (Gaps{{0, 10}, {20, 60}}));
  // Five seconds is the shortest gap that counts: 12 to 17 is one, 12 to 16.9 is not.
  EXPECT_EQ(find_gaps({seg(0, 12), seg(17, 20)}, 20), (Gaps{{12, 17}}));
  EXPECT_EQ(find_gaps({seg(0, 12), seg(16.9, 20)}, 20), Gaps{});
  // A segment ending after the next one's start moves the cursor to its end.
  EXPECT_EQ(find_gaps({seg(0, 30), seg(10, 20), seg(36, 40)}, 40), (Gaps{{30, 36}}));
  // An end that is not a number leaves the cursor where it was.
  EXPECT_EQ(find_gaps({seg(0, NAN), seg(6, 7)}, 7), (Gaps{{0, 6}}));
  // All silence: one gap over the whole track when it is long enough.
  EXPECT_EQ(find_gaps({}, 8), (Gaps{{0, 8}}));
  EXPECT_EQ(find_gaps({}, 4.9), Gaps{});
}

TEST(GapRecovery, SpeechInGap) {
  using morvela::vad::SpeechRange;
  // Ranges are in samples at 16 kHz, gaps in seconds: the second range runs from 10.625 s to
  // 12.615 s. Only the overlap counts, so the gap from 0.5 to 13 gets 0.5 s of the first range and
  // all 1.99 s of the second.
  std::vector<SpeechRange> ranges = {{0, 16000}, {170000, 170000 + 31840}, {400000, 500000}};
  EXPECT_DOUBLE_EQ(speech_in_gap({0, 10}, ranges), 1.0);
  EXPECT_DOUBLE_EQ(speech_in_gap({0.5, 13}, ranges), 0.5 + 31840.0 / 16000);
  EXPECT_LT(speech_in_gap({10, 20}, ranges), 2.0);  // 1.99 s: not decoded again
  EXPECT_DOUBLE_EQ(speech_in_gap({20, 40}, ranges), 100000.0 / 16000);
  EXPECT_DOUBLE_EQ(speech_in_gap({-5, NAN}, ranges), 0.0);
}

TEST(GapRecovery, ClipAndMerge) {
  auto clipped = clip_to_gap({seg(10, 12), seg(14, 18), seg(15, 16)}, 15);
  ASSERT_EQ(clipped.size(), 2u);  // the one starting at the gap end is dropped
  EXPECT_DOUBLE_EQ(clipped[1].end, 15);
  EXPECT_DOUBLE_EQ(clipped[1].words[0].end, 15);
  EXPECT_DOUBLE_EQ(clipped[1].words[0].start, 14);

  auto main = std::vector<TranscribedSegment>{seg(0, 5), seg(20, 25)};
  auto a = seg(20, 22);
  a.text = "gap";
  // The gap segments come unsorted, 20 before 8, and the result is ordered by start.
  auto merged = merge_segments(main, {a, seg(8, 12)});
  ASSERT_EQ(merged.size(), 4u);
  EXPECT_DOUBLE_EQ(merged[1].start, 8);
  EXPECT_EQ(merged[2].text, "w");  // same start: the main pass's segment first
  EXPECT_EQ(merged[3].text, "gap");
}
