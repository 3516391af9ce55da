#pragma once
// Whisper segments and tokens → timed words, and the clean-up of repeated and
// stock text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "speech/vad.h"
#include "speech/word.h"

struct whisper_context;
struct whisper_state;

namespace morvela::whisper {

// A word of a segment is the transcript's own record: it goes out as it is.
using TimedWord = ::morvela::Word;

struct TranscribedSegment {
  std::string text;
  std::vector<TimedWord> words;
  double start = 0;
  double end = 0;
};

// What a pass reports, read out of whisper.cpp (times in centiseconds; a text
// that cannot be read is nullopt).
struct RawToken {
  int id = 0;
  float p = 0;
  int64_t t0 = 0;
  int64_t t1 = 0;
  std::optional<std::string> text;
};
struct RawSegment {
  int64_t t0 = 0;
  int64_t t1 = 0;
  std::optional<std::string> text;
  std::vector<RawToken> tokens;
};

// Results of a pass run on a state of its own (gap passes).
std::vector<RawSegment> read_state(whisper_context* ctx, whisper_state* state);
// Results of a pass run with whisper_full on the context's own state.
std::vector<RawSegment> read_context(whisper_context* ctx);

enum class Timing { Direct, Mapped, Even };

std::vector<TranscribedSegment> collect_segments(const std::vector<RawSegment>& segments, bool vad_on, int eot,
                                                 Timing timing, const vad::TimeMap* map, double offset);
std::vector<TranscribedSegment> collapse_repetition_runs(std::vector<TranscribedSegment> segments);
std::string normalize_for_run(const std::string& text);
std::vector<TimedWord> collapse_repeated_ngrams(std::vector<TimedWord> words);
std::vector<TimedWord> evenly_timed_words(const std::vector<std::string>& pieces, double start, double step);
// The stock-text test applied when voice detection was off.
bool is_hallucination(const std::string& text);

// Unicode helpers.
std::string unicode_lower(const std::string& text);

}  // namespace morvela::whisper
