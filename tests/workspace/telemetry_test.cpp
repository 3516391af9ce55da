/*
 * Tests the queue of usage events and its upload against the loopback report server. Events go
 * into a file in the data folder, and a flush posts the oldest ones and removes them once the
 * server accepts. Tests choose the server's answer, fill the queue or report events, then compare
 * the requests received with what is left in the file. The server is shared by the whole process,
 * so the fixture waits for background work and clears the recorded requests before each test.
 */
#include <atomic>
#include <set>

#include "app/startup.h"
#include "report_server.h"
#include "workspace/telemetry.h"
#include "workspace/usage.h"
#include "workspace/usage_history.h"
#include "ws.h"

using namespace morvela;
using namespace morvela::test;

namespace {

class Telemetry : public IsolatedEnv {
 protected:
  void SetUp() override {
    IsolatedEnv::SetUp();
    // Wait before clearing, or a late upload from earlier work would be counted in this test.
    wait_idle();
    srv().clear();
  }
  void TearDown() override {
    wait_idle();
    // The server outlives the test, so its refusing default is put back for the next one.
    answer(503);
    IsolatedEnv::TearDown();
  }
  static HttpServer& srv() { return report_server(); }
  static void answer(int status) {
    // The status is captured by value because the handler is called long after this function
    // returns.
    srv().set_handler([status](const HttpRecorded&) { return HttpReply{status, {}, ""}; });
  }
  fs::path queue_file() const { return data_dir() / "usage_report_queue.json"; }
  fs::path switch_file() const { return data_dir() / "usage_reporting.json"; }
  // `n` events whose `at` numbers them 0..n-1.
  static std::vector<telemetry::UsageEvent> events(size_t n, uint64_t from = 0) {
    std::vector<telemetry::UsageEvent> out;
    // The `at` values serve as serial numbers, so tests can tell which events were sent or
    // dropped: n = 3 and from = 10 give 10, 11, 12.
    for (size_t i = 0; i < n; ++i) out.push_back({"export", 1.5, from + i, "2024-01-01"});
    return out;
  }
  static std::vector<uint64_t> ats(const std::vector<telemetry::UsageEvent>& q) {
    std::vector<uint64_t> out;
    for (auto& e : q) out.push_back(e.at);
    return out;
  }
  static std::vector<uint64_t> sent_ats(const HttpRecorded& r) {
    std::vector<uint64_t> out;
    json body = json::parse(r.body);
    for (auto& e : body["events"]) out.push_back(e["at"].get<uint64_t>());
    return out;
  }
};

TEST_F(Telemetry, ReportingSwitch) {
  struct Case {
    const char* content;  // nullptr: no file
    // Reporting is on by default. A missing file, broken JSON or a value that is not a boolean all
    // leave it on; an explicit false turns it off.
    bool enabled;
  } cases[] = {{nullptr, true},
               {"{}", true},
               {"not json", true},
               {R"({"enabled":"no"})", true},
               {R"({"enabled":false,"x":1})", false},
               {R"({"enabled":true})", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(none)");
    fs::remove(switch_file());
    if (c.content) spill(switch_file(), c.content);
    EXPECT_EQ(cmd("get_usage_reporting").value, c.enabled);
  }

  telemetry::save_queue(events(3));
  ASSERT_TRUE(cmd("set_usage_reporting", {{"enabled", true}}).ok);
  EXPECT_EQ(slurp(switch_file()), R"({"enabled":true})");
  EXPECT_EQ(telemetry::load_queue().size(), 3u);  // kept, and nothing sent at once
  // Gives a background upload, if one was started, time to arrive before the count.
  wait_idle();
  EXPECT_EQ(srv().request_count(), 0u);

  ASSERT_TRUE(cmd("set_usage_reporting", {{"enabled", false}}).ok);
  EXPECT_EQ(slurp(switch_file()), R"({"enabled":false})");
  // Turning reporting off also discards what was queued.
  EXPECT_FALSE(fs::exists(queue_file()));
  EXPECT_EQ(cmd("get_usage_reporting").value, false);
  // The number 1 is not accepted in place of true.
  EXPECT_FALSE(cmd("set_usage_reporting", {{"enabled", 1}}).ok);
  for (auto& e : fs::directory_iterator(data_dir())) EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos);

  // The switch cannot be written: the queue stays as it was.
  fs::remove(switch_file());
  // A folder that is not empty now stands in the file's place, so the switch cannot be saved.
  fs::create_directories(switch_file() / "x");
  telemetry::save_queue(events(2));
  EXPECT_FALSE(cmd("set_usage_reporting", {{"enabled", false}}).ok);
  EXPECT_EQ(telemetry::load_queue().size(), 2u);
}

TEST_F(Telemetry, ReportingOffQueuesAndSendsNothing) {
  answer(200);
  ASSERT_TRUE(cmd("set_usage_reporting", {{"enabled", false}}).ok);
  ASSERT_TRUE(cmd("record_export", {{"durationSecs", 10}}).ok);
  ASSERT_TRUE(usage::record_transcription(10).ok());
  EXPECT_EQ(cmd("get_usage_history", {{"days", 1}}).value[0]["videos_exported"], 1);  // still counted locally
  // The start-up flush does nothing either, even with a queue file left over.
  spill(queue_file(), dump(json::array()));
  // save_queue writes the file even while reporting is off, which is how the test gets leftover
  // events.
  telemetry::save_queue(events(4));
  auto app = make_app();
  run_setup_hook(*app);
  wait_idle();
  EXPECT_EQ(srv().request_count(), 0u);
  // The start-up hook neither sends nor deletes the leftovers.
  EXPECT_EQ(telemetry::load_queue().size(), 4u);
}

TEST_F(Telemetry, QueueFileAndCap) {
  // The server refuses by default here, so the event stays in the queue to be examined.
  telemetry::report("transcription", -5);
  wait_idle();
  auto q = telemetry::load_queue();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].kind, "transcription");
  EXPECT_EQ(q[0].duration_secs, 0.0);  // never negative
  EXPECT_EQ(q[0].day, usage::get_today_date_string());
  EXPECT_GT(q[0].at, 1700000000u);
  // The file keeps the fields in this order, while the uploaded form, checked in a later test, has
  // them sorted.
  EXPECT_EQ(slurp(queue_file()), R"([{"kind":"transcription","duration_secs":0.0,"at":)" + std::to_string(q[0].at) +
                                     R"(,"day":")" + q[0].day + R"("}])");

  // This fills the queue to its cap of 500. One more makes 501, so the event with `at` 0 is
  // dropped and 1 becomes the first.
  telemetry::save_queue(events(500));
  telemetry::report("export", 2);
  wait_idle();
  q = telemetry::load_queue();
  ASSERT_EQ(q.size(), 500u);
  EXPECT_EQ(q.front().at, 1u);  // the oldest went
  EXPECT_EQ(q.back().kind, "export");
  EXPECT_EQ(q.back().duration_secs, 2.0);

  // An unreadable queue counts as empty.
  for (std::string bad : {std::string("[{\"kind\":\"x\"}]"), std::string("{}"), std::string("[] x"),
                          std::string(R"([{"kind":"export","duration_secs":1,"at":-1,"day":"d"}])")}) {
    // The cases are missing fields, an object instead of an array, text after the array, and a
    // negative `at`, which is unsigned.
    spill(queue_file(), bad);
    EXPECT_TRUE(telemetry::load_queue().empty()) << bad;
  }
  // Saving an empty queue removes the file instead of writing [].
  telemetry::save_queue({});
  EXPECT_FALSE(fs::exists(queue_file()));
}

TEST_F(Telemetry, FlushSendsTheOldestHundred) {
  answer(200);
  telemetry::save_queue(events(250));
  telemetry::flush();
  // flush() returns after the upload is over, so no wait is needed here.
  ASSERT_EQ(srv().request_count(), 1u);
  auto req = srv().requests()[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/api/usage/report");
  EXPECT_EQ(req.header("content-type"), "application/json");
  auto body = json::parse(req.body);
  std::vector<std::string> keys;
  for (auto& [k, v] : body.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"app_version", "device_id", "device_name", "events", "os_info", "platform"}));
  EXPECT_EQ(body["app_version"], "0.2.0");
  EXPECT_FALSE(body["device_id"].get<std::string>().empty());
  // Equal positions mean that the event list begins with exactly this text; if it were absent, the
  // first search would give npos.
  EXPECT_EQ(req.body.find(R"("events":[{"at":0,"day":"2024-01-01","duration_secs":1.5,"kind":"export"},)"),
            req.body.find("\"events\""));
  std::vector<uint64_t> first100;
  for (uint64_t i = 0; i < 100; ++i) first100.push_back(i);
  EXPECT_EQ(sent_ats(req), first100);
  auto q = telemetry::load_queue();
  ASSERT_EQ(q.size(), 150u);
  EXPECT_EQ(q.front().at, 100u);

  // Every 2xx is taken.
  answer(204);
  telemetry::flush();
  // A second batch of 100 went: 250, then 150, then 50.
  EXPECT_EQ(telemetry::load_queue().size(), 50u);
}

TEST_F(Telemetry, RefusedOrUnansweredLeavesTheQueue) {
  telemetry::save_queue(events(5));
  const std::string before = slurp(queue_file());
  answer(500);
  telemetry::flush();
  srv().set_handler([](const HttpRecorded&) { return abrupt_close(); });
  telemetry::flush();
  // One request for each flush: neither the 500 nor the dropped connection was tried again.
  EXPECT_EQ(srv().request_count(), 2u);
  EXPECT_EQ(slurp(queue_file()), before);

  // Nothing queued: no request at all.
  telemetry::save_queue({});
  srv().clear();
  telemetry::flush();
  EXPECT_EQ(srv().request_count(), 0u);
}

TEST_F(Telemetry, EventsQueuedDuringAnUploadStay) {
  // While the first batch is in flight, one event is queued and the cap
  // pushes 30 of the batch out; only what is left of the batch is removed.
  telemetry::save_queue(events(500));
  // Atomic because the server may call the handler on threads of its own.
  std::atomic<int> seen{0};
  srv().set_handler([&](const HttpRecorded&) {
    if (seen++ == 0) {
      // Runs while flush() is still waiting for its answer, so report() must not wait for the
      // upload to end.
      for (int i = 0; i < 30; ++i) telemetry::report("export", 1);
      return HttpReply{200, {}, ""};
    }
    // Later uploads are refused, so the new events stay in the queue to be counted.
    return HttpReply{503, {}, ""};
  });
  telemetry::flush();
  // The handler refers to the local counter, so background uploads must end before this test
  // returns.
  wait_idle();
  auto q = telemetry::load_queue();
  // The batch was 0 to 99, and the cap dropped 0 to 29 of it. Removing the other 70 from 500
  // leaves 430, starting at 100. Removing 100 by count would have lost 100 to 129 unsent.
  ASSERT_EQ(q.size(), 430u);
  EXPECT_EQ(q.front().at, 100u);
  EXPECT_EQ(q.back().kind, "export");
}

TEST_F(Telemetry, OverlappingFlushesNeverSendTwice) {
  answer(200);
  for (int i = 0; i < 3; ++i) telemetry::report("transcription", i);
  wait_idle();
  // The durations 0, 1 and 2 identify the events, and a multiset keeps a repeated one visible. How
  // they are spread over the requests is left open.
  std::multiset<uint64_t> sent;
  size_t total = 0;
  for (auto& r : srv().requests()) {
    auto evs = json::parse(r.body)["events"];
    total += evs.size();
    for (auto& e : evs) sent.insert(static_cast<uint64_t>(e["duration_secs"].get<double>()));
  }
  EXPECT_EQ(total, 3u);
  EXPECT_EQ(sent, (std::multiset<uint64_t>{0, 1, 2}));
  EXPECT_TRUE(telemetry::load_queue().empty());
  EXPECT_FALSE(fs::exists(queue_file()));
}

TEST_F(Telemetry, StartUpFlushWhileOn) {
  answer(200);
  telemetry::save_queue(events(3));
  auto app = make_app();
  run_setup_hook(*app);
  wait_idle();
  // The three events travel in a single request.
  EXPECT_EQ(srv().request_count(), 1u);
  EXPECT_TRUE(telemetry::load_queue().empty());
}

// With no report service configured, events are queued within the cap and
// nothing is sent.
TEST_F(Telemetry, NoServiceConfigured) {
  // Meant for the child process started below, which inherits the empty address.
  setenv("MORVELA_REPORT_URL", "", 1);
  fs::path script = root() / "s.jsonl";
  std::string lines;
  for (int i = 0; i < 3; ++i)
    lines += R"({"cmd":"record_export","args":{"durationSecs":5}})"
             "\n";
  spill(script, lines);
  std::string out;
  int st = run({invoke_path(), "--setup-hook", "--script", script.string()}, &out);
  // Put back before the checks, so that later children see the server again.
  setenv("MORVELA_REPORT_URL", srv().url().c_str(), 1);
  EXPECT_EQ(st, 0) << out;
  // Reads the file that the child left in the shared data folder.
  EXPECT_EQ(telemetry::load_queue().size(), 3u);
  EXPECT_EQ(srv().request_count(), 0u);
}

}  // namespace
