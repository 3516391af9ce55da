#pragma once
// Translation of a transcript, sentence by sentence in chunks of ten, and
// the even spreading of each translated sentence over its source's span.
#include <functional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "language/chat.h"
#include "language/segment.h"
#include "speech/word.h"

namespace morvela::language {

inline constexpr size_t kSentencesPerChunk = 10;
inline constexpr double kTranslatedConfidence = 0.85;

struct TranslationResult {
  std::vector<Word> words;
  std::vector<Word> sentences;
};
ojson to_json(const TranslationResult& r);

std::string translator_instruction(const std::string& source, const std::string& target);
std::string translation_prompt(const std::vector<SentenceSpan>& chunk, const std::string& source,
                               const std::string& target);
// One translation per non-blank answer line, in answer order; a line
// numbered "N. " loses its number.
std::vector<std::string> read_translation_lines(const std::string& answer);

Result<std::vector<std::string>> translate_sentence_chunk(const std::vector<SentenceSpan>& chunk, const LlmConfig& llm,
                                                          const std::string& source, const std::string& target);
std::vector<Word> distribute_timing(const std::string& text, double start, double end);

using Progress = std::function<void(size_t current, size_t total)>;
Result<TranslationResult> translate_words(const std::vector<Word>& words, const LlmConfig& llm,
                                          const std::string& source_code, const std::string& target_code,
                                          const Progress& progress);

}  // namespace morvela::language
