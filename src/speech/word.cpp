#include "speech/word.h"

#include <cmath>
#include <set>

#include "ipc/arguments.h"

namespace morvela {

namespace {

constexpr const char* kRecord = "struct Word";
constexpr const char* kFields[] = {"text", "start", "end", "confidence"};

ojson number(double v) { return std::isfinite(v) ? ojson(v) : ojson(nullptr); }

Result<double> f64_field(const json& v) { return decode::f64(v); }

// Parses text, failing on an object that repeats a key.
Result<json> parse_checked(const std::string& text) {
  std::vector<std::set<std::string>> keys;
  std::string duplicate;
  auto cb = [&](int depth, json::parse_event_t event, json& parsed) -> bool {
    (void)depth;
    switch (event) {
      case json::parse_event_t::object_start:
        keys.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case json::parse_event_t::key:
        if (!keys.empty() && parsed.is_string()) {
          auto k = parsed.get<std::string>();
          if (!keys.back().insert(k).second && duplicate.empty()) duplicate = k;
        }
        break;
      default:
        break;
    }
    return true;
  };
  json v = json::parse(text, cb, false);
  if (v.is_discarded()) return Err("JSON parse error: invalid JSON");
  if (!duplicate.empty()) return Err("duplicate field `" + duplicate + "`");
  return v;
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

Result<Word> word_from_json(const json& v) {
  Word w;
  if (v.is_array()) {
    if (v.size() < 4) return Err("invalid length " + std::to_string(v.size()) + ", expected struct Word with 4 elements");
    if (v.size() > 4) return Err("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
    TRY(w.text, decode::text(v[0]));
    TRY(w.start, f64_field(v[1]));
    TRY(w.end, f64_field(v[2]));
    TRY(w.confidence, f64_field(v[3]));
    return w;
  }
  if (!v.is_object()) return Err(decode::invalid_type(v, kRecord));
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

Result<std::vector<Word>> words_from_json(const json& v) {
  if (!v.is_array()) return Err(decode::invalid_type(v, "a sequence"));
  std::vector<Word> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    TRY(Word w, word_from_json(e));
    out.push_back(std::move(w));
  }
  return out;
}

Result<Word> word_from_text(const std::string& text) {
  TRY(json v, parse_checked(text));
  return word_from_json(v);
}

Result<std::vector<Word>> words_from_text(const std::string& text) {
  TRY(json v, parse_checked(text));
  return words_from_json(v);
}

}  // namespace morvela
