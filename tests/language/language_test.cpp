// Chat completions, segmentation, translation and transliteration against a
// loopback server that answers scripted chat replies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "language/chat.h"
#include "language/names.h"
#include "language/segment.h"
#include "language/translate.h"
#include "language/transliterate.h"
#include "support/http_proxy.h"
#include "support/http_server.h"
#include "support/support.h"

using namespace morvela;
using namespace morvela::language;
using namespace morvela::test;

namespace {

// One server for the whole process: the hosts are read once, on first use.
HttpServer& provider() {
  // The lambda runs once, on the first call, and later calls return the same server. The object is
  // allocated with new and not deleted, so no destructor runs at exit while something might still
  // refer to it.
  static HttpServer* srv = [] {
    auto* s = new HttpServer;
    setenv("MORVELA_OPENAI_HOST", s->url().c_str(), 1);
    setenv("MORVELA_GEMINI_HOST", s->url().c_str(), 1);
    // Groq's host gets a trailing slash while the other two do not. The path checks below still
    // expect "/openai/v1/chat/completions" with a single leading slash, so they also cover joining
    // a host that ends in one.
    setenv("MORVELA_GROQ_HOST", (s->url() + "/").c_str(), 1);
    return s;
  }();
  return *srv;
}
// Initialising this reference calls provider() during static initialisation, so the host variables
// are set before a test body can make the client read them. Nothing uses the reference afterwards,
// hence maybe_unused.
[[maybe_unused]] HttpServer& init_early = provider();

// Wraps the text in the smallest body the client reads an answer from:
// {"choices":[{"message":{"content":...}}]}. The brace depth matters, because the JSON library
// turns a list of key/value pairs into an object and other lists into arrays.
HttpReply chat_reply(const std::string& content) {
  return json_reply(200, dump(json{{"choices", {{{"message", {{"content", content}}}}}}}));
}

json body_of(const HttpRecorded& r) { return json::parse(r.body); }
// Takes the last message, so it finds the user's text whether or not a system message comes before
// it.
std::string user_text(const HttpRecorded& r) { return body_of(r)["messages"].back()["content"].get<std::string>(); }
// Handlers use this to tell the segmentation call from the translation call. Both send a system
// and a user message, so the count alone would not do; the instruction text decides.
bool is_segmentation(const HttpRecorded& r) {
  auto m = body_of(r)["messages"];
  return m.size() == 2 && m[0]["content"] == kSegmentInstruction;
}

// Lays the words out in time order, each 0.3 s long with `gap` seconds between them. With the
// default gap the words run 0 to 0.3, 0.4 to 0.7, 0.8 to 1.1 and so on, close enough that the
// spacing alone does not split a sentence in the tests below.
std::vector<Word> words_of(const std::vector<std::string>& texts, double gap = 0.1) {
  std::vector<Word> out;
  double t = 0;
  for (const auto& s : texts) {
    out.push_back({s, t, t + 0.3, 0.9});
    t += 0.3 + gap;
  }
  return out;
}

// Base for the tests that talk to the shared server. Since that server outlives each test, its
// state has to be reset before the next one starts.
class Language : public ::testing::Test {
 protected:
  void SetUp() override {
    provider().clear();
    // A handler left by an earlier test may hold a reference to that test's local variables, such
    // as a call counter, so it must be gone before a new request arrives.
    provider().set_handler(nullptr);
  }
  // The key is padded with blanks on purpose: the Authorization header checked below must carry it
  // trimmed.
  LlmConfig groq{"groq", "  gsk-key-123456  ", "llama-3.3-70b"};
};

}  // namespace

// Pins which optional fields the request body has for each provider and model. The token limit
// goes under one of two names, and temperature and reasoning_effort are either present with the
// right value or absent altogether.
TEST_F(Language, RequestBodyByProviderAndModel) {
  struct Case {
    const char* provider;
    const char* model;
    const char* token_key;
    bool temperature;
    const char* effort;  // nullptr = absent
  } cases[] = {
      {"openai", "gpt-5-mini", "max_completion_tokens", false, "low"},
      {"openai", "gpt-6", "max_completion_tokens", false, "low"},
      {"openai", "o4-mini", "max_completion_tokens", false, "low"},
      {"openai", "gpt-4.1", "max_completion_tokens", true, nullptr},
      {"gemini", "gemini-2.5-flash", "max_tokens", true, "none"},
      {"gemini", "gemini-2.5-pro", "max_tokens", true, "low"},
      {"gemini", "gemini-2.0-flash", "max_tokens", true, nullptr},
      {"gemini", "gemini-3-flash", "max_tokens", false, "minimal"},
      {"gemini", "gemini-3-pro", "max_tokens", false, "low"},
      {"groq", "openai/gpt-oss-120b", "max_tokens", true, "low"},
      {"groq", "llama-3.3-70b", "max_tokens", true, nullptr},
      {"OpenAI", "o4-mini", "max_tokens", true, nullptr},  // not "openai": Groq's rules
  };
  // The limit 4000 and the text "hi" stay the same in each round, so differences between the
  // bodies come from the provider and the model.
  for (const auto& c : cases) {
    json b = chat_request_body({c.provider, "k", c.model}, std::nullopt, "hi", 0.2, 4000);
    SCOPED_TRACE(std::string(c.provider) + " " + c.model);
    EXPECT_EQ(b["model"], c.model);
    EXPECT_EQ(b[c.token_key], 4000);
    // Checks that the other token name is absent. One side is made a std::string so that the
    // characters are compared; two const char* values would compare addresses.
    EXPECT_EQ(b.contains(c.token_key == std::string("max_tokens") ? "max_completion_tokens" : "max_tokens"), false);
    EXPECT_EQ(b.contains("temperature"), c.temperature);
    if (c.effort) EXPECT_EQ(b["reasoning_effort"], c.effort);
    else EXPECT_FALSE(b.contains("reasoning_effort"));
    EXPECT_EQ(b["messages"], json::parse(R"([{"role":"user","content":"hi"}])"));
  }
  // Compares the whole text, which fixes the key order, the system message ahead of the user
  // message, and a temperature of zero being sent as 0.0 rather than dropped as if unset.
  json with_system = chat_request_body({"openai", "k", "gpt-4o"}, std::string("sys"), "u", 0.0, 8000);
  EXPECT_EQ(
      dump(with_system),
      R"({"max_completion_tokens":8000,"messages":[{"content":"sys","role":"system"},{"content":"u","role":"user"}],"model":"gpt-4o","temperature":0.0})");
}

// Follows one request in full, then checks the path chosen for each provider name and the answers
// that hold no text.
TEST_F(Language, ChatCompletionRequestsAndAnswers) {
  auto& srv = provider();
  // Blank lines and spaces surround the answer and one line break sits inside it. The result must
  // lose the outer ones and keep the inner one, because later steps read answers line by line.
  srv.push(chat_reply("\n\n  Hola\nmundo  \n"));
  auto r = chat_completion(groq, std::string("sys"), "user", 0.1, 4000);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Hola\nmundo");
  auto req = srv.requests().back();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path(), "/openai/v1/chat/completions");
  EXPECT_EQ(req.header("authorization"), "Bearer gsk-key-123456");
  EXPECT_EQ(req.header("content-type"), "application/json");

  // Only the exact names "openai" and "gemini" get paths of their own here. Another provider's
  // name, an empty name and "OpenAI" with capitals end up on Groq's path.
  struct Route {
    const char* provider;
    const char* path;
  } routes[] = {{"openai", "/v1/chat/completions"},
                {"gemini", "/v1beta/openai/chat/completions"},
                {"deepgram", "/openai/v1/chat/completions"},
                {"", "/openai/v1/chat/completions"},
                {"OpenAI", "/openai/v1/chat/completions"}};
  for (const auto& rt : routes) {
    // The reply has to be queued before the call, since chat_completion does not return until it
    // has been answered.
    srv.push(chat_reply("x"));
    ASSERT_TRUE(chat_completion({rt.provider, "k", "m"}, std::nullopt, "u", 0, 10).ok());
    EXPECT_EQ(srv.requests().back().path(), rt.path) << rt.provider;
  }

  // Answers without text are empty, not errors.
  for (const char* body : {R"({"choices":[{"message":{"content":null}}]})", R"({"choices":[]})", R"({"id":1})",
                           R"({"choices":[{"message":{}}]})", "[]"}) {
    // The bodies cover null content, an empty choices list, no choices, a message without content,
    // and an array where an object is expected. Each must yield an empty string, leaving it to the
    // caller to decide what an empty answer means.
    srv.push(json_reply(200, body));
    auto e = chat_completion(groq, std::nullopt, "u", 0, 10);
    ASSERT_TRUE(e.ok()) << body;
    EXPECT_EQ(*e, "") << body;
  }
}

// Separates the kinds of failure by their message: an error status, a body that is not JSON, a
// broken connection, and a key refused before a connection is opened.
TEST_F(Language, ChatCompletionErrors) {
  auto& srv = provider();
  srv.push(json_reply(401, R"({"error":{"message":"Invalid API Key"}})"));
  auto unauth = chat_completion({"openai", "sk-abcdefgh", "gpt-4o"}, std::nullopt, "u", 0, 10);
  ASSERT_FALSE(unauth.ok());
  // The message joins the provider's display name, the status with its reason phrase, and the
  // server's body unchanged.
  EXPECT_EQ(unauth.error(), R"(OpenAI error (401 Unauthorized): {"error":{"message":"Invalid API Key"}})");

  srv.push(HttpReply{200, {{"Content-Type", "text/plain"}}, "not json"});
  auto bad = chat_completion({"gemini", "k", "m"}, std::nullopt, "u", 0, 10);
  ASSERT_FALSE(bad.ok());
  // Searching backwards from position 0 makes this a prefix test. What follows the prefix is left
  // open, as it is detail about the particular failure.
  EXPECT_EQ(bad.error().rfind("error decoding response body", 0), 0u) << bad.error();

  // The connection is cut without a reply, so there is no status to report and the message takes
  // the "request failed" form instead of the "error (status)" form.
  srv.push(abrupt_close());
  auto closed = chat_completion(groq, std::nullopt, "u", 0, 10);
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().rfind("Groq request failed: ", 0), 0u) << closed.error();

  // Counts connections and not requests, so that a connection opened and then dropped without a
  // request would show up as well.
  size_t before = srv.connection_count();
  // Two reasons for refusal: a key that is blank after trimming, which gives the hint about
  // Settings, and a key with a line break inside, which cannot be a header value. The provider
  // "deepgram" is reported under Groq's name, in line with the path it gets.
  struct Refused {
    LlmConfig config;
    const char* message;  // prefix
  } refused[] = {
      {{"openai", "   ", "m"}, "No OpenAI API key \u2014 add one in Settings"},
      {{"deepgram", "", "m"}, "No Groq API key \u2014 add one in Settings"},
      {{"gemini", "\t\n", "m"}, "No Gemini API key \u2014 add one in Settings"},
      {{"openai", "sk-abc\r\nX-Evil: 1", "m"}, "OpenAI request failed: "},
      {{"groq", "gsk\nsecret", "m"}, "Groq request failed: "},
  };
  for (const auto& c : refused) {
    auto e = chat_completion(c.config, std::nullopt, "u", 0, 10);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().rfind(c.message, 0), 0u) << e.error();
    // The error must not quote the key. "secret" and "X-Evil" are the pieces that follow the line
    // breaks in the two malformed keys, so finding either would mean that the key leaked into the
    // message.
    EXPECT_EQ(e.error().find("secret"), std::string::npos);
    EXPECT_EQ(e.error().find("X-Evil"), std::string::npos);
  }
  EXPECT_EQ(srv.connection_count(), before) << "nothing may reach the server";
}

TEST(LanguageNames, Table) {
  // The lookup takes the whole code in exact case: "ha" and "haw" give different names, while
  // "EN", "en-US" and "zh_CN" are not reduced to a known code. Codes not found, including "" and
  // "auto", give a phrase that still reads properly inside a prompt.
  std::pair<const char*, const char*> cases[] = {{"en", "English"},
                                                 {"zh", "Chinese"},
                                                 {"yue", "Cantonese"},
                                                 {"ha", "Hausa"},
                                                 {"haw", "Hawaiian"},
                                                 {"no", "Norwegian"},
                                                 {"nn", "Norwegian Nynorsk"},
                                                 {"ht", "Haitian Creole"},
                                                 {"jw", "Javanese"},
                                                 {"jv", "the target language"},
                                                 {"", "the target language"},
                                                 {"auto", "the target language"},
                                                 {"EN", "the target language"},
                                                 {"en-US", "the target language"},
                                                 {"zh_CN", "the target language"}};
  for (auto [code, name] : cases) EXPECT_EQ(get_language_name(code), name) << code;
}

// Checks when the model's split into lines is accepted. The answer has to give the spoken words
// back in order; otherwise there is no result and the caller can use its own rules.
TEST(Segmentation, ModelAnswerCheck) {
  auto w = words_of({"hello", "world", "how", "are", "you"});
  // Case and added punctuation may differ from the words. A dash opening a line is accepted and
  // kept in the text, but one in mid-line refuses the answer, as do an introduction, a missing
  // word or two words run together. Extra words after the last one stay on its line, and a further
  // line is dropped.
  struct Case {
    const char* answer;
    std::vector<std::string> texts;  // empty = no result
  } cases[] = {
      {"Hello, world.\nHow are you?", {"Hello, world.", "How are you?"}},
      {"  hello world  \r\n\r\n - how are you", {"hello world", "- how are you"}},
      {"Here you go:\nhello world how are you", {}},
      {"hello world \u2014 how are you", {}},
      {"hello world how are", {}},
      {"hello world how areyou", {}},
      {"hello world\nhow are you and more\nextra line", {"hello world", "how are you and more"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    auto r = sentences_from_answer(w, c.answer);
    // An empty list stands for "no result", so the loop moves on before it would dereference an
    // empty optional.
    if (c.texts.empty()) {
      EXPECT_FALSE(r.has_value()) << c.answer;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.answer;
    std::vector<std::string> texts;
    for (auto& s : *r) texts.push_back(s.text);
    EXPECT_EQ(texts, c.texts) << c.answer;
  }
  // Dereferenced directly because the table above has already shown this answer to be accepted.
  // Times come from the first and last word of each line: words 0 and 1 give 0 to about 0.7 s,
  // words 2 to 4 about 0.8 to 1.9 s.
  auto spans = *sentences_from_answer(w, "Hello, world.\nHow are you?");
  EXPECT_EQ(spans[0].start, w[0].start);
  EXPECT_EQ(spans[0].end, w[1].end);
  EXPECT_EQ(spans[1].start, w[2].start);
  EXPECT_EQ(spans[1].end, w[4].end);
  // Accented capitals must match exactly; punctuation-only words never match.
  EXPECT_FALSE(sentences_from_answer(words_of({"élan"}), "Élan").has_value());
  EXPECT_FALSE(sentences_from_answer(words_of({"a", "-", "b"}), "a - b").has_value());
}

// Covers the grouping rules used without a model: closing punctuation, long pauses, softer breaks
// once a sentence has grown long, and a hard limit on its length.
TEST(Segmentation, Heuristics) {
  // Turns spans back into word counts by walking the words once and counting those that end no
  // later than the span does. It relies on words and spans both being in time order.
  auto sizes = [](const std::vector<SentenceSpan>& s, const std::vector<Word>& w) {
    std::vector<size_t> out;
    size_t i = 0;
    for (const auto& span : s) {
      size_t n = 0;
      while (i < w.size() && w[i].end <= span.end) ++i, ++n;
      out.push_back(n);
    }
    return out;
  };
  std::vector<std::string> ten(10, "w");
  // The question mark is on the fifth of ten words, so the split is 5 and 5.
  ten[4] = "why?";
  auto w10 = words_of(ten);
  EXPECT_EQ(sizes(group_words_into_sentences(w10), w10), (std::vector<size_t>{5, 5}));

  // A pause of exactly 1.2 s does not end a sentence; a longer one does.
  std::vector<Word> paused = {{"a", -1, 0, 1}, {"b", 1.2, 3, 1}, {"c", 4.25, 5, 1}};
  // The first word ends at exactly 0 and the second starts at 1.2, so their gap is the literal 1.2
  // with no rounding. The third starts at 4.25 after an end of 3, a gap of 1.25, and so opens a
  // new sentence.
  auto p = group_words_into_sentences(paused);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].text, "a b");
  EXPECT_EQ(p[1].text, "c");

  std::vector<std::string> comma17(30, "w");
  // A comma on the 17th word comes too early to end a sentence, so the group runs on to the limit
  // of 25 words and leaves 5.
  comma17[16] = "w,";
  auto c17 = words_of(comma17);
  EXPECT_EQ(sizes(group_words_into_sentences(c17), c17), (std::vector<size_t>{25, 5}));
  std::vector<std::string> comma18(30, "w");
  // On the 18th word a comma does end the sentence, giving 18 and 12. The Arabic comma is used to
  // show that the rule is not limited to the ASCII one.
  comma18[17] = "w\u060C";
  auto c18 = words_of(comma18);
  EXPECT_EQ(sizes(group_words_into_sentences(c18), c18), (std::vector<size_t>{18, 12}));
  auto pause18 = words_of(std::vector<std::string>(30, "w"));
  // Moves each word from the 19th on by the same 0.7 s, so just one gap grows, from 0.1 to 0.8 s.
  // That is below the 1.2 s pause needed earlier, yet it ends a sentence that already has 18
  // words.
  for (size_t i = 18; i < pause18.size(); ++i) pause18[i].start += 0.7, pause18[i].end += 0.7;
  EXPECT_EQ(sizes(group_words_into_sentences(pause18), pause18), (std::vector<size_t>{18, 12}));

  auto w60 = words_of(std::vector<std::string>(60, "w"));
  // With no punctuation and no pauses only the length limit cuts: 25, 25 and the remaining 10.
  EXPECT_EQ(sizes(group_words_into_sentences(w60), w60), (std::vector<size_t>{25, 25, 10}));

  // The first word has a space after its full stop, so it does not count as ending a sentence.
  // Joining adds another space, which explains the two in the expected text. The danda, standing
  // as a word of its own, does end the sentence, and "x" is left as the second one.
  auto trailing = words_of({"end. ", "next", "\u0964", "x"});
  auto t = group_words_into_sentences(trailing);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].text, "end.  next \u0964");

  // A single word is flushed as a sentence with its own times, and an empty list gives no sentence
  // at all rather than an empty one.
  auto one = group_words_into_sentences({{"solo", 1.5, 2.5, 1}});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].text, "solo");
  EXPECT_EQ(one[0].start, 1.5);
  EXPECT_EQ(one[0].end, 2.5);
  EXPECT_TRUE(group_words_into_sentences({}).empty());
}

// Follows 25 sentences through chunks of 10, 10 and 5, with answers that are too long, empty and
// too short, to show that the result still has one sentence for each source sentence.
TEST_F(Language, TranslationChunksProgressAndFitting) {
  auto& srv = provider();
  // 25 one-word sentences; the model's segmentation is refused, so the
  // heuristics cut at every full stop.
  std::vector<std::string> texts;
  for (int i = 1; i <= 25; ++i) texts.push_back("s" + std::to_string(i) + ".");
  auto words = words_of(texts);
  std::vector<std::pair<size_t, size_t>> events;
  std::vector<size_t> requests_at_event;
  // Numbering restarts in each chunk, so the chunk is recognised by its item 1: s21 for the third
  // and s11 for the second. What is left is the first chunk, which gets eleven lines for ten
  // sentences.
  srv.set_handler([](const HttpRecorded& r) {
    if (is_segmentation(r)) return json_reply(500, "busy");
    std::string u = user_text(r);
    if (u.find("1. s21.") != std::string::npos) return chat_reply("1. Dr. Who\n\n3. third");  // 5 sentences
    if (u.find("1. s11.") != std::string::npos) return chat_reply("");
    return chat_reply(
        "1. uno dos\n12. 5. x\n3) tres\n4.cuatro\n5. cinco\n6. seis\n7. siete\n8. ocho\n9. nueve\n10. diez\n11. extra");
  });
  auto r = translate_words(words, groq, "en", "xx", [&](size_t c, size_t t) {
    events.emplace_back(c, t);
    // Recording the request count inside the callback shows the order of events and requests,
    // which the list of events alone could not.
    requests_at_event.push_back(srv.request_count());
  });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(events, (std::vector<std::pair<size_t, size_t>>{{1, 3}, {2, 3}, {3, 3}}));
  // The count is 1 at the first event because the refused segmentation request has already been
  // made.
  EXPECT_EQ(requests_at_event, (std::vector<size_t>{1, 2, 3}));  // each event before its chunk's request

  auto reqs = srv.requests();
  // One segmentation request and three chunks, so index 1 holds the first chunk.
  ASSERT_EQ(reqs.size(), 4u);
  json first = body_of(reqs[1]);
  // "xx" is not a known code, so the fallback phrase has to fit into the system text and the
  // prompt.
  EXPECT_EQ(
      first["messages"][0]["content"],
      "You are a professional translator. Translate from English to the target language accurately and naturally.");
  EXPECT_EQ(first["temperature"], 0.2);
  EXPECT_EQ(first["max_tokens"], 4000);
  std::string prompt = first["messages"][1]["content"];
  EXPECT_EQ(prompt.substr(0, prompt.find('\n')), "Translate the following English sentences to the target language.");
  EXPECT_NE(prompt.find("suitable for on-screen captions in the target language\n- Maintain the same tone and register "
                        "as the original\n\n1. s1.\n2. s2.\n"),
            std::string::npos);
  // The nine characters checked are the line break and "10. s10.", so the first chunk stops at ten
  // sentences and the prompt ends without a trailing newline.
  EXPECT_EQ(prompt.substr(prompt.size() - 9), "\n10. s10.");

  std::vector<std::string> sentence_texts;
  for (auto& s : r->sentences) sentence_texts.push_back(s.text);
  ASSERT_EQ(sentence_texts.size(), 25u);
  EXPECT_EQ(sentence_texts[0], "uno dos");
  EXPECT_EQ(sentence_texts[1], "5. x");     // only the first number goes
  EXPECT_EQ(sentence_texts[2], "3) tres");  // a parenthesis is no number mark
  EXPECT_EQ(sentence_texts[3], "4.cuatro");
  // Falling back to the source text keeps the sentence count and the times intact when a chunk
  // brings no usable lines. The eleventh line of the first chunk's answer must not spill over into
  // this place.
  EXPECT_EQ(sentence_texts[10], "s11.");  // empty answer: source text
  EXPECT_EQ(sentence_texts[20], "Dr. Who");
  EXPECT_EQ(sentence_texts[21], "third");  // answers are placed in order, numbers ignored
  // The third answer has two lines for five sentences, so the 23rd and those after it have no line
  // of their own and keep their source text.
  EXPECT_EQ(sentence_texts[22], "s23.");
  EXPECT_EQ(r->sentences[0].start, words[0].start);
  // Translated text gets a confidence of its own; the source words carry 0.9.
  EXPECT_EQ(r->sentences[0].confidence, 0.85);
  ASSERT_GE(r->words.size(), 2u);
  EXPECT_EQ(r->words[0].text, "uno");
  // The source word lasts 0.3 s and the translation has two words, so each gets 0.15 s. The width
  // is compared with a tolerance, but the end of the last word must equal the sentence's end
  // exactly.
  EXPECT_DOUBLE_EQ(r->words[0].end - r->words[0].start, 0.15);
  EXPECT_EQ(r->words[1].end, words[0].end);
}

TEST_F(Language, TranslationErrorsAndSmallCases) {
  auto& srv = provider();
  size_t events = 0;
  auto count = [&](size_t, size_t) { ++events; };
  // With no words there is nothing to segment or translate, so the call succeeds with empty lists,
  // no request and no event.
  auto empty = translate_words({}, groq, "en", "de", count);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(dump(to_json(*empty)), R"({"words":[],"sentences":[]})");
  EXPECT_EQ(srv.request_count(), 0u);
  EXPECT_EQ(events, 0u);

  // The model's own segmentation, then one chunk: 2.0 to 3.0 s over two words.
  std::vector<Word> w = {{"good", 2.0, 2.4, 0.9}, {"morning", 2.5, 3.0, 0.9}};
  // Here the segmentation answer is accepted, so the translation request carries the model's
  // sentence and not the bare words.
  srv.set_handler([](const HttpRecorded& r) {
    if (is_segmentation(r)) return chat_reply("Good morning.");
    return chat_reply("1. Guten Morgen");
  });
  auto r = translate_words(w, groq, "en", "de", count);
  ASSERT_TRUE(r.ok()) << r.error();
  // The sentence spans 2.0 to 3.0 s and is shared evenly between two words, which puts the
  // boundary at 2.5. The original edges at 2.4 and 2.5 inside the sentence are not carried over.
  EXPECT_EQ(
      dump(to_json(*r)),
      R"({"words":[{"text":"Guten","start":2.0,"end":2.5,"confidence":0.85},{"text":"Morgen","start":2.5,"end":3.0,"confidence":0.85}],)"
      R"("sentences":[{"text":"Guten Morgen","start":2.0,"end":3.0,"confidence":0.85}]})");
  // Segmentation sees the words joined by single spaces, while the translation prompt shows the
  // sentence with the capital and full stop that the model added.
  EXPECT_EQ(user_text(srv.requests()[0]), "good morning");
  EXPECT_NE(user_text(srv.requests()[1]).find("\n\n1. Good morning."), std::string::npos);

  // An error in the second chunk fails the call after two events.
  srv.clear();
  // Twelve words, each ending in an exclamation mark, become twelve sentences and so chunks of 10
  // and 2. The second chunk opens with w10, which the handler answers with 429.
  events = 0;
  std::vector<std::string> texts;
  for (int i = 0; i < 12; ++i) texts.push_back("w" + std::to_string(i) + "!");
  srv.set_handler([](const HttpRecorded& r) {
    if (is_segmentation(r)) return json_reply(500, "no");
    if (user_text(r).find("1. w10!") != std::string::npos) return json_reply(429, "slow down");
    return chat_reply("1. a");
  });
  auto f = translate_words(words_of(texts), groq, "en", "de", count);
  // The first chunk's translation is not returned as a partial result. The failed segmentation
  // does not matter here, since the rules take over for it.
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error(), "Groq error (429 Too Many Requests): slow down");
  EXPECT_EQ(events, 2u);

  // distribute_timing
  auto blank = distribute_timing("  ", 1.0, 2.0);
  // Blank text cannot be split into words, so it comes back as one word with its text unchanged.
  ASSERT_EQ(blank.size(), 1u);
  EXPECT_EQ(blank[0].text, "  ");
  auto cjk = distribute_timing("你好世界", 1.0, 2.0);
  // The split is at white space, so Chinese text without spaces stays one word covering the whole
  // time.
  ASSERT_EQ(cjk.size(), 1u);
  EXPECT_EQ(cjk[0].end, 2.0);
  // Four words over one second get 0.25 s each, so the last runs from 0.75 to 1.0.
  auto many = distribute_timing("a b c d", 0.0, 1.0);
  ASSERT_EQ(many.size(), 4u);
  EXPECT_EQ(many[3].start, 0.75);
  EXPECT_EQ(many[3].end, 1.0);
}

TEST(Transliteration, NumberedLinesAndStyles) {
  // Positions count from 0, so "3." gives 2. A number may have a plus sign, leading zeros or
  // blanks around it, and a dot or a closing parenthesis must follow. "1.5 kya" shows that the
  // first dot ends the number: item 1 with the text "5 kya".
  struct Case {
    const char* line;
    int position;  // -1 = skipped
    const char* text;
  } cases[] = {
      {"3. kya", 2, "kya"},
      {"3) kya", 2, "kya"},
      {"  3 .  kya  ", 2, "kya"},
      {"+3. kya", 2, "kya"},
      {"03. kya", 2, "kya"},
      {"3.kya", 2, "kya"},
      {"3. a.m.", 2, "a.m."},
      {"1.5 kya", 0, "5 kya"},
      {"``` 3. kya", 2, "kya"},
      {"\u00a03. kya\u3000", 2, "kya"},
      {"3: kya", -1, ""},
      {"(3) kya", -1, ""},
      {"- 3. kya", -1, ""},
      {"3.", -1, ""},
      {"0. zero", -1, ""},
      {"6. six", -1, ""},
      {"prose without marks", -1, ""},
      {"```", -1, ""},
      {"-3. kya", -1, ""},
      {"+. kya", -1, ""},
  };
  for (const auto& c : cases) {
    // The item count is 5, which is why "0." and "6." fall outside the range and are skipped
    // although they are well formed.
    auto m = parse_numbered_lines(c.line, 5);
    if (c.position < 0) {
      EXPECT_TRUE(m.empty()) << c.line;
    } else {
      ASSERT_EQ(m.size(), 1u) << c.line;
      EXPECT_EQ(m.begin()->first, static_cast<size_t>(c.position)) << c.line;
      EXPECT_EQ(m.begin()->second, c.text) << c.line;
    }
  }
  // The lines with code fences are ignored, and when number 1 comes twice the later text, "c",
  // replaces the earlier one.
  auto repeated = parse_numbered_lines("```\n1. a\n2. b\n1. c\n```\n", 2);
  EXPECT_EQ(repeated, (std::map<size_t, std::string>{{0, "c"}, {1, "b"}}));

  // Styles are found by the exact lower-case code. "HI", "hi-IN" and codes without a style of
  // their own get a general phrase that still completes the prompt's first sentence.
  EXPECT_EQ(romanization_style("hi"), "Hindi to Hinglish (Roman script)");
  EXPECT_EQ(romanization_style("ru"), "Russian Cyrillic to Latin transliteration");
  for (const char* other : {"HI", "hi-IN", "auto", "", "yue", "zh-CN"})
    EXPECT_EQ(romanization_style(other), "the native script to Roman/Latin script") << other;

  // The upper number in the rules comes from the number of words. The "Input:" and "Output:"
  // markers matter beyond this test, because numbered_answer below cuts the item list out between
  // them.
  std::string prompt = transliteration_prompt({{"क्या", 0, 1, 1}, {"है", 1, 2, 1}}, romanization_style("hi"));
  EXPECT_EQ(prompt,
            "Transliterate each numbered item from Hindi to Hinglish (Roman script).\n\nRules:\n"
            "- Keep the pronunciation as close to the original as possible\n"
            "- Use common romanization conventions (e.g. \"kya\" for क्या, \"hai\" for है)\n"
            "- Transliterate, do NOT translate\n"
            "- Reply with the SAME numbering, one item per line, as \"N. word\"\n"
            "- Output every number from 1 to 2 exactly once\n"
            "- No preamble, no commentary, no code fences\n\nInput:\n1. क्या\n2. है\n\nOutput:");
}

namespace {

// Answers "N. rN" for the numbers of the request's items, leaving out those
// `skip` says.
std::string numbered_answer(const std::string& prompt, const std::function<bool(int, int)>& skip) {
  // Skips the seven characters of "Input:" and its line break, leaving the text from item 1 on.
  // The next line cuts it before the "Output:" marker.
  auto input = prompt.substr(prompt.find("Input:\n") + 7);
  input = input.substr(0, input.find("\n\nOutput:"));
  int count = 0;
  for (char c : input) count += c == '\n';
  // Items are separated by line breaks with none after the last, so two items hold one break and
  // the count is one more than the breaks found.
  ++count;
  std::string out;
  for (int i = 1; i <= count; ++i)
    if (!skip(i, count)) out += std::to_string(i) + ". r" + std::to_string(i) + "\n";
  return out;
}

}  // namespace

// Covers splitting into chunks of 60, when a poor answer is asked for again in two halves, and
// which of the two attempts is kept.
TEST_F(Language, TransliterationChunksAndRetry) {
  auto& srv = provider();
  std::vector<std::pair<size_t, size_t>> events;
  auto record = [&](size_t c, size_t t) { events.emplace_back(c, t); };

  // 61 words: requests of 60 and 1, events {1,2} and {2,2}.
  srv.set_handler(
      [](const HttpRecorded& r) { return chat_reply(numbered_answer(user_text(r), [](int, int) { return false; })); });
  auto words61 = words_of(std::vector<std::string>(61, "w"));
  auto r = transliterate_words(words61, groq, "hi", record);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(events, (std::vector<std::pair<size_t, size_t>>{{1, 2}, {2, 2}}));
  EXPECT_EQ(r->converted, 61u);
  EXPECT_EQ(r->total, 61u);
  ASSERT_EQ(r->words.size(), 61u);
  // Each request numbers its items from 1, so the last word of the first chunk reads "r60" and the
  // single word of the second reads "r1". Placing answers by number alone, without the chunk's
  // offset, would overwrite the first word.
  EXPECT_EQ(r->words[59].text, "r60");
  EXPECT_EQ(r->words[60].text, "r1");
  EXPECT_EQ(r->words[60].start, words61[60].start);
  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 2u);
  json b = body_of(reqs[0]);
  EXPECT_EQ(b["messages"].size(), 1u);  // no system text
  EXPECT_EQ(b["temperature"], 0.1);
  EXPECT_EQ(b["max_tokens"], 4000);

  // 15 of 60 missing: no retry. 16 missing: two halves of 30, numbered from 1.
  for (int missing : {15, 16}) {
    srv.clear();
    events.clear();
    // The handler leaves items out only when the request has 60 of them, so the halves of 30 are
    // answered in full and the retry can succeed.
    srv.set_handler([missing](const HttpRecorded& req) {
      return chat_reply(numbered_answer(user_text(req), [missing](int i, int n) { return n == 60 && i <= missing; }));
    });
    auto words60 = words_of(std::vector<std::string>(60, "w"));
    auto t = transliterate_words(words60, groq, "hi", record);
    ASSERT_TRUE(t.ok()) << t.error();
    // One event even when three requests are sent: progress counts chunks, and a retry is part of
    // its chunk.
    EXPECT_EQ(events.size(), 1u);
    auto sent = srv.requests();
    if (missing == 15) {
      EXPECT_EQ(sent.size(), 1u);
      // Fifteen of 60 is exactly a quarter and is still accepted. The 45 answered words are used
      // and the others, like the first, keep their original text.
      EXPECT_EQ(t->converted, 45u);
      EXPECT_EQ(t->words[0].text, "w");
    } else {
      ASSERT_EQ(sent.size(), 3u);
      for (size_t k = 1; k < 3; ++k) {
        std::string p = user_text(sent[k]);
        EXPECT_NE(p.find("Input:\n1. w\n"), std::string::npos);
        EXPECT_NE(p.find("\n30. w\n\nOutput:"), std::string::npos);
        // The second half must not continue the numbering from the first, so "31. " may not appear
        // in either prompt.
        EXPECT_EQ(p.find("31. "), std::string::npos);
      }
      EXPECT_EQ(t->converted, 60u);
      // Word 30 opens the second half, so its text is that half's item 1.
      EXPECT_EQ(t->words[30].text, "r1");
    }
  }

  // The first half of the retry fails: the first attempt stands, no second half.
  srv.clear();
  // The first answer covers 3 of 20 words, which is poor enough for a retry. The second request,
  // the first half, then fails with 500. That error is not passed on: the call succeeds with the 3
  // words it had.
  int call = 0;
  srv.set_handler([&call](const HttpRecorded& req) {
    ++call;
    if (call == 2) return json_reply(500, "down");
    return chat_reply(numbered_answer(user_text(req), [](int i, int) { return i > 3; }));
  });
  auto words20 = words_of(std::vector<std::string>(20, "w"));
  auto h = transliterate_words(words20, groq, "ja", nullptr);
  ASSERT_TRUE(h.ok()) << h.error();
  EXPECT_EQ(srv.request_count(), 2u);
  EXPECT_EQ(h->converted, 3u);

  // Halves that leave as many words missing keep the first attempt.
  srv.clear();
  // The first answer covers 10 of 20 words. Each half of 10 then covers 5, which again makes 10 in
  // all, so the retry is no better.
  call = 0;
  srv.set_handler([&call](const HttpRecorded& req) {
    ++call;
    if (call == 1) return chat_reply(numbered_answer(user_text(req), [](int i, int) { return i > 10; }));
    return chat_reply(numbered_answer(user_text(req), [](int i, int) { return i > 5; }));
  });
  auto same = transliterate_words(words20, groq, "ja", nullptr);
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(srv.request_count(), 3u);
  EXPECT_EQ(same->converted, 10u);
  // This tells the two attempts apart, since the counts are equal: the first one left word 10
  // alone, while the retry would have made it "r1".
  EXPECT_EQ(same->words[10].text, "w");

  // A chunk of 8 with one line answered stands (too short to retry).
  srv.clear();
  srv.set_handler([](const HttpRecorded&) { return chat_reply("1. r1"); });
  // Seven of eight words are missing, far more than a quarter, yet one request is sent, so the
  // length of the chunk is checked as well as the share missing.
  auto eight = transliterate_words(words_of(std::vector<std::string>(8, "w")), groq, "hi", nullptr);
  ASSERT_TRUE(eight.ok());
  EXPECT_EQ(srv.request_count(), 1u);
  EXPECT_EQ(eight->converted, 1u);
  EXPECT_EQ(eight->total, 8u);
}

// Checks the failures that do end the call: an answer with no usable line, an empty answer, an
// error status, and a refused key.
TEST_F(Language, TransliterationFailures) {
  auto& srv = provider();
  auto words = words_of({"a", "b"});
  std::string prose(100, 'x');
  prose = "\u00e9" + prose;  // 101 characters, the first of two bytes
  // The unusable reply is quoted up to 80 characters, not bytes: the first character takes two
  // bytes, so 81 bytes hold it and 79 more, and a cut cannot fall inside a character. Only errors
  // passed on from the chat call get the "Transliteration failed" prefix; the other two messages
  // stand by themselves.
  struct Case {
    HttpReply reply;
    LlmConfig llm;
    std::string message;
  } cases[] = {
      {chat_reply(prose), groq, "Groq returned no usable transliteration (reply began: " + prose.substr(0, 81) + ")"},
      {chat_reply("  \n\n "), {"gemini", "k", "m"}, "Gemini returned an empty transliteration"},
      {json_reply(503, "later"),
       {"openai", "k", "gpt-4o"},
       "Transliteration failed \u2014 OpenAI error (503 Service Unavailable): later"},
  };
  for (const auto& c : cases) {
    srv.push(c.reply);
    auto r = transliterate_words(words, c.llm, "hi", nullptr);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.message);
  }
  size_t before = srv.connection_count();
  size_t events = 0;
  auto blank = transliterate_words(words, {"groq", " ", "m"}, "hi", [&](size_t, size_t) { ++events; });
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error(), "Transliteration failed \u2014 No Groq API key \u2014 add one in Settings");
  // Progress is reported before the chat call, so the event arrives even though the blank key
  // stops the call before it connects.
  EXPECT_EQ(events, 1u);
  EXPECT_EQ(srv.connection_count(), before);

  // An empty reply on the second chunk fails the whole call.
  srv.clear();
  // Seventy words make chunks of 60 and 10. The first is answered in full, and its 60 words are
  // still not returned once the second comes back empty.
  int call = 0;
  srv.set_handler([&call](const HttpRecorded& req) {
    return ++call == 1 ? chat_reply(numbered_answer(user_text(req), [](int, int) { return false; })) : chat_reply("");
  });
  auto second = transliterate_words(words_of(std::vector<std::string>(70, "w")), groq, "hi", nullptr);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "Groq returned an empty transliteration");

  auto none = transliterate_words({}, groq, "hi", [&](size_t, size_t) { ++events; });
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(dump(to_json(*none)), R"({"words":[],"converted":0,"total":0})");
  // The counter still holds the one event from the blank key above, so the empty list added none.
  EXPECT_EQ(events, 1u);
}

// The commands through the real dispatcher: arguments, events and results.
TEST_F(Language, CommandsThroughTheDispatcher) {
  auto& srv = provider();
  // One handler serves three kinds of request: segmentation is known by its system text,
  // transliteration by the first word of its prompt, and what remains is translation.
  srv.set_handler([](const HttpRecorded& r) {
    if (is_segmentation(r)) return chat_reply("Hello world.");
    std::string u = user_text(r);
    if (u.rfind("Transliterate", 0) == 0) return chat_reply("1. namaste\n2. duniya");
    return chat_reply("1. Hallo Welt");
  });
  // The first word is an object with an extra key and the second a plain array in field order. The
  // llm argument is passed both ways too, so one script covers both forms and shows that unknown
  // keys are ignored.
  json words = json::parse(R"([{"text":"hello","start":0,"end":0.5,"confidence":0.9,"id":"w1"},["world",0.5,1,0.8]])");
  json llm = {{"provider", "groq"}, {"apiKey", "gsk-123456789"}, {"model", "llama"}, {"extra", 1}};
  auto out = invoke_script({
      {{"cmd", "translate_words"},
       {"id", "t"},
       {"args", {{"words", words}, {"llm", llm}, {"sourceLanguage", "en"}, {"targetLanguage", "de"}}}},
      {{"cmd", "transliterate_words"},
       {"id", "r"},
       {"args", {{"words", words}, {"llm", json::array({"groq", "gsk-123456789", "llama"})}, {"language", "hi"}}}},
      {{"cmd", "translate_words"},
       {"id", "bad"},
       {"args",
        {{"words", json::parse(R"([{"text":"a","start":0,"confidence":1}])")},
         {"llm", llm},
         {"sourceLanguage", "en"},
         {"targetLanguage", "de"}}}},
  });
  // Progress events and answers come out in one stream, so they are separated before being checked
  // by position. Lines that did not parse as JSON are skipped.
  std::vector<json> events, answers;
  for (auto& line : out) {
    if (line.is_discarded()) continue;
    if (line.contains("event")) events.push_back(line);
    else answers.push_back(line);
  }
  ASSERT_EQ(answers.size(), 3u);
  // The sentence covers 0 to 1 s and has two words, so each gets half a second and the confidence
  // given to translated text.
  EXPECT_EQ(answers[0]["ok"],
            json::parse(R"({"words":[{"text":"Hallo","start":0.0,"end":0.5,"confidence":0.85},)"
                        R"({"text":"Welt","start":0.5,"end":1.0,"confidence":0.85}],)"
                        R"("sentences":[{"text":"Hallo Welt","start":0.0,"end":1.0,"confidence":0.85}]})"));
  // Transliteration replaces the text word by word, so each word keeps its own times and
  // confidence, 0.9 and 0.8, unlike the translation above.
  EXPECT_EQ(answers[1]["ok"],
            json::parse(R"({"words":[{"text":"namaste","start":0.0,"end":0.5,"confidence":0.9},)"
                        R"({"text":"duniya","start":0.5,"end":1.0,"confidence":0.8}],"converted":2,"total":2})"));
  EXPECT_EQ(answers[2]["error"], "invalid args `words` for command `translate_words`: missing field `end`");
  // Two events for three commands: the one with the missing field is refused while its arguments
  // are read, before any progress is reported.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["event"], "translate-progress");
  EXPECT_EQ(events[0]["payload"], json::parse(R"({"current":1,"total":1})"));
  EXPECT_EQ(events[1]["event"], "transliterate-progress");
  EXPECT_EQ(events[1]["payload"], json::parse(R"({"current":1,"total":1})"));
}

// A provider that never answers: segmentation falls back to its own rules and
// the translation and the transliteration fail with the request-failed
// message once the wait for an answer (two seconds here, past the stall
// limit of one) is over, not after the stall limit.
TEST_F(Language, AProviderThatNeverAnswersIsGivenUp) {
  auto& srv = provider();
  srv.set_handler([](const HttpRecorded&) {
    HttpReply r;
    r.no_answer = true;
    return r;
  });
  json words = json::parse(R"([{"text":"hello","start":0,"end":0.5,"confidence":0.9}])");
  json llm = {{"provider", "openai"}, {"apiKey", "sk-123456789"}, {"model", "gpt-4o"}};
  // Both limits are set just for this script and removed straight afterwards, so later tests run
  // with the usual ones.
  setenv("MORVELA_NETWORK_STALL_SECS", "1", 1);
  setenv("MORVELA_NETWORK_ANSWER_SECS", "2", 1);
  auto out = invoke_script({
      {{"cmd", "translate_words"},
       {"id", "t"},
       {"args", {{"words", words}, {"llm", llm}, {"sourceLanguage", "en"}, {"targetLanguage", "de"}}}},
      {{"cmd", "transliterate_words"}, {"id", "r"}, {"args", {{"words", words}, {"llm", llm}, {"language", "hi"}}}},
  });
  unsetenv("MORVELA_NETWORK_STALL_SECS");
  unsetenv("MORVELA_NETWORK_ANSWER_SECS");
  // Answers are looked up by id, which leaves out progress events and does not depend on the order
  // of the lines.
  std::map<std::string, json> answers;
  for (auto& line : out)
    if (!line.is_discarded() && line.contains("id")) answers[line["id"]] = line;
  // The message names 2 s, which shows that the answer limit ended the wait and not the stall
  // limit of 1 s. For the translation it stems from the translation request, as the unanswered
  // segmentation before it is not reported.
  const std::string unanswered = "OpenAI request failed: the server did not answer within 2 s.";
  EXPECT_EQ(answers["t"]["error"], unanswered);
  EXPECT_EQ(answers["r"]["error"], "Transliteration failed \u2014 " + unanswered);
}

// Laying a long transcript out again takes the model a while before it says
// anything: its segmentation, answered past the stall limit, is used, not
// the rules' grouping (which would keep these unpunctuated words together).
// So it is behind an office's proxy, which answers the tunnel to the
// provider itself at once: that answer is not the provider's.
TEST_F(Language, ASegmentationAnsweredPastTheStallLimitIsUsed) {
  auto& srv = provider();
  // Two translated lines are offered in either case. If the rules grouped the words into one
  // sentence, only the first line would find a place, so getting two sentences back proves that
  // the model's split was used.
  srv.set_handler([](const HttpRecorded& r) {
    if (!is_segmentation(r)) return chat_reply("1. Hallo Welt\n2. Wie geht es dir");
    HttpReply thinking = chat_reply("hello world\nhow are you");
    // At 2.5 s the reply comes well after the stall limit of 1 s set below. The answer limit is
    // not changed here.
    thinking.answer_after = std::chrono::milliseconds(2500);
    return thinking;
  });
  json words = json::array();
  for (auto& w : words_of({"hello", "world", "how", "are", "you"}))
    words.push_back({{"text", w.text}, {"start", w.start}, {"end", w.end}, {"confidence", w.confidence}});
  json llm = {{"provider", "openai"}, {"apiKey", "sk-123456789"}, {"model", "gpt-4o"}};
  ConnectProxy proxy(srv.port());
  // A name only the proxy can reach: a request that went round it fails.
  const std::string authority = "provider.invalid:" + std::to_string(srv.port());
  // The direct round comes first and adds no tunnel, so the tunnels counted at the end belong to
  // the proxied round.
  for (bool proxied : {false, true}) {
    EnvRestore host("MORVELA_OPENAI_HOST");
    // Optional, so that the proxy settings exist in the second round only and are released when
    // that round ends.
    std::optional<ThroughProxy> through;
    if (proxied) {
      through.emplace(proxy);
      setenv("MORVELA_OPENAI_HOST", ("http://" + authority).c_str(), 1);
    }
    setenv("MORVELA_NETWORK_STALL_SECS", "1", 1);
    auto out = invoke_script({
        {{"cmd", "translate_words"},
         {"id", "t"},
         {"args", {{"words", words}, {"llm", llm}, {"sourceLanguage", "en"}, {"targetLanguage", "de"}}}},
    });
    unsetenv("MORVELA_NETWORK_STALL_SECS");
    json answer;
    for (auto& line : out)
      if (!line.is_discarded() && line.contains("id")) answer = line;
    ASSERT_TRUE(answer.contains("ok")) << proxied << answer.dump();
    std::vector<std::string> sentences;
    for (auto& s : answer["ok"]["sentences"]) sentences.push_back(s["text"]);
    EXPECT_EQ(sentences, (std::vector<std::string>{"Hallo Welt", "Wie geht es dir"})) << proxied;
  }
  // Segmentation and translation each went through a tunnel of their own.
  EXPECT_EQ(proxy.tunnels(), (std::vector<std::string>{authority, authority}));
  // Two rounds with one segmentation and one translation each. A request sent again after the slow
  // answer would raise the count.
  EXPECT_EQ(srv.request_count(), 4u);
}

// Word lists arrive as argument text. A word that gives one of its own fields
// twice is refused, by either command and either way of calling the harness;
// any other repeat, in a word or beside the list, keeps its last value.
TEST_F(Language, WordFieldsGivenTwiceAreRefused) {
  auto& srv = provider();
  srv.set_handler([](const HttpRecorded& r) {
    if (is_segmentation(r)) return chat_reply("Hello world.");
    if (user_text(r).rfind("Transliterate", 0) == 0) return chat_reply("1. namaste\n2. duniya");
    return chat_reply("1. Hallo Welt");
  });
  // The repeated "id" and the repeated "start" inside "ui" are not fields of the word itself, so
  // this word must be accepted. The word `twice` below repeats its own "start" and must not be.
  const std::string hello =
      R"({"id":"w1","text":"hello","start":0,"end":0.5,"confidence":0.9,"id":"w2","ui":{"start":1,"start":2}})";
  const std::string world = R"(["world",0.5,1,0.8])";
  const std::string twice = R"({"text":"world","start":0.5,"end":1,"start":0.6,"confidence":0.8})";
  // The model is given twice outside the word list, where the last value counts. The loop at the
  // end confirms that "llama" was the one sent.
  const std::string llm = R"("llm":{"provider":"groq","apiKey":"gsk-123456789","model":"first","model":"llama"})";
  // The arguments are put together as raw text because a JSON object holds one value for each key,
  // so the repeats would be lost before they reached the command.
  auto list = [](const std::string& a, const std::string& b) { return R"("words":[)" + a + "," + b + "]"; };
  auto translate = [&](const std::string& words) {
    return R"({"sourceLanguage":"en",)" + words + "," + llm + R"(,"targetLanguage":"de"})";
  };
  auto transliterate = [&](const std::string& words) { return "{" + words + "," + llm + R"(,"language":"hi"})"; };
  auto refused = [](const char* command) {
    return std::string("invalid args `words` for command `") + command + "`: duplicate field `start`";
  };

  std::string out;
  // Called directly with the arguments on the command line, the program exits with 1 and prints
  // the error as a JSON string. The request count after it shows that the refusal comes before any
  // network use.
  EXPECT_EQ(run({invoke_path(), "translate_words", translate(list(hello, twice))}, &out), 1);
  EXPECT_EQ(json::parse(out), refused("translate_words"));
  EXPECT_EQ(srv.request_count(), 0u);

  // Builds one script line as text for the same reason, so the repeated keys survive in the second
  // way of calling too.
  auto line = [](const char* id, const char* command, const std::string& args) {
    return R"({"id":")" + std::string(id) + R"(","cmd":")" + command + R"(","args":)" + args + "}";
  };
  // Two scripts give "words" twice. Only the last list counts: a repeat there is refused although
  // the first list was fine, and a repeat in the first list does no harm once a good list replaces
  // it.
  auto lines = invoke_script_lines({
      line("refused", "transliterate_words", transliterate(list(twice, world))),
      line("last list refused", "translate_words", translate(list(hello, world) + "," + list(hello, twice))),
      line("last list read", "translate_words", translate(list(twice, world) + "," + list(hello, world))),
      line("read", "transliterate_words", transliterate(list(hello, world))),
  });
  std::map<std::string, json> answers;
  for (auto& l : lines)
    if (!l.is_discarded() && l.contains("id")) answers[l["id"]] = l;
  EXPECT_EQ(answers["refused"]["error"], refused("transliterate_words"));
  EXPECT_EQ(answers["last list refused"]["error"], refused("translate_words"));
  EXPECT_EQ(answers["last list read"]["ok"]["words"],
            json::parse(R"([{"text":"Hallo","start":0.0,"end":0.5,"confidence":0.85},)"
                        R"({"text":"Welt","start":0.5,"end":1.0,"confidence":0.85}])"));
  EXPECT_EQ(answers["read"]["ok"]["words"],
            json::parse(R"([{"text":"namaste","start":0.0,"end":0.5,"confidence":0.9},)"
                        R"({"text":"duniya","start":0.5,"end":1.0,"confidence":0.8}])"));
  auto requests = srv.requests();
  // Guards the loop below, which would pass without checking anything if no request had been
  // recorded.
  ASSERT_FALSE(requests.empty());
  for (const auto& r : requests) EXPECT_EQ(body_of(r)["model"], "llama");
}
