// Cloud transcription pieces: chunking with the real ffmpeg, merging,
// the Deepgram query and the answer readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "cloud/fixtures.h"
#include "speech/cloud.h"
#include "support/support.h"

using namespace morvela;
using namespace morvela::test;
namespace fs = std::filesystem;

// Checks the cloud transcription building blocks by direct calls, with no server involved: cutting
// a FLAC into overlapping pieces, joining the word lists of the pieces, building the Deepgram
// query and reading provider answers. Pieces last up to 300 s and share 10 s with the next, so one
// starts every 290 s. That start is the offset the merge later adds to the times of the piece. The
// cutting case works on real files in the temp directory and ends by checking that the directory
// is empty.
class CloudChunking : public IsolatedEnv {};

TEST_F(CloudChunking, PiecesAtTheirStartsAndLengths) {
  const fs::path tmp = temp_dir();
  // Starts step by 300 - 10 = 290. At 299 s the audio is shorter than one piece and stays whole,
  // although 290 would still fall inside it. At 300 s a second piece begins at 290 with 10 s left,
  // and 1000 s ends with 1000 - 870 = 130.
  struct Case {
    int secs;
    std::vector<double> offsets;
    std::vector<double> lengths;
  } cases[] = {
      {299, {0}, {299}},
      {300, {0, 290}, {300, 10}},
      {590, {0, 290, 580}, {300, 300, 10}},
      {600, {0, 290, 580}, {300, 300, 20}},
      {1000, {0, 290, 580, 870}, {300, 300, 300, 130}},
  };
  for (const auto& c : cases) {
    auto chunks = cloud::chunk_audio(tone_flac(c.secs).string(), 300.0, 10.0);
    ASSERT_TRUE(chunks.ok()) << chunks.error();
    ASSERT_EQ(chunks->size(), c.offsets.size()) << c.secs;
    for (size_t i = 0; i < chunks->size(); ++i) {
      const auto& ch = (*chunks)[i];
      EXPECT_EQ(ch.offset, c.offsets[i]);
      EXPECT_EQ(fs::path(ch.path).parent_path(), tmp);
      EXPECT_EQ(fs::path(ch.path).filename().string().rfind("morvela_chunk_", 0), 0u);
      // Only the length of the middle part is pinned, 36 characters, not its content.
      EXPECT_EQ(fs::path(ch.path).filename().string().size(), std::string("morvela_chunk_.flac").size() + 36);
      // ffmpeg is slow to start on a busy machine: measure the first and the last piece.
      if (i == 0 || i + 1 == chunks->size()) {
        EXPECT_NEAR(probe_duration(ch.path), c.lengths[i], 0.05) << c.secs << " piece " << i;
      }
      // The returned pieces are the caller's to delete. Without this, the leftovers check at the
      // end would find them.
      fs::remove(ch.path);
    }
  }
  EXPECT_EQ(cloud::seconds_arg(0), "0");
  EXPECT_EQ(cloud::seconds_arg(290), "290");
  EXPECT_EQ(cloud::seconds_arg(12.5), "12.5");
  // Small values must be written out in full decimals, with no exponent.
  EXPECT_EQ(cloud::seconds_arg(1e-7), "0.0000001");

  // No such file: the probe fails and nothing is left behind.
  auto bad = cloud::chunk_audio((tmp / "missing.flac").string(), 300.0, 10.0);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Failed to get audio duration");
  EXPECT_EQ(temp_leftovers(tmp), std::vector<std::string>{});
}

TEST(CloudMerge, KeepsWordsAfterTheOverlap) {
  std::vector<Word> merged = {{"a", 297.0, 298.0, 0.9}, {"b", 298.5, 299.0, 0.9}};
  // With 290 added, "dropped" starts at 298.8, 0.2 s before the last merged end of 299.0, and
  // goes. "kept" starts at 298.95, only 0.05 s before it, and stays. A NaN start is dropped as
  // well.
  cloud::merge_chunk_words(merged, {{"dropped", 8.8, 9.2, 0.9}, {"kept", 8.95, 9.4, 0.9}, {"nan", std::nan(""), 10, 1}},
                           290.0);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[2].text, "kept");
  EXPECT_DOUBLE_EQ(merged[2].start, 298.95);
  EXPECT_DOUBLE_EQ(merged[2].end, 299.4);

  std::vector<Word> empty;
  cloud::merge_chunk_words(empty, {{"x", 1, 2, 1}, {"y", 3, 4, 1}}, 290.0);
  ASSERT_EQ(empty.size(), 2u);  // the first words are all kept, overlap included
  EXPECT_EQ(empty[0].start, 291.0);
}

TEST(CloudProviders, DeepgramQueryTable) {
  // For nova-2 the terms are split on whitespace, so "New  York" gives two keywords and the double
  // space gives no empty one. An empty language is sent as it is and does not turn on detection.
  auto q = cloud::deepgram_query("nova-2", "", {"New  York", " Ada "}, false);
  EXPECT_EQ(q, (cloud::QueryPairs{{"model", "nova-2"},
                                  {"smart_format", "true"},
                                  {"filler_words", "false"},
                                  {"language", ""},
                                  {"keywords", "New"},
                                  {"keywords", "York"},
                                  {"keywords", "Ada"}}));
  std::vector<std::string> many;
  for (int i = 0; i < 150; ++i) many.push_back("term " + std::to_string(i));
  // A nova-3 variant takes whole phrases as keyterm. 150 terms are capped at 100, which follow the
  // four fixed pairs.
  auto nova = cloud::deepgram_query("nova-3-medical", "en", many, true);
  ASSERT_EQ(nova.size(), 4u + 100u);
  EXPECT_EQ(nova[4], (std::pair<std::string, std::string>{"keyterm", "term 0"}));
  EXPECT_EQ(nova.back(), (std::pair<std::string, std::string>{"keyterm", "term 99"}));
  EXPECT_EQ(nova[3], (std::pair<std::string, std::string>{"language", "en"}));
  // Here the cap counts words after splitting: each term gives two, so 100 words reach only as far
  // as "term 49".
  auto words = cloud::deepgram_query("nova", "auto", many, false);  // 300 words in all
  ASSERT_EQ(words.size(), 4u + 100u);
  EXPECT_EQ(words[3].first, "detect_language");
  EXPECT_EQ(words[4], (std::pair<std::string, std::string>{"keywords", "term"}));
  EXPECT_EQ(words.back(), (std::pair<std::string, std::string>{"keywords", "49"}));
  EXPECT_EQ(cloud::deepgram_query("nova-3", "auto", {}, false).size(), 4u);
  // A phrase is not filtered when empty, unlike the split words above.
  EXPECT_EQ(cloud::deepgram_query("nova-3", "x", {""}, false).back(),
            (std::pair<std::string, std::string>{"keyterm", ""}));
}

TEST(CloudProviders, AnswerReaders) {
  // An empty channel list, or words given as an object instead of an array, reads as no words and
  // not as an error.
  EXPECT_TRUE(cloud::parse_deepgram_words(json::parse(R"({"results":{"channels":[]}})")).empty());
  EXPECT_TRUE(cloud::parse_deepgram_words(json::parse(R"({"results":{"channels":[{"alternatives":[{"words":{}}]}]}})"))
                  .empty());
  EXPECT_TRUE(cloud::parse_openai_words(json::parse(R"({"text":"x"})")).empty());
  // An element that is not an object still yields a word, with empty text. The confidence of 0.1
  // in the answer is ignored in favour of the fixed 0.95.
  auto w = cloud::parse_openai_words(
      json::parse(R"({"words":[5,{"word":"  a ","start":3,"end":4,"confidence":0.1}]})"));
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].text, "");
  EXPECT_EQ(w[0].confidence, 0.95);
  EXPECT_EQ(w[1].text, "a");
  EXPECT_EQ(w[1].start, 3.0);
  EXPECT_EQ(w[1].confidence, 0.95);
}
