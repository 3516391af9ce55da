#pragma once
// One timed word of a transcript: what every transcription produces and every
// caption language service takes and gives back.
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "ipc/request.h"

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
// A parsed value keeps only the last of two equal keys, so `repeated` names
// the keys its text gave twice: one of the word's own four is refused
// ("duplicate field `start`"); any other key is skipped each time it comes,
// and so is whatever its value holds, repeats included.
Result<Word> word_from_json(const json& v, const RepeatedKeys& repeated = {});
// A JSON array of words; the first bad element fails the whole list.
Result<std::vector<Word>> words_from_json(const json& v, const RepeatedKeys& repeated = {});

// The same from JSON text.
Result<Word> word_from_text(const std::string& text);
Result<std::vector<Word>> words_from_text(const std::string& text);

}  // namespace morvela
