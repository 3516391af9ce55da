/*
 * Splits timed words into sentence spans in one of two ways. The model is asked to lay the
 * transcript out one sentence per line, and its answer is accepted only if it walks through the
 * words in order to the last one. If the request or that check fails, punctuation, pauses and
 * length decide instead. Either way a span's times come from its first and last word.
 */
#include "language/segment.h"

#include <cstdio>

#include "common/text.h"
#include "common/unicode.h"

namespace morvela::language {

namespace {

// The four ranges are the ASCII punctuation blocks around the digits and letters. Bytes of
// multi-byte UTF-8 characters are 128 or more and never match.
bool ascii_punct(unsigned char c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

std::string_view strip_punct(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && ascii_punct(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && ascii_punct(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool ends_with(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool ends_sentence(const std::string& t) {
  if (t.empty()) return false;
  char c = t.back();
  if (c == '.' || c == '!' || c == '?' || c == ';' || c == ':') return true;
  // These two marks take several bytes in UTF-8, so they are compared as suffixes and not as a
  // last char.
  return ends_with(t, "\u0964") || ends_with(t, "\u0965");
}

bool ends_clause(const std::string& t) { return (!t.empty() && t.back() == ',') || ends_with(t, "\u060C"); }

}  // namespace

std::optional<std::vector<SentenceSpan>> sentences_from_answer(const std::vector<Word>& words,
                                                               const std::string& answer) {
  std::vector<SentenceSpan> out;
  size_t cursor = 0;
  for (auto raw : text::split_lines(answer)) {
    std::string_view line = text::trim_white_space(raw);
    if (line.empty()) continue;
    size_t first = cursor;
    bool matched = false;
    for (const auto& token : text::split_ws(line)) {
      std::string_view t = strip_punct(token);
      // A token of bare punctuation, such as a dash the model added, uses up no word.
      if (t.empty()) continue;
      if (cursor >= words.size()) break;
      if (!equal_ignore_ascii_case(t, strip_punct(words[cursor].text))) return std::nullopt;
      ++cursor;
      matched = true;
    }
    // The text is the model's line with its own punctuation and case; only the times come from the
    // words.
    if (matched) out.push_back({std::string(line), words[first].start, words[cursor - 1].end});
  }
  // Words left over mean the answer dropped some or was cut off at the token limit.
  if (cursor < words.size()) return std::nullopt;
  return out;
}

std::optional<std::vector<SentenceSpan>> smart_segment_words(const std::vector<Word>& words, const LlmConfig& llm) {
  std::string transcript;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) transcript += ' ';
    transcript += words[i].text;
  }
  auto answer = chat_completion(llm, std::string(kSegmentInstruction), transcript, 0.0, 8000);
  if (!answer.ok()) return std::nullopt;
  return sentences_from_answer(words, *answer);
}

std::vector<SentenceSpan> group_words_into_sentences(const std::vector<Word>& words) {
  std::vector<SentenceSpan> out;
  std::string text;
  size_t n = 0;
  double start = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const Word& w = words[i];
    if (n == 0) {
      start = w.start;
      text = w.text;
    } else {
      text += ' ';
      text += w.text;
    }
    ++n;
    bool last = i + 1 == words.size();
    // Reading the next word is guarded by `last`; the final word always closes a sentence.
    double pause = last ? 0 : words[i + 1].start - w.end;  // NaN compares false: no pause
    // n includes the current word. A 0.8 second pause is ignored after word 5 but ends the
    // sentence after word 18, as a comma does there; word 25 ends it regardless.
    bool end = last || ends_sentence(w.text) || (!last && pause > 1.2) || n >= 25 ||
               (n >= 18 && (ends_clause(w.text) || (!last && pause > 0.6)));
    if (end) {
      out.push_back({text, start, w.end});
      n = 0;
      text.clear();
    }
  }
  return out;
}

std::vector<SentenceSpan> segment_for_translation(const std::vector<Word>& words, const LlmConfig& llm) {
  if (auto smart = smart_segment_words(words, llm)) return std::move(*smart);
  std::fputs("Smart segmentation failed, falling back to heuristics\n", stdout);
  std::fflush(stdout);
  return group_words_into_sentences(words);
}

}  // namespace morvela::language
