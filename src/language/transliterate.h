#pragma once
// Romanization of a transcript's words, word for word, in chunks of 60 with
// one retry in two halves when a reply leaves out too many words.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "language/chat.h"
#include "speech/word.h"

namespace morvela::language {

inline constexpr size_t kWordsPerChunk = 60;

struct ChunkOutcome {
  std::vector<Word> words;
  uint32_t missing = 0;
};

struct TransliterationResult {
  std::vector<Word> words;
  uint32_t converted = 0;
  uint32_t total = 0;
};
ojson to_json(const TransliterationResult& r);

std::string romanization_style(const std::string& code);
std::string transliteration_prompt(const std::vector<Word>& slice, const std::string& style);
// Position (from 0) to the reply's text for it; unusable lines are skipped.
std::map<size_t, std::string> parse_numbered_lines(const std::string& reply, size_t count);

Result<ChunkOutcome> transliterate_chunk(const std::vector<Word>& slice, const LlmConfig& llm,
                                         const std::string& style);

using Progress = std::function<void(size_t current, size_t total)>;
Result<TransliterationResult> transliterate_words(const std::vector<Word>& words, const LlmConfig& llm,
                                                  const std::string& language, const Progress& progress);

}  // namespace morvela::language
