#pragma once
// One timed word of a transcript: what every transcription produces and every
// caption language service takes and gives back.
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace morvela {

struct Word {
  std::string text;
  double start = 0;
  double end = 0;
  double confidence = 0;
};

// {"text":…,"start":…,"end":…,"confidence":…} in this order; a non-finite
// float becomes null.
ojson to_json(const Word& w);
ojson words_to_json(const std::vector<Word>& words);

// Reads a word from its object form (all four keys required, others skipped)
// or its array form (exactly four elements). Integers are taken as floats.
// The error is the reader's ("missing field `end`", "invalid type: null,
// expected struct Word", "invalid length 3, expected struct Word with 4 elements").
Result<Word> word_from_json(const json& v);
// A JSON array of words; the first bad element fails the whole list.
Result<std::vector<Word>> words_from_json(const json& v);

// Reads words from JSON text, refusing an object that names a key twice
// ("duplicate field `start`"), which a parsed value can no longer show.
Result<Word> word_from_text(const std::string& text);
Result<std::vector<Word>> words_from_text(const std::string& text);

}  // namespace morvela
