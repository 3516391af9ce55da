/*
 * Translates timed words sentence by sentence and spreads each translation back over its
 * sentence's time. translate_words segments the words, then sends the sentences in chunks, one
 * model request each and in order. Answers are paired with sentences by line position, so every
 * sentence gets some text, its own source text if need be. Each translation then feeds two lists,
 * one of single words and one of whole sentences.
 */
#include "language/translate.h"

#include <algorithm>

#include "common/unicode.h"
#include "language/names.h"

namespace morvela::language {

ojson to_json(const TranslationResult& r) {
  ojson o = ojson::object();
  o["words"] = words_to_json(r.words);
  o["sentences"] = words_to_json(r.sentences);
  return o;
}

std::string translator_instruction(const std::string& source, const std::string& target) {
  return "You are a professional translator. Translate from " + source + " to " + target + " accurately and naturally.";
}

std::string translation_prompt(const std::vector<SentenceSpan>& chunk, const std::string& source,
                               const std::string& target) {
  std::string numbered;
  // Numbering restarts at 1 in each chunk; read_translation_lines takes the numbers off again.
  for (size_t i = 0; i < chunk.size(); ++i) {
    if (i) numbered += '\n';
    numbered += std::to_string(i + 1) + ". " + chunk[i].text;
  }
  return "Translate the following " + source + " sentences to " + target +
         ".\n"
         "Rules:\n"
         "- Translate each sentence as a COMPLETE thought, preserving the full meaning\n"
         "- Consider context across sentences for consistent terminology and pronouns\n"
         "- Output ONLY the translated sentences, one per line, numbered to match input\n"
         "- Format: \"1. translated text\"\n"
         "- Do NOT add explanations, notes, or extra text\n"
         "- Preserve proper nouns and names as-is\n"
         "- Keep the translation natural, fluent, and suitable for on-screen captions in " +
         target +
         "\n"
         "- Maintain the same tone and register as the original\n"
         "\n" +
         numbered;
}

std::vector<std::string> read_translation_lines(const std::string& answer) {
  std::vector<std::string> out;
  for (auto raw : text::split_lines(answer)) {
    std::string_view line = text::trim_white_space(raw);
    if (line.empty()) continue;
    // Only digits may stand before the first ". ", so "12. Hallo" becomes "Hallo" while "Dr.
    // Smith" stays whole. "3.5 million" has no dot followed by a space and is kept as well.
    size_t dot = line.find(". ");
    bool numbered = dot != std::string_view::npos &&
                    std::all_of(line.begin(), line.begin() + dot, [](char c) { return c >= '0' && c <= '9'; });
    if (numbered) out.emplace_back(text::trim_white_space(line.substr(dot + 2)));
    else out.emplace_back(line);
  }
  return out;
}

Result<std::vector<std::string>> translate_sentence_chunk(const std::vector<SentenceSpan>& chunk, const LlmConfig& llm,
                                                          const std::string& source, const std::string& target) {
  // Allows 200 tokens a sentence but at least 4000: up to 20 sentences get 4000, and 30 would get
  // 6000.
  uint32_t limit = static_cast<uint32_t>(std::max<size_t>(200 * chunk.size(), 4000));
  TRY(std::string answer, chat_completion(llm, translator_instruction(source, target),
                                          translation_prompt(chunk, source, target), 0.2, limit));
  std::vector<std::string> lines = read_translation_lines(answer);
  std::vector<std::string> out;
  out.reserve(chunk.size());
  // Gives exactly one entry per sentence, which translate_words relies on when it indexes by j.
  // Missing lines are filled with the source sentence and surplus lines are dropped.
  for (size_t i = 0; i < chunk.size(); ++i) out.push_back(i < lines.size() ? lines[i] : chunk[i].text);
  return out;
}

std::vector<Word> distribute_timing(const std::string& text, double start, double end) {
  auto pieces = text::split_ws(text);
  // Blank text still yields one entry, covering the full span.
  if (pieces.empty()) return {Word{text, start, end, kTranslatedConfidence}};
  std::vector<Word> out;
  // Each piece gets an equal share whatever its length: four pieces from 2.0 to 4.0 give a step of
  // 0.5, so the third runs from 3.0 to 3.5. Times are computed from the index, so rounding does
  // not build up.
  double step = (end - start) / static_cast<double>(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i)
    out.push_back(Word{pieces[i], start + static_cast<double>(i) * step, start + static_cast<double>(i + 1) * step,
                       kTranslatedConfidence});
  return out;
}

Result<TranslationResult> translate_words(const std::vector<Word>& words, const LlmConfig& llm,
                                          const std::string& source_code, const std::string& target_code,
                                          const Progress& progress) {
  TranslationResult result;
  if (words.empty()) return result;
  std::vector<SentenceSpan> sentences = segment_for_translation(words, llm);
  if (sentences.empty()) {
    result.words = words;
    return result;
  }
  const std::string source = get_language_name(source_code);
  const std::string target = get_language_name(target_code);
  // Rounds up so that a partly filled last chunk is counted too.
  const size_t total = (sentences.size() + kSentencesPerChunk - 1) / kSentencesPerChunk;
  for (size_t k = 0; k < total; ++k) {
    auto first = sentences.begin() + static_cast<ptrdiff_t>(k * kSentencesPerChunk);
    auto last = sentences.begin() + static_cast<ptrdiff_t>(std::min(sentences.size(), (k + 1) * kSentencesPerChunk));
    std::vector<SentenceSpan> chunk(first, last);
    // Reported before the request, so current equal to total means the last chunk is starting, not
    // finished. An empty callback is allowed.
    if (progress) progress(k + 1, total);
    // One failed chunk fails the whole call, and the translations gathered so far are dropped.
    TRY(std::vector<std::string> translations, translate_sentence_chunk(chunk, llm, source, target));
    for (size_t j = 0; j < chunk.size(); ++j) {
      for (auto& w : distribute_timing(translations[j], chunk[j].start, chunk[j].end))
        result.words.push_back(std::move(w));
      std::string trimmed(text::trim_white_space(translations[j]));
      // Blank text, possible where a source sentence stood in, is left out here although its timed
      // entry is still in the word list.
      if (!trimmed.empty())
        result.sentences.push_back(Word{trimmed, chunk[j].start, chunk[j].end, kTranslatedConfidence});
    }
  }
  return result;
}

}  // namespace morvela::language
