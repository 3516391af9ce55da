// The three speech-to-text providers: requests and answer readers.
#include <fstream>
#include <sstream>

#include "common/text.h"
#include "common/unicode.h"
#include "platform/http.h"
#include "platform/settings.h"
#include "speech/cloud.h"

namespace morvela::cloud {

namespace {

constexpr size_t kMaxKeyterms = 100;

// Trailing slashes are dropped because the callers append a path that begins with one.
std::string host(const char* name) {
  std::string h = setting(name);
  while (!h.empty() && h.back() == '/') h.pop_back();
  return h;
}

Result<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Err("Read error: " + os_error_text(errno));
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file is not an error here: it sets no bad bit on the input and gives an empty string.
  if (in.bad()) return Err("Read error: " + os_error_text(errno));
  return ss.str();
}

// A missing key, a null or a number written as a string all give the fallback, so one odd field
// does not lose the whole answer.
double number_or(const json& obj, const char* key, double fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return fallback;
  return it->get<double>();
}

// `found` tells a missing or non-string value from an empty string, which the return value alone
// cannot do.
std::string string_at(const json& obj, const char* key, bool& found) {
  found = false;
  if (!obj.is_object()) return "";
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return "";
  found = true;
  return it->get<std::string>();
}

// Sends one request and reads its answer; `read` turns a 2xx JSON body into
// words. The key never appears in a message: a header that cannot carry it
// is refused by the client before anything is sent, and an error body that
// echoes it back is redacted. The provider transcribes the whole upload
// before it answers, which takes minutes for a long file.
Result<std::vector<Word>> exchange(http::Request req, const Endpoint& ep, const std::string& key,
                                   std::vector<Word> (*read)(const json&)) {
  req.answer_secs = http::answer_limit_secs();
  auto resp = http::send(req);
  // A stall error is passed on word for word; other transport errors get the provider's name in
  // front.
  if (!resp.ok())
    return Err(http::is_stall(resp.error()) ? resp.error() : ep.display_name + " request failed: " + resp.error());
  // The status is checked before the body is parsed, so an error page that is not JSON still
  // reaches the user as text.
  if (resp->status < 200 || resp->status > 299)
    return Err(ep.display_name + " error: " + http::redact_secret(utf8_lossy(resp->body), key));
  TRY(json answer, http::parse_json_body(resp->body));
  return read(answer);
}

}  // namespace

Result<Endpoint> transcription_endpoint(const std::string& provider) {
  if (provider == "deepgram") return Endpoint{"Deepgram", host("DEEPGRAM_HOST") + "/v1/listen"};
  if (provider == "openai") return Endpoint{"OpenAI", host("OPENAI_HOST") + "/v1/audio/transcriptions"};
  if (provider == "groq") return Endpoint{"Groq", host("GROQ_HOST") + "/openai/v1/audio/transcriptions"};
  return Err("Unknown transcription provider: " + provider);
}

QueryPairs deepgram_query(const std::string& model, const std::string& language,
                          const std::vector<std::string>& keyterms, bool filler_words) {
  QueryPairs q;
  q.emplace_back("model", model);
  q.emplace_back("smart_format", "true");
  q.emplace_back("filler_words", filler_words ? "true" : "false");
  // "auto" is this program's own word for detection and is not sent as a language.
  if (language == "auto") q.emplace_back("detect_language", "true");
  else q.emplace_back("language", language);
  // A prefix test, so "nova-3-medical" takes this branch as well. Here a term stays one phrase,
  // while other models get it split at white space: "New York" becomes one keyterm here, but two
  // keywords, "New" and "York", below.
  if (model.rfind("nova-3", 0) == 0) {
    for (size_t i = 0; i < keyterms.size() && i < kMaxKeyterms; ++i) q.emplace_back("keyterm", keyterms[i]);
  } else {
    // The limit counts words here, not terms: with 60 terms of two words each, the first 50 terms
    // fill it.
    size_t count = 0;
    for (const auto& term : keyterms) {
      for (auto& word : text::split_ws(term)) {
        if (count == kMaxKeyterms) break;
        q.emplace_back("keywords", std::move(word));
        ++count;
      }
      // The break above leaves only the inner loop, so the limit is tested again to stop the outer
      // one.
      if (count == kMaxKeyterms) break;
    }
  }
  return q;
}

// Follows results, channels[0], alternatives[0], words, so only the first channel and its first
// alternative are read. An answer without that path gives an empty list, not an error.
std::vector<Word> parse_deepgram_words(const json& answer) {
  std::vector<Word> out;
  const json* cur = &answer;
  // Both step helpers move `cur` one level down, or set it to null and return false, which ends
  // the && chain below.
  auto step_key = [&](const char* key) {
    if (!cur || !cur->is_object()) return cur = nullptr, false;
    auto it = cur->find(key);
    cur = it == cur->end() ? nullptr : &*it;
    return cur != nullptr;
  };
  auto step_first = [&] {
    if (!cur || !cur->is_array() || cur->empty()) return cur = nullptr, false;
    cur = &(*cur)[0];
    return true;
  };
  if (!(step_key("results") && step_key("channels") && step_first() && step_key("alternatives") && step_first() &&
        step_key("words")))
    return out;
  if (!cur->is_array()) return out;
  for (const auto& w : *cur) {
    Word word;
    bool found = false;
    std::string t = string_at(w, "punctuated_word", found);
    // The plain word is used only when the punctuated one is missing or not a string; an empty
    // punctuated one is kept.
    if (!found) t = string_at(w, "word", found);
    word.text = text::trim_white_space(t);
    word.start = number_or(w, "start", 0);
    word.end = number_or(w, "end", 0);
    word.confidence = number_or(w, "confidence", 0.95);
    out.push_back(std::move(word));
  }
  return out;
}

// Expects the word list at the top level of the answer. Confidence is not read from it, so every
// word gets the same 0.95 that the Deepgram reader uses as its fallback.
std::vector<Word> parse_openai_words(const json& answer) {
  std::vector<Word> out;
  if (!answer.is_object()) return out;
  auto it = answer.find("words");
  if (it == answer.end() || !it->is_array()) return out;
  for (const auto& w : *it) {
    Word word;
    bool found = false;
    // `found` is not looked at: an entry without a word keeps its place and times, with empty
    // text.
    word.text = text::trim_white_space(string_at(w, "word", found));
    word.start = number_or(w, "start", 0);
    word.end = number_or(w, "end", 0);
    word.confidence = 0.95;
    out.push_back(std::move(word));
  }
  return out;
}

Result<std::vector<Word>> transcribe_deepgram(const std::string& flac_path, const Endpoint& ep,
                                              const std::string& api_key, const QueryPairs& query) {
  TRY(std::string audio, read_file(flac_path));
  // The trimmed key goes both into the header and to exchange(), so redaction searches for exactly
  // the text that was sent.
  std::string key(text::trim_white_space(api_key));
  http::Request req;
  req.method = "POST";
  // All options travel in the query string, because the body is nothing but the FLAC bytes.
  req.url = ep.url + "?" + http::form_urlencode(query);
  req.headers = {{"Authorization", "Token " + key}, {"Content-Type", "audio/flac"}};
  req.body = std::move(audio);
  return exchange(std::move(req), ep, key, parse_deepgram_words);
}

Result<std::vector<Word>> transcribe_cloud_single(const std::string& flac_path, const Endpoint& ep,
                                                  const std::string& api_key, const std::string& language,
                                                  const std::string& model, const std::string& prompt) {
  TRY(std::string audio, read_file(flac_path));
  std::string key(text::trim_white_space(api_key));
  http::Request req;
  req.method = "POST";
  req.url = ep.url;
  req.headers = {{"Authorization", "Bearer " + key}};
  // Only this part carries a file name and a content type; the rest are plain form fields.
  req.multipart.push_back({"file", std::move(audio), std::string("audio.flac"), std::string("audio/flac")});
  req.multipart.push_back({"model", model, std::nullopt, std::nullopt});
  // Word times need this format together with the word granularity below; without them the answer
  // has no `words` array for parse_openai_words to read.
  req.multipart.push_back({"response_format", "verbose_json", std::nullopt, std::nullopt});
  req.multipart.push_back({"timestamp_granularities[]", "word", std::nullopt, std::nullopt});
  // Leaving the field out lets the provider detect the language.
  if (language != "auto") req.multipart.push_back({"language", language, std::nullopt, std::nullopt});
  // A prompt of nothing but white space is not sent; any other goes out untrimmed.
  if (!text::trim_white_space(prompt).empty()) req.multipart.push_back({"prompt", prompt, std::nullopt, std::nullopt});
  return exchange(std::move(req), ep, key, parse_openai_words);
}

}  // namespace morvela::cloud
