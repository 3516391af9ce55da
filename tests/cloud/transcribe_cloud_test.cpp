// The transcribe_cloud command against a loopback server standing in for
// Deepgram, OpenAI and Groq, with the real ffmpeg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "cloud/fixtures.h"
#include "speech/cloud.h"
#include "support/http_proxy.h"
#include "support/http_server.h"
#include "support/support.h"

using namespace morvela;
using namespace morvela::test;
namespace fs = std::filesystem;

namespace {

// Runs the transcribe_cloud command from end to end: the media is turned into FLAC and uploaded to
// a local server, and the answer is printed as a list of words. The fixture points the provider
// hosts at that server. Most tests queue replies, invoke the command, then check the printed line,
// the recorded requests and that the temp directory is empty. Replies must be pushed before the
// invoke that uses them. Time limits are passed through environment variables, in seconds, which
// are set just before the invokes and unset straight after.
const char* kDeepgramAnswer = R"({"results":{"channels":[{"alternatives":[{"words":[
  {"word":"hello","punctuated_word":"Hello,","start":0.5,"end":0.9,"confidence":0.99},
  {"word":" world ","start":1,"end":1.5},
  {"punctuated_word":3,"word":"x","start":"2","end":2.5,"confidence":0.5}]}]}]}})";

// Has no confidence values and has stray spaces around the words, so the expected output shows
// both the default of 0.95 and the trimming.
const char* kOpenAiAnswer =
    R"({"text":"hi there","words":[{"word":" hi","start":0,"end":0.4},{"word":"there ","start":0.5,"end":1}]})";

// The answer line exactly as printed (key order included).
std::string answer_text(const InvokeResult& r) {
  // Returns the last line of the output. Trailing newlines go first, because otherwise the search
  // for the last newline would find the final one and leave an empty string. The text is compared
  // unparsed, since a parsed value would not show the key order.
  std::string out = r.out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
}

// All three providers share one server, so the tests tell the routes apart by path and by the form
// of the Authorization header.
class CloudTranscription : public IsolatedEnv {
 protected:
  // srv is declared further down but is a member, so it is already constructed when this body asks
  // for its address.
  CloudTranscription() {
    env_overrides["MORVELA_DEEPGRAM_HOST"] = srv.url();
    // The trailing slash is deliberate: the request path must still come out as
    // /v1/audio/transcriptions, without a doubled slash.
    env_overrides["MORVELA_OPENAI_HOST"] = srv.url() + "/";
    env_overrides["MORVELA_GROQ_HOST"] = srv.url();
  }
  // Builds the command's arguments with working defaults. The key is padded with spaces, and the
  // header checks expect it trimmed.
  json args(const std::string& provider, const fs::path& media, json extra = json::object()) {
    json a = {{"videoPath", media.string()},
              {"provider", provider},
              {"apiKey", "  key-123456789  "},
              {"language", "auto"},
              {"model", provider == "deepgram" ? "nova-3" : "whisper-1"}};
    // An entry in extra replaces the default of the same name, which is how a test swaps in a bad
    // key or another media path.
    for (auto& [k, v] : extra.items()) a[k] = v;
    return a;
  }
  void expect_no_temp_files() { EXPECT_EQ(temp_leftovers(temp_dir()), std::vector<std::string>{}); }
  HttpServer srv;
};

}  // namespace

TEST_F(CloudTranscription, DeepgramRequestAndAnswer) {
  srv.push(json_reply(200, kDeepgramAnswer));
  auto media = test::media::sine_wav(1.0);
  auto r = invoke("transcribe_cloud",
                  args("deepgram", media, {{"keyterms", {"New York", " x&y "}}, {"fillerWords", true}}));
  ASSERT_TRUE(r.ok()) << r.out << r.err;
  // The first word takes punctuated_word over word. The second is trimmed and gets the default
  // confidence of 0.95. In the third, punctuated_word is a number, so word is used instead, and
  // the start given as the string "2" reads as 0.0.
  EXPECT_EQ(answer_text(r), R"([{"text":"Hello,","start":0.5,"end":0.9,"confidence":0.99},)"
                            R"({"text":"world","start":1.0,"end":1.5,"confidence":0.95},)"
                            R"({"text":"x","start":0.0,"end":2.5,"confidence":0.5}])");
  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path(), "/v1/listen");
  // Spaces become plus signs here, and the padding around " x&y " is kept. The language "auto"
  // turns into detect_language=true instead of a language parameter.
  EXPECT_EQ(reqs[0].query(),
            "model=nova-3&smart_format=true&filler_words=true&detect_language=true&keyterm=New+York&keyterm=+x%26y+");
  EXPECT_EQ(reqs[0].header("authorization"), "Token key-123456789");
  EXPECT_EQ(reqs[0].header("content-type"), "audio/flac");
  // The media was a WAV, so this marker at the start of the body shows it was converted before the
  // upload.
  EXPECT_EQ(reqs[0].body.substr(0, 4), "fLaC");
  expect_no_temp_files();

  // Counted in today's statistics with the media's duration.
  auto usage = invoke("get_usage_history", {{"days", 1}});
  ASSERT_TRUE(usage.ok()) << usage.out;
  EXPECT_EQ(usage.answer[0]["videos_processed"], 1);
  // One second of media is 1/60 of a minute, about 0.0167.
  EXPECT_NEAR(usage.answer[0]["minutes_transcribed"].get<double>(), 1.0 / 60.0, 1e-3);

  // A failed transcription is not counted.
  srv.push(json_reply(500, "down"));
  ASSERT_FALSE(invoke("transcribe_cloud", args("deepgram", media)).ok());
  EXPECT_EQ(invoke("get_usage_history", {{"days", 1}}).answer[0]["videos_processed"], 1);
}

TEST_F(CloudTranscription, OpenAiAndGroqMultipartForms) {
  auto media = test::media::sine_wav(1.0);
  srv.push(json_reply(200, kOpenAiAnswer));
  // A prompt with content is sent exactly as given, surrounding spaces included.
  auto r = invoke("transcribe_cloud", args("openai", media, {{"language", "en"}, {"prompt", "  Names: Ada  "}}));
  ASSERT_TRUE(r.ok()) << r.out << r.err;
  EXPECT_EQ(answer_text(r), R"([{"text":"hi","start":0.0,"end":0.4,"confidence":0.95},)"
                            R"({"text":"there","start":0.5,"end":1.0,"confidence":0.95}])");
  srv.push(json_reply(200, R"({"text":""})"));
  // A prompt of spaces alone and the language "auto" are both left out of the form, as the shorter
  // field list for this request shows.
  auto g = invoke("transcribe_cloud", args("groq", media, {{"prompt", "   "}, {"language", "auto"}}));
  ASSERT_TRUE(g.ok()) << g.out;
  EXPECT_EQ(answer_text(g), "[]");
  srv.push(json_reply(200, R"({"words":[]})"));
  // An empty language is still sent, as an empty field, whereas a null prompt adds no field. That
  // makes "language=" the last one.
  ASSERT_TRUE(invoke("transcribe_cloud", args("groq", media, {{"language", ""}, {"prompt", nullptr}})).ok());

  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].path(), "/v1/audio/transcriptions");
  EXPECT_EQ(reqs[0].header("authorization"), "Bearer key-123456789");
  // Flattens a form into name=value strings so that fields and their order compare in one step.
  // For the file, its name and content type stand in for the audio bytes.
  auto names = [](const HttpRecorded& req) {
    std::vector<std::string> out;
    for (auto& f : HttpServer::parse_multipart(req.body, req.header("content-type")))
      out.push_back(f.name + "=" +
                    (f.name == "file" ? f.filename.value_or("") + ";" + f.content_type.value_or("") : f.value));
    return out;
  };
  EXPECT_EQ(names(reqs[0]),
            (std::vector<std::string>{"file=audio.flac;audio/flac", "model=whisper-1", "response_format=verbose_json",
                                      "timestamp_granularities[]=word", "language=en", "prompt=  Names: Ada  "}));
  EXPECT_EQ(reqs[1].path(), "/openai/v1/audio/transcriptions");
  EXPECT_EQ(names(reqs[1]),
            (std::vector<std::string>{"file=audio.flac;audio/flac", "model=whisper-1", "response_format=verbose_json",
                                      "timestamp_granularities[]=word"}));
  EXPECT_EQ(names(reqs[2]).back(), "language=");
  expect_no_temp_files();
}

TEST_F(CloudTranscription, ErrorsAndRefusals) {
  auto media = test::media::sine_wav(1.0);
  // One row per failure. The expected number of connections separates what is refused before any
  // network use from what fails once the provider has been reached.
  struct Case {
    std::string provider;
    json extra;
    // When empty, nothing is queued, because the command must fail without needing a reply.
    std::optional<HttpReply> reply;
    std::string message;  // exact, or a prefix when it ends with '*'
    size_t connections;
  };
  // Provider names are case-sensitive, so "Deepgram" is unknown. Keys with line breaks inside
  // survive trimming and fail when the request is sent, before a connection is opened.
  std::vector<Case> cases = {
      {"Deepgram", {}, std::nullopt, "Unknown transcription provider: Deepgram", 0},
      {"groq", {{"apiKey", "   "}}, std::nullopt, "No Groq API key \u2014 add one in Settings", 0},
      {"openai",
       {},
       json_reply(401, R"({"error":{"message":"Incorrect API key provided"}})"),
       R"(OpenAI error: {"error":{"message":"Incorrect API key provided"}})",
       1},
      {"openai", {{"apiKey", "sk-line\r\nX-Injected: yes"}}, std::nullopt, "OpenAI request failed: *", 0},
      {"deepgram", {{"apiKey", "dg\nkey"}}, std::nullopt, "Deepgram request failed: *", 0},
      {"deepgram", {}, abrupt_close(), "Deepgram request failed: *", 1},
      {"groq",
       {},
       HttpReply{200, {{"Content-Type", "text/html"}}, "<html>oops</html>"},
       "error decoding response body: *",
       1},
      {"openai", {{"videoPath", "/nonexistent/clip.mp4"}}, std::nullopt, "*", 0},
  };
  for (const auto& c : cases) {
    // The server's count runs on across rows, so each row is judged by the difference.
    size_t before = srv.connection_count();
    if (c.reply) srv.push(*c.reply);
    auto r = invoke("transcribe_cloud", args(c.provider, media, c.extra));
    ASSERT_FALSE(r.ok()) << c.message;
    std::string msg = r.error_message();
    // A lone "*" leaves an empty prefix, which matches whatever the message is. The missing media
    // file is therefore only required to fail, without a connection.
    if (c.message.back() == '*') EXPECT_EQ(msg.rfind(c.message.substr(0, c.message.size() - 1), 0), 0u) << msg;
    else EXPECT_EQ(msg, c.message);
    EXPECT_EQ(msg.find("key-123456789"), std::string::npos) << msg;
    EXPECT_EQ(msg.find("sk-line"), std::string::npos) << msg;
    EXPECT_EQ(srv.connection_count() - before, c.connections) << c.message;
    expect_no_temp_files();
  }
  // A provider that echoes the key back in its error body.
  srv.push(json_reply(403, R"({"err":"key key-123456789 is revoked"})"));
  auto echo = invoke("transcribe_cloud", args("openai", media));
  // The trimmed key is what gets replaced, and the rest of the provider's body is passed on word
  // for word.
  EXPECT_EQ(echo.error_message(), R"(OpenAI error: {"err":"key [redacted] is revoked"})");
}

// A provider that takes the upload and then says nothing is given up after
// the wait for an answer (two seconds here, past the stall limit of one)
// with the request-failed message; the next try goes through.
TEST_F(CloudTranscription, AProviderThatNeverAnswersIsGivenUp) {
  auto media = test::media::sine_wav(1.0);
  HttpReply silent;
  silent.no_answer = true;
  // The silent reply is queued first and so meets the first invoke; the second invoke gets the
  // good answer.
  srv.push(silent);
  srv.push(json_reply(200, kOpenAiAnswer));
  setenv("MORVELA_NETWORK_STALL_SECS", "1", 1);
  setenv("MORVELA_NETWORK_ANSWER_SECS", "2", 1);
  auto unanswered = invoke("transcribe_cloud", args("groq", media));
  auto again = invoke("transcribe_cloud", args("groq", media));
  // Unset before the checks: a failing ASSERT leaves the test at once and would carry the short
  // limits into later tests.
  unsetenv("MORVELA_NETWORK_STALL_SECS");
  unsetenv("MORVELA_NETWORK_ANSWER_SECS");
  EXPECT_EQ(unanswered.error_message(), "Groq request failed: the server did not answer within 2 s.");
  ASSERT_TRUE(again.ok()) << again.out << again.err;
  EXPECT_EQ(again.answer.size(), 2u);
  expect_no_temp_files();
}

// Transcribing takes the provider a while before it says anything: an answer
// that starts well past the stall limit is waited for, on both routes.
TEST_F(CloudTranscription, AProviderThatThinksPastTheStallLimitIsWaitedFor) {
  auto media = test::media::sine_wav(1.0);
  struct Case {
    const char* provider;
    const char* answer;
    // The number of words expected back: three in the Deepgram answer, two in the OpenAI one.
    size_t words;
  };
  for (auto [provider, answer, words] : {Case{"deepgram", kDeepgramAnswer, 3}, Case{"openai", kOpenAiAnswer, 2}}) {
    HttpReply thinking = json_reply(200, answer);
    // Two and a half times the stall limit set below. The wait for an answer is not overridden
    // here, so its default has to cover the delay.
    thinking.answer_after = std::chrono::milliseconds(2500);
    srv.push(thinking);
    setenv("MORVELA_NETWORK_STALL_SECS", "1", 1);
    auto r = invoke("transcribe_cloud", args(provider, media));
    unsetenv("MORVELA_NETWORK_STALL_SECS");
    ASSERT_TRUE(r.ok()) << provider << r.out << r.err;
    EXPECT_EQ(r.answer.size(), words) << provider;
  }
  EXPECT_EQ(srv.request_count(), 2u);
  expect_no_temp_files();
}

// Behind an office's proxy the request goes through a tunnel, which the
// proxy answers itself at once: that answer is not the provider's, so the
// wait for the provider's answer still holds. One that thinks past the stall
// limit is waited for; one that never answers is given up after the wait
// for an answer, not after the stall limit.
TEST_F(CloudTranscription, BehindATunnellingProxyTheProviderIsStillWaitedFor) {
  auto media = test::media::sine_wav(1.0);
  ConnectProxy proxy(srv.port());
  ThroughProxy through(proxy);
  // A name only the proxy can reach: a request that went round it fails.
  const std::string authority = "provider.invalid:" + std::to_string(srv.port());
  setenv("MORVELA_GROQ_HOST", ("http://" + authority).c_str(), 1);
  setenv("MORVELA_NETWORK_STALL_SECS", "1", 1);
  // Four seconds leaves room for the 2.5 s of thinking, so the first request succeeds. The second
  // runs into this limit, and its message names 4 s, not the 1 s of the stall limit.
  setenv("MORVELA_NETWORK_ANSWER_SECS", "4", 1);
  HttpReply thinking = json_reply(200, kOpenAiAnswer);
  thinking.answer_after = std::chrono::milliseconds(2500);
  srv.push(thinking);
  HttpReply silent;
  silent.no_answer = true;
  srv.push(silent);
  auto answered = invoke("transcribe_cloud", args("groq", media));
  auto unanswered = invoke("transcribe_cloud", args("groq", media));
  // Both variables are cleared once the two invokes are done and before the first ASSERT can
  // return.
  unsetenv("MORVELA_NETWORK_STALL_SECS");
  unsetenv("MORVELA_NETWORK_ANSWER_SECS");
  ASSERT_TRUE(answered.ok()) << answered.out << answered.err;
  EXPECT_EQ(answered.answer.size(), 2u);
  EXPECT_EQ(unanswered.error_message(), "Groq request failed: the server did not answer within 4 s.");
  // Each request opened its own tunnel to the provider's name, which confirms that neither went
  // directly to the server.
  EXPECT_EQ(proxy.tunnels(), (std::vector<std::string>{authority, authority}));
  EXPECT_EQ(srv.request_count(), 2u);
  expect_no_temp_files();
}

TEST_F(CloudTranscription, VideoWithoutAudioFailsAtExtraction) {
  auto r = invoke("transcribe_cloud", args("openai", test::media::video_no_audio(1.0)));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.error_message(), "This file has no sound to transcribe.");
  // The command stops while extracting the sound, before any provider is contacted.
  EXPECT_EQ(srv.connection_count(), 0u);
  expect_no_temp_files();
}

// Adds nothing to the fixture, but gives the long-audio case a suite name of its own to filter by.
class CloudChunkedRoute : public CloudTranscription {};

TEST_F(CloudChunkedRoute, LargeAudioIsCutSentAndMerged) {
  // 700 s is cut at 0, 290 and 580, which makes the three requests expected below.
  auto media = noise_700s();
  int calls = 0;
  // Picks the answer by the order of the calls, so this relies on the pieces being sent first to
  // last. The times in each answer count from the start of its own piece.
  srv.set_handler([&](const HttpRecorded&) {
    ++calls;
    if (calls == 1) return json_reply(200, R"({"words":[{"word":"one","start":10,"end":299}]})");
    if (calls == 2)
      return json_reply(200,
                        R"({"words":[{"word":"early","start":8.8,"end":9.2},{"word":"two","start":8.95,"end":9.4}]})");
    return json_reply(200, R"({"words":[{"word":"three","start":5,"end":6}]})");
  });
  auto r = invoke("transcribe_cloud", args("groq", media, {{"language", "de"}}));
  ASSERT_TRUE(r.ok()) << r.out << r.err;
  // The second piece is shifted by 290: "early" lands at 298.8, before the merged end of 299, and
  // is dropped, while "two" at 298.95 is near enough to stay. The third is shifted by 580, so 5
  // becomes 585.
  EXPECT_EQ(answer_text(r), R"([{"text":"one","start":10.0,"end":299.0,"confidence":0.95},)"
                            R"({"text":"two","start":298.95,"end":299.4,"confidence":0.95},)"
                            R"({"text":"three","start":585.0,"end":586.0,"confidence":0.95}])");
  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 3u);
  for (const auto& q : reqs) {
    auto fields = HttpServer::parse_multipart(q.body, q.header("content-type"));
    ASSERT_FALSE(fields.empty());
    // 20971520 is 20 x 1024 x 1024 bytes. The whole file is larger than that, so each piece has to
    // come in below it.
    EXPECT_LT(fields[0].value.size(), 20971520u);
    EXPECT_EQ(fields[0].value.substr(0, 4), "fLaC");
  }
  expect_no_temp_files();

  // The second of three chunks fails: its message, and no file is left.
  calls = 0;
  // Forgets the three requests of the first run, so that the count below covers the second run
  // alone.
  srv.clear();
  srv.set_handler([&](const HttpRecorded&) {
    ++calls;
    if (calls == 2) return json_reply(500, "overloaded");
    return json_reply(200, R"({"words":[]})");
  });
  auto f = invoke("transcribe_cloud", args("openai", media));
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error_message(), "OpenAI error: overloaded");
  // The third piece is never sent: the run stops at the first piece that fails.
  EXPECT_EQ(srv.request_count(), 2u);
  expect_no_temp_files();
}
