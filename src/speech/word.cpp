/*
 * Writes words as JSON objects and reads them back from parsed values or raw text. Both text
 * readers go through one template, which parses while noting repeated keys and passes value and
 * notes to the matching value reader. The list reader calls the single-word reader per element,
 * narrowing the notes to that element. The first failure ends the read and becomes the error.
 */
#include "speech/word.h"

#include <cmath>

#include "ipc/arguments.h"

namespace morvela {

namespace {

constexpr const char* kRecord = "struct Word";
constexpr const char* kFields[] = {"text", "start", "end", "confidence"};

// JSON has no spelling for NaN or infinity.
ojson number(double v) { return std::isfinite(v) ? ojson(v) : ojson(nullptr); }

Result<double> f64_field(const json& v) { return decode::f64(v); }

// A repeat of one of the word's own fields at this object, first met first.
std::string repeated_field(const RepeatedKeys& repeated) {
  for (const auto& r : repeated)
    if (r.path.empty())
      for (const char* f : kFields)
        if (r.key == f) return r.key;
  return {};
}

// `read` is a plain function pointer, so the readers' default for `repeated` does not apply and
// the notes must be passed.
template <class T>
Result<T> from_text(const std::string& text, Result<T> (*read)(const json&, const RepeatedKeys&)) {
  RepeatedKeys repeated;
  json v = parse_noting_repeats(text, repeated);
  if (v.is_discarded()) return Err("JSON parse error: invalid JSON");
  return read(v, repeated);
}

}  // namespace

ojson to_json(const Word& w) {
  ojson o = ojson::object();
  o["text"] = w.text;
  o["start"] = number(w.start);
  o["end"] = number(w.end);
  o["confidence"] = number(w.confidence);
  return o;
}

ojson words_to_json(const std::vector<Word>& words) {
  ojson a = ojson::array();
  for (const auto& w : words) a.push_back(to_json(w));
  return a;
}

Result<Word> word_from_json(const json& v, const RepeatedKeys& repeated) {
  Word w;
  if (v.is_array()) {
    // Both length checks come before the indexing, since v[3] on a shorter const array is
    // undefined. This form has no keys, so `repeated` plays no part.
    if (v.size() < 4)
      return Err("invalid length " + std::to_string(v.size()) + ", expected struct Word with 4 elements");
    if (v.size() > 4) return Err("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
    TRY(w.text, decode::text(v[0]));
    TRY(w.start, f64_field(v[1]));
    TRY(w.end, f64_field(v[2]));
    TRY(w.confidence, f64_field(v[3]));
    return w;
  }
  if (!v.is_object()) return Err(decode::invalid_type(v, kRecord));
  // Checked before any field is read: an object with `start` twice and no `end` reports the
  // duplicate. After that, the first missing or ill-typed field in the order of kFields decides
  // the error.
  if (auto twice = repeated_field(repeated); !twice.empty()) return Err("duplicate field `" + twice + "`");
  TRY(const json* text, decode::field(v, kFields[0], "Word"));
  TRY(w.text, decode::text(*text));
  TRY(const json* start, decode::field(v, kFields[1], "Word"));
  TRY(w.start, f64_field(*start));
  TRY(const json* end, decode::field(v, kFields[2], "Word"));
  TRY(w.end, f64_field(*end));
  TRY(const json* conf, decode::field(v, kFields[3], "Word"));
  TRY(w.confidence, f64_field(*conf));
  return w;
}

Result<std::vector<Word>> words_from_json(const json& v, const RepeatedKeys& repeated) {
  if (!v.is_array()) return Err(decode::invalid_type(v, "a sequence"));
  std::vector<Word> out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    // The index is the path step of the element, so a key doubled in element 2 is held against
    // that word alone.
    TRY(Word w, word_from_json(v[i], repeated.empty() ? repeated : repeats_inside(repeated, std::to_string(i))));
    out.push_back(std::move(w));
  }
  return out;
}

Result<Word> word_from_text(const std::string& text) { return from_text<Word>(text, word_from_json); }

Result<std::vector<Word>> words_from_text(const std::string& text) {
  return from_text<std::vector<Word>>(text, words_from_json);
}

}  // namespace morvela
