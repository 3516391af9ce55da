#pragma once
// Grouping a transcript's words into sentences: by the chat model when its
// layout reproduces the words in order, else by punctuation, pauses and length.
#include <optional>
#include <string>
#include <vector>

#include "language/chat.h"
#include "speech/word.h"

namespace morvela::language {

struct SentenceSpan {
  std::string text;
  double start = 0;
  double end = 0;
};

inline constexpr const char* kSegmentInstruction =
    "Format the transcript into natural, complete sentences. Output ONE SENTENCE PER LINE. Do NOT add, remove, or "
    "change any words. Do NOT include any intro/outro.";

// Checks a model's one-sentence-per-line answer against the words; no result
// when a word is changed, moved or left out.
std::optional<std::vector<SentenceSpan>> sentences_from_answer(const std::vector<Word>& words,
                                                               const std::string& answer);
// Asks the model; any failure gives no result.
std::optional<std::vector<SentenceSpan>> smart_segment_words(const std::vector<Word>& words, const LlmConfig& llm);
// Punctuation, pause and length rules; never fails.
std::vector<SentenceSpan> group_words_into_sentences(const std::vector<Word>& words);
// The model's sentences, or the heuristics after one line on standard output.
std::vector<SentenceSpan> segment_for_translation(const std::vector<Word>& words, const LlmConfig& llm);

}  // namespace morvela::language
