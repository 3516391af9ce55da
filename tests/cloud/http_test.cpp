/*
 * Drives http::send and http::stream against a local test server and compares what the client
 * returns with what the server recorded. The server plays queued replies in the order they were
 * pushed, or asks a handler for each one. An HTTP status such as 401 is still a successful result;
 * the error side is for transfers that did not complete. The timing cases set limits per request
 * and have the server pause for longer than one limit but less than another.
 */
#include <gtest/gtest.h>

#include "platform/http.h"
#include "support/http_server.h"

using namespace morvela;
using morvela::test::HttpReply;
using morvela::test::HttpServer;

TEST(Http, GetRecordsHeadersQueryAndStatusText) {
  HttpServer srv;
  srv.push(HttpReply{401, {{"Content-Type", "application/json"}, {"X-Thing", "a"}}, R"({"error":"bad key"})"});
  http::Request req;
  req.url = srv.url() + "/v1/path?" + http::query_string({{"model", "nova 3"}, {"b", "x&y"}});
  req.headers = {{"Authorization", "Token abc"}, {"Accept", "application/json"}};
  auto r = http::send(req);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 401);
  EXPECT_EQ(r->status_text, "Unauthorized");
  EXPECT_EQ(r->body, R"({"error":"bad key"})");
  // Header names come back in lower case, so lookups must use that form whatever the server sent.
  EXPECT_EQ(r->headers["x-thing"], "a");
  EXPECT_EQ(r->headers["content-type"], "application/json");
  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  // query_string writes a space as %20 and escapes the ampersand, so a value cannot split into a
  // second parameter.
  EXPECT_EQ(reqs[0].target, "/v1/path?model=nova%203&b=x%26y");
  EXPECT_EQ(reqs[0].header("authorization"), "Token abc");
  EXPECT_FALSE(reqs[0].has_header("expect"));
}

TEST(Http, PostBodyAndMultipartInFieldOrder) {
  HttpServer srv;
  srv.set_handler([](const test::HttpRecorded&) { return test::json_reply(200, "{}"); });
  http::Request req;
  req.method = "POST";
  req.url = srv.url() + "/raw";
  req.headers = {{"Content-Type", "audio/flac"}};
  // The explicit length matters: the literal starts with a NUL byte, and the plain constructor
  // would give an empty string. The body must arrive with all 8 bytes.
  req.body = std::string("\0\1binary", 8);
  ASSERT_TRUE(http::send(req).ok());

  http::Request mp;
  mp.method = "POST";
  mp.url = srv.url() + "/form";
  // Each field is name, value, file name and content type, the last two being optional. The checks
  // below go by index, so the form must keep this order.
  mp.multipart = {{"file", std::string("fLaC\0data", 9), "audio.flac", "audio/flac"},
                  {"model", "whisper-1", std::nullopt, std::nullopt},
                  {"response_format", "verbose_json", std::nullopt, std::nullopt}};
  ASSERT_TRUE(http::send(mp).ok());

  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].body, std::string("\0\1binary", 8));
  EXPECT_EQ(reqs[0].header("content-type"), "audio/flac");
  auto fields = HttpServer::parse_multipart(reqs[1].body, reqs[1].header("content-type"));
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].name, "file");
  EXPECT_EQ(fields[0].filename.value_or(""), "audio.flac");
  EXPECT_EQ(fields[0].content_type.value_or(""), "audio/flac");
  EXPECT_EQ(fields[0].value, std::string("fLaC\0data", 9));
  EXPECT_EQ(fields[1].name, "model");
  EXPECT_EQ(fields[1].value, "whisper-1");
  EXPECT_EQ(fields[2].name, "response_format");
}

TEST(Http, ControlCharacterInHeaderIsRefusedBeforeSending) {
  HttpServer srv;
  srv.set_handler([](const test::HttpRecorded&) { return test::json_reply(200, "{}"); });
  // The four values carry CR LF, a lone LF, a NUL (hence the explicit length of 4) and DEL.
  for (std::string bad : std::vector<std::string>{"key\r\nX-Injected: 1", "key\n", std::string("ke\0y", 4), "k\x7f"}) {
    http::Request req;
    req.url = srv.url() + "/";
    req.headers = {{"Authorization", "Bearer " + bad}};
    auto r = http::send(req);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().find("key"), std::string::npos) << "the value must not appear in the error";
  }
  // A tab counts as a control character too, even in the middle of a value.
  EXPECT_TRUE(http::has_control_chars("a\tb"));
  EXPECT_FALSE(http::has_control_chars("Token abc-123"));
  // The refusal comes before connecting: four attempts leave the server with no connection at all.
  EXPECT_EQ(srv.connection_count(), 0u);
}

TEST(Http, TransportFailures) {
  HttpServer srv;
  srv.push(test::abrupt_close());
  http::Request req;
  req.url = srv.url() + "/";
  auto r = http::send(req);
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());

  HttpReply cut{200, {}, std::string(1000, 'x')};
  // Only 10 of the 1000 body bytes are sent. The call has to fail instead of returning the short
  // body as if it were whole.
  cut.truncate_body_at = 10;
  srv.push(cut);
  EXPECT_FALSE(http::send(req).ok());

  http::Request nowhere;
  {
    // The server lives only inside this block, so nothing listens on its port once the request is
    // sent. The URL is a copied string and outlives it.
    HttpServer gone;
    nowhere.url = gone.url() + "/";
  }
  auto c = http::send(nowhere);
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error(), "Couldn't connect to server");
}

TEST(Http, RedirectsOnlyToHttps) {
  HttpServer srv;
  srv.push(HttpReply{302, {{"Location", srv.url() + "/elsewhere"}}, ""});
  // Queued so that a followed redirect would get a good answer and show up as a second request.
  // The count of one below proves that the Authorization header went no further than the first
  // address.
  srv.push(test::json_reply(200, "{}"));
  http::Request req;
  req.url = srv.url() + "/start";
  req.headers = {{"Authorization", "Bearer secret"}};
  auto r = http::send(req);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(srv.request_count(), 1u);
}

TEST(Http, StreamDeliversChunksAndCanAbort) {
  HttpServer srv;
  // Large enough to arrive in more than one piece, which the abort case below depends on.
  std::string big(300000, 'a');
  srv.push(HttpReply{200, {{"Content-Type", "application/octet-stream"}}, big});
  srv.push(HttpReply{200, {}, big});
  http::Request req;
  req.url = srv.url() + "/file";
  long seen_status = 0;
  std::string got;
  std::string length;
  auto r = http::stream(
      req,
      [&](long status, const std::map<std::string, std::string>& h) {
        seen_status = status;
        auto it = h.find("content-length");
        if (it != h.end()) length = it->second;
      },
      [&](const char* d, size_t n) {
        got.append(d, n);
        return true;
      });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, 200);
  EXPECT_EQ(seen_status, 200);
  EXPECT_EQ(length, "300000");
  EXPECT_EQ(got, big);

  size_t calls = 0;
  // The header callback may be null. The body callback returns true on its first call (1 < 2) and
  // false on its second, and that false ends the transfer with "aborted".
  auto a = http::stream(req, nullptr, [&](const char*, size_t) { return ++calls < 2; });
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "aborted");
}

TEST(Http, StatusLinesComeFromOwnTable) {
  EXPECT_EQ(http::status_line(401), "401 Unauthorized");
  EXPECT_EQ(http::status_line(429), "429 Too Many Requests");
  // A code without an entry in the table is given as the bare number, with no trailing space.
  EXPECT_EQ(http::status_line(599), "599");
  // Encoding works on UTF-8 bytes, so ü becomes two escapes, and the slash is escaped as well.
  EXPECT_EQ(http::url_encode("a b/ü"), "a%20b%2F%C3%BC");
}

// A transfer is given up when no byte has moved for the stall limit, at any
// point: before the answer (the request grants no longer wait for it), or
// part-way through its body. One that keeps
// moving, however slowly, runs to its end past that limit.
TEST(Http, AStalledTransferIsAbandonedAndASlowOneIsNot) {
  // The three replies are consumed in the order they are pushed, so the three calls further down
  // must keep the same order.
  HttpServer srv;
  HttpReply silent_body{200, {}, std::string(5000, 'x')};
  silent_body.silent_after = 1000;
  srv.push(silent_body);
  HttpReply no_answer;
  no_answer.no_answer = true;
  srv.push(no_answer);
  HttpReply slow{200, {}, std::string(12, 's')};
  // 12 pieces at 250 ms take three times the stall limit of 1 s, yet no single gap comes near it.
  // This would fail if the limit covered the whole transfer.
  slow.piece_size = 1;
  slow.pause = std::chrono::milliseconds(250);  // 3 s in all, a byte every quarter second
  srv.push(slow);

  http::Request req;
  req.url = srv.url() + "/model.bin";
  req.stall_secs = 1;
  const std::string stalled = "The connection stalled: nothing arrived for 1 s. Check your connection and try again.";
  std::string got;
  auto mid_body = http::stream(req, nullptr, [&](const char* d, size_t n) {
    got.append(d, n);
    return true;
  });
  ASSERT_FALSE(mid_body.ok());
  EXPECT_EQ(mid_body.error(), stalled);
  // The bytes that came before the silence were already handed to the callback, so a caller can
  // hold partial data when the call fails.
  EXPECT_EQ(got.size(), 1000u);
  EXPECT_TRUE(http::is_stall(mid_body.error()));

  // No answer_secs is set on this request, so the wait for the first byte falls under the 1 s
  // stall limit too.
  auto before_answer = http::send(req);
  ASSERT_FALSE(before_answer.ok());
  EXPECT_EQ(before_answer.error(), stalled);

  auto moving = http::send(req);
  ASSERT_TRUE(moving.ok()) << moving.error();
  EXPECT_EQ(moving->body, std::string(12, 's'));

  EXPECT_EQ(http::stall_message(60),
            "The connection stalled: nothing arrived for 60 s. Check your connection and try again.");
}

// A request may grant the server a long wait between its last byte and the
// first byte of the answer: a server that thinks past the stall limit is
// then answered in full, whether the request carried a raw body or a form.
// The rest of the transfer keeps the stall limit: a server that never
// answers is given up after the granted wait, and one that stops taking the
// upload, or falls silent once its answer has begun, after the stall limit.
TEST(Http, AServerMayThinkBeforeItAnswersWhenTheRequestAllowsIt) {
  HttpServer srv;
  // 2.5 s of silence lies between the two limits used below: past stall_secs = 1 and well within
  // answer_secs = 30.
  auto thinking = [] {
    HttpReply r{200, {}, "done"};
    r.answer_after = std::chrono::milliseconds(2500);
    return r;
  };
  http::Request raw;
  raw.method = "POST";
  raw.url = srv.url() + "/v1/listen";
  raw.body = std::string(200 * 1024, 'a');
  raw.stall_secs = 1;
  raw.answer_secs = 30;
  http::Request form = raw;
  // The form starts as a copy of the raw request, so its body is emptied to leave the multipart
  // fields as the only payload.
  form.body.clear();
  form.multipart = {{"file", std::string(200 * 1024, 'f'), std::string("audio.flac"), std::string("audio/flac")},
                    {"model", "m", std::nullopt, std::nullopt}};
  for (const auto* req : {&raw, &form}) {
    srv.push(thinking());
    auto r = http::send(*req);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->body, "done");
  }
  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].body.size(), 200u * 1024);
  EXPECT_EQ(HttpServer::parse_multipart(reqs[1].body, reqs[1].header("content-type")).size(), 2u);

  const std::string stalled = "The connection stalled: nothing arrived for 1 s. Check your connection and try again.";
  HttpReply never;
  never.no_answer = true;
  srv.push(never);
  http::Request short_wait = raw;
  // Twice the stall limit, so the message shows which of the two ran out: 2 s here, where a stall
  // would say 1 s.
  short_wait.answer_secs = 2;
  auto unanswered = http::send(short_wait);
  ASSERT_FALSE(unanswered.ok());
  EXPECT_EQ(unanswered.error(), "the server did not answer within 2 s.");
  // An unanswered request is not classed as a stall, so callers can tell the two apart.
  EXPECT_FALSE(http::is_stall(unanswered.error()));

  HttpReply silent_body{200, {}, std::string(5000, 'x')};
  silent_body.silent_after = 1000;
  srv.push(silent_body);
  // This request still grants 30 s for the answer, but that grant ends once the answer has begun.
  // The silence after 1000 bytes is then measured against 1 s.
  auto mid_body = http::send(raw);
  ASSERT_FALSE(mid_body.ok());
  EXPECT_EQ(mid_body.error(), stalled);

  // Far more than the system buffers of both ends hold: the upload stops
  // moving long before it is whole. Last: the server sits on it a while.
  HttpReply unread;
  unread.stop_reading = true;
  // Longer than the client's 1 s limit, so the client gives up first.
  unread.silent_for = std::chrono::milliseconds(1500);
  srv.push(unread);
  http::Request big = raw;
  big.body = std::string(32 * 1024 * 1024, 'b');
  auto upload = http::send(big);
  ASSERT_FALSE(upload.ok());
  EXPECT_EQ(upload.error(), stalled);

  // Whole minutes are written as minutes (120 gives "2 min"), while 90 is not a whole number of
  // them and stays in seconds. The stall message differs: it writes 60 as "60 s".
  for (auto [secs, text] : std::vector<std::pair<double, std::string>>{
           {600, "10 min"}, {120, "2 min"}, {90, "90 s"}, {1, "1 s"}, {0.5, "0.5 s"}})
    EXPECT_EQ(http::no_answer_message(secs), "the server did not answer within " + text + ".") << secs;
}
