// The time map from condensed to original time, and detector segments to
// sample ranges.
#include <gtest/gtest.h>

#include <cmath>

#include "speech/vad.h"

using namespace morvela::vad;

TEST(TimeMap, TwoSegmentsGiveTheWorkedAnchors) {
  TimeMap map = build_time_map({{100, 300}, {500, 600}}, 16000 * 10);
  std::vector<std::pair<int64_t, int64_t>> want = {{0, 100},   {20, 119},  {40, 138},  {60, 157},  {80, 176},
                                                   {100, 195}, {120, 214}, {140, 233}, {160, 252}, {180, 271},
                                                   {210, 300}, {220, 500}, {320, 600}};
  EXPECT_EQ(map.anchors, want);

  struct Case {
    int64_t condensed, original;
  } cases[] = {{-5, 100}, {0, 100}, {10, 109}, {25, 123}, {210, 300}, {215, 400}, {320, 600}, {100000, 600}};
  for (const auto& c : cases) EXPECT_EQ(map.to_original(c.condensed), c.original) << c.condensed;
}

TEST(TimeMap, EdgeCases) {
  // No anchors: times pass unchanged.
  TimeMap empty;
  EXPECT_EQ(empty.to_original(1234), 1234);
  EXPECT_EQ(empty.to_original(-7), -7);
  // Zero samples: nothing to map, and no underflow of "last sample".
  EXPECT_TRUE(build_time_map({{100, 300}}, 0).anchors.empty());
  // A segment whose end lies before its start adds nothing.
  EXPECT_TRUE(build_time_map({{300, 100}}, 16000 * 10).anchors.empty());
  // A short last segment gets no interior anchors and no trailing silence.
  TimeMap one = build_time_map({{50, 150}}, 16000 * 5);
  std::vector<std::pair<int64_t, int64_t>> want = {{0, 50}, {100, 150}};
  EXPECT_EQ(one.anchors, want);
}

TEST(TimeMap, Conversions) {
  EXPECT_EQ(cs_to_samples(100), 16000);
  EXPECT_EQ(samples_to_cs(33600), 210);
  EXPECT_EQ(samples_to_cs(79), 0);
  EXPECT_EQ(samples_to_cs(80), 1);  // half a centisecond rounds up
  EXPECT_EQ(cs_to_samples(INT64_MAX), INT64_MAX);
}

TEST(SpeechRanges, RoundingAndCutting) {
  struct Case {
    float t0, t1;
    uint64_t n;
    std::vector<SpeechRange> want;
  } cases[] = {
      {12.34f, 100.0f, 100000, {{1974, 16000}}},
      {0.015625f, 1.0f, 100000, {{3, 160}}},
      {-3.0f, 1.0f, 100000, {{0, 160}}},
      {NAN, 1.0f, 100000, {{0, 160}}},
      {10.0f, 200.0f, 5000, {{1600, 5000}}},  // cut at the sample count
      {50.0f, 200.0f, 5000, {}},              // start not below the cut end
  };
  for (const auto& c : cases) EXPECT_EQ(ranges_from_segments({{c.t0, c.t1}}, c.n), c.want) << c.t0;
}

TEST(SpeechRanges, NoSamplesNeverTouchesTheModel) {
  auto r = speech_ranges("/nonexistent/model.bin", {}, 1e30f);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->empty());
}

TEST(SpeechRanges, UnreadableModelFails) {
  std::vector<float> s(16000, 0.1f);
  auto r = speech_ranges("/nonexistent/model.bin", s, 1e30f);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Failed to load VAD model: ", 0), 0u) << r.error();
  auto m = whisper_time_map("/nonexistent/model.bin", s);
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().rfind("Failed to load VAD model: ", 0), 0u);
  auto bad = speech_ranges(std::string("/tmp/\xff.bin"), s, 1e30f);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "VAD model path contains invalid UTF-8");
}
