/*
 * Words go to a chat model as numbered lists, and the numbers in its reply put each romanized text
 * back on its word. transliterate_words cuts the transcript into chunks and hands each to
 * transliterate_chunk, which builds the prompt, asks the model and reads the reply through
 * parse_numbered_lines. A word the reply leaves out keeps its own text and is counted as missing,
 * so the result has the input's words in the same order and number. That count decides whether a
 * chunk is asked again in halves, and at the end it gives the number converted.
 */
#include "language/transliterate.h"

#include <algorithm>

#include "common/unicode.h"
#include "platform/http.h"

namespace morvela::language {

namespace {

// code is compared exactly with the language passed in, and style completes the prompt's sentence
// "Transliterate each numbered item from ...".
struct Style {
  const char* code;
  const char* style;
};

constexpr Style kStyles[] = {
    {"hi", "Hindi to Hinglish (Roman script)"},
    {"ur", "Urdu to Roman Urdu"},
    {"ar", "Arabic to Arabizi (Roman script)"},
    {"fa", "Persian to Finglish (Roman script)"},
    {"bn", "Bengali to Banglish (Roman script)"},
    {"ta", "Tamil to Tanglish (Roman script)"},
    {"te", "Telugu to Tenglish (Roman script)"},
    {"ml", "Malayalam to Manglish (Roman script)"},
    {"pa", "Punjabi to Punglish (Roman script)"},
    {"gu", "Gujarati to Roman script"},
    {"mr", "Marathi to Roman script"},
    {"kn", "Kannada to Roman script"},
    {"ne", "Nepali to Roman script"},
    {"si", "Sinhala to Roman script"},
    {"sd", "Sindhi to Roman script"},
    {"ps", "Pashto to Roman script"},
    {"zh", "Chinese to Pinyin"},
    {"ja", "Japanese to Romaji"},
    {"ko", "Korean to Romanized Korean"},
    {"th", "Thai to Roman script"},
    {"ru", "Russian Cyrillic to Latin transliteration"},
    {"el", "Greek to Greeklish"},
    {"he", "Hebrew to Roman script"},
};

// An optional "+" and one or more ASCII digits, nothing else. Values beyond
// any count saturate.
bool parse_item_number(std::string_view s, size_t& n) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    // Once n has ten digits the rest are still checked but no longer added, so a long run of
    // digits cannot overflow: "12345678901" gives 1234567890, far above any count.
    if (n < 1000000000) n = n * 10 + static_cast<size_t>(c - '0');
  }
  return true;
}

}  // namespace

ojson to_json(const TransliterationResult& r) {
  ojson o = ojson::object();
  o["words"] = words_to_json(r.words);
  o["converted"] = r.converted;
  o["total"] = r.total;
  return o;
}

// The match is exact: "hi" finds its own entry, while "hi-IN" gets the general wording below.
std::string romanization_style(const std::string& code) {
  for (const auto& s : kStyles)
    if (code == s.code) return s.style;
  return "the native script to Roman/Latin script";
}

std::string transliteration_prompt(const std::vector<Word>& slice, const std::string& style) {
  std::string list;
  for (size_t i = 0; i < slice.size(); ++i) {
    if (i) list += '\n';
    // Items are numbered from 1, and parse_numbered_lines takes the 1 off again to get the
    // position in the slice.
    list += std::to_string(i + 1) + ". " + slice[i].text;
  }
  return "Transliterate each numbered item from " + style +
         ".\n"
         "\n"
         "Rules:\n"
         "- Keep the pronunciation as close to the original as possible\n"
         "- Use common romanization conventions (e.g. \"kya\" for \u0915\u094D\u092F\u093E, \"hai\" for \u0939\u0948)\n"
         "- Transliterate, do NOT translate\n"
         "- Reply with the SAME numbering, one item per line, as \"N. word\"\n"
         "- Output every number from 1 to " +
         std::to_string(slice.size()) +
         " exactly once\n"
         "- No preamble, no commentary, no code fences\n"
         "\n"
         "Input:\n" +
         list +
         "\n"
         "\n"
         "Output:";
}

// With a count of 3, the reply "1. kya", "2) hai", "7. x" gives 0 to "kya" and 1 to "hai"; the 7
// is out of range and dropped.
std::map<size_t, std::string> parse_numbered_lines(const std::string& reply, size_t count) {
  std::map<size_t, std::string> out;
  for (auto raw : text::split_lines(reply)) {
    // A code fence is cut from the front of a line instead of dropping the line, so an item
    // written right behind it still counts. A fence alone leaves an empty line, which is skipped.
    std::string_view line = text::trim_white_space(raw);
    while (line.substr(0, 3) == "```") line.remove_prefix(3);
    line = text::trim_white_space(line);
    if (line.empty()) continue;
    // The first mark ends the number, so later ones stay in the item: "3. a.m." gives "a.m.". Text
    // before the mark that is not a number, as in a preamble, rules the line out.
    size_t mark = line.find_first_of(".)");
    if (mark == std::string_view::npos) continue;
    size_t n = 0;
    if (!parse_item_number(text::trim_white_space(line.substr(0, mark)), n)) continue;
    std::string_view item = text::trim_white_space(line.substr(mark + 1));
    if (n < 1 || n > count || item.empty()) continue;
    // When a number comes twice, the later line wins.
    out[n - 1] = std::string(item);
  }
  return out;
}

Result<ChunkOutcome> transliterate_chunk(const std::vector<Word>& slice, const LlmConfig& llm,
                                         const std::string& style) {
  // A full chunk of 60 words gives 40 * 60 = 2400, so the floor of 4000 applies; only a slice of
  // more than 100 words goes above it.
  uint32_t limit = static_cast<uint32_t>(std::max<size_t>(40 * slice.size(), 4000));
  auto reply = chat_completion(llm, std::nullopt, transliteration_prompt(slice, style), 0.1, limit);
  if (!reply.ok()) {
    // A stall is passed on with its text unchanged, so that http::is_stall can still recognise it
    // further up.
    if (http::is_stall(reply.error())) return Err(reply.error());
    return Err("Transliteration failed \u2014 " + reply.error());
  }
  const std::string name = provider_display_name(llm.provider);
  if (reply->empty()) return Err(name + " returned an empty transliteration");
  auto map = parse_numbered_lines(*reply, slice.size());
  // One usable line is enough to go on. With none the chunk is an error, not a success with every
  // word missing.
  if (map.empty())
    return Err(name + " returned no usable transliteration (reply began: " + text::first_chars(*reply, 80) + ")");
  ChunkOutcome outcome;
  outcome.words.reserve(slice.size());
  for (size_t i = 0; i < slice.size(); ++i) {
    // The copy keeps the word's other fields; only its text is replaced.
    Word w = slice[i];
    auto it = map.find(i);
    if (it != map.end()) w.text = it->second;
    else ++outcome.missing;
    outcome.words.push_back(std::move(w));
  }
  return outcome;
}

Result<TransliterationResult> transliterate_words(const std::vector<Word>& words, const LlmConfig& llm,
                                                  const std::string& language, const Progress& progress) {
  TransliterationResult result;
  if (words.empty()) return result;
  const std::string style = romanization_style(language);
  // Rounded up, so a last, shorter chunk counts too: 130 words give 189 / 60 = 3 chunks, of 60, 60
  // and 10.
  const size_t total = (words.size() + kWordsPerChunk - 1) / kWordsPerChunk;
  uint64_t missing_sum = 0;
  result.words.reserve(words.size());
  for (size_t k = 0; k < total; ++k) {
    auto first = words.begin() + static_cast<ptrdiff_t>(k * kWordsPerChunk);
    auto last = words.begin() + static_cast<ptrdiff_t>(std::min(words.size(), (k + 1) * kWordsPerChunk));
    std::vector<Word> chunk(first, last);
    // Called before the request, so the call with k + 1 equal to total means the last chunk is
    // starting, not that it is done.
    if (progress) progress(k + 1, total);
    TRY(ChunkOutcome outcome, transliterate_chunk(chunk, llm, style));
    const size_t len = chunk.size();
    // More than a quarter must be missing: of 60 words, 15 missing are accepted and 16 bring the
    // retry. Chunks under 9 words are not asked again.
    if (len >= 9 && static_cast<double>(outcome.missing) > 0.25 * static_cast<double>(len)) {
      std::vector<Word> a(chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(len / 2));
      std::vector<Word> b(chunk.begin() + static_cast<ptrdiff_t>(len / 2), chunk.end());
      auto ra = transliterate_chunk(a, llm, style);
      if (ra.ok()) {
        auto rb = transliterate_chunk(b, llm, style);
        // The halves replace the first outcome only when both succeed and together miss fewer
        // words. Otherwise, even after an error in a half, the first outcome stands.
        if (rb.ok() && ra->missing + rb->missing < outcome.missing) {
          ChunkOutcome joined;
          joined.words = std::move(ra->words);
          for (auto& w : rb->words) joined.words.push_back(std::move(w));
          joined.missing = ra->missing + rb->missing;
          outcome = std::move(joined);
        }
      }
    }
    missing_sum += outcome.missing;
    for (auto& w : outcome.words) result.words.push_back(std::move(w));
  }
  result.total = static_cast<uint32_t>(words.size());
  // A word counts as converted when the reply had text for it, even if that text equals the
  // original.
  result.converted = static_cast<uint32_t>(words.size() - missing_sum);
  return result;
}

}  // namespace morvela::language
