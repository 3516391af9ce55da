/*
 * Registers four small commands in the test binary and sends requests through the dispatcher to
 * check argument decoding, exact error texts, concurrency and cancelling; further tests cover
 * repeated keys and start-up state. Where one reply at a time is enough, a test uses call; the
 * concurrency tests use handle_request with callbacks, so that several commands are pending
 * together. Those tests share the global gate with t_slow: it has to be 0 before a slow command is
 * sent and 1 before its reply is awaited, or that wait never ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "app/dispatcher.h"
#include "app/startup.h"
#include "enhance/slots.h"
#include "export/jobs.h"
#include "support/in_process.h"

using namespace morvela;

namespace {

// Commands that exist only in this test binary, to exercise the conventions.
Result<ojson> t_echo_args(Invocation& call) {
  // TRY leaves the function with the error of a failed read, so the order of these lines decides
  // which argument a bad request is told about.
  TRY(std::string path, call.text("path"));
  TRY(uint32_t count, call.u32("count"));
  TRY(std::optional<bool> raw, call.opt_boolean("raw"));
  TRY(double fps, call.f64("fps"));
  TRY(json doc, call.value("doc"));
  ojson out;
  out["path"] = path;
  out["count"] = count;
  // The reply shows false both for an absent raw and for an explicit false.
  out["raw"] = raw.value_or(false);
  out["fps"] = fps;
  // Going through text moves the value from json, which sorts keys, to ojson, which keeps the
  // order it reads: {"b":1,"a":2} comes out as {"a":2,"b":1}.
  out["doc"] = ojson::parse(doc.dump());
  return out;
}
MORVELA_COMMAND(t_echo_args, Mode::Sync);

// Atomic because the test thread writes it while running t_slow bodies poll it.
std::atomic<int> gate{0};
Result<ojson> t_slow(Invocation&) {
  while (gate.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ojson("slow");
}
MORVELA_COMMAND(t_slow, Mode::Async);

Result<ojson> t_fast(Invocation&) { return ojson("fast"); }
MORVELA_COMMAND(t_fast, Mode::Async);

// Takes no arguments, so its error can come only from the body and not from decoding.
Result<ojson> t_fails(Invocation&) { return Err("This project's file is missing"); }
MORVELA_COMMAND(t_fails, Mode::Async);

using test::call;
using test::named;

}  // namespace

TEST(Dispatcher, ArgumentConventions) {
  auto app = make_app();
  const json good = {{"path", "/a"}, {"count", 3}, {"fps", 25}, {"doc", {{"b", 1}, {"a", 2}}}};
  struct Case {
    const char* what;
    json args;
    std::string error;  // "" = success
  };
  // Each helper changes a copy of good, so a case differs from a valid request only in the keys it
  // names. Passing nullptr here keeps the key with a null value, whereas without removes the key.
  auto with = [&](const char* key, json v) {
    json a = good;
    a[key] = v;
    return a;
  };
  auto with2 = [&](const char* k1, json v1, const char* k2, json v2) {
    json a = good;
    a[k1] = v1;
    a[k2] = v2;
    return a;
  };
  auto without = [&](const char* key) {
    json a = good;
    a.erase(key);
    return a;
  };
  const Case cases[] = {
      {"all good, raw absent", good, ""},
      {"raw null counts as absent", with("raw", nullptr), ""},
      {"extra keys ignored", with("interfaceOnly", 1), ""},
      {"JSON value takes null", with("doc", nullptr), ""},
      {"missing key", without("path"),
       "invalid args `path` for command `t_echo_args`: command t_echo_args missing required key path"},
      {"null text", with("path", nullptr),
       "invalid args `path` for command `t_echo_args`: invalid type: null, expected a string"},
      {"fraction for u32", with("count", 12.5),
       "invalid args `count` for command `t_echo_args`: invalid type: floating point `12.5`, expected u32"},
      {"negative u32", with("count", -1),
       "invalid args `count` for command `t_echo_args`: invalid value: integer `-1`, expected u32"},
      {"u32 too large", with("count", 4294967296LL),
       "invalid args `count` for command `t_echo_args`: invalid value: integer `4294967296`, expected u32"},
      {"string for f64", with("fps", "25"),
       "invalid args `fps` for command `t_echo_args`: invalid type: string \"25\", expected f64"},
      {"wrong optional", with("raw", 1),
       "invalid args `raw` for command `t_echo_args`: invalid type: integer `1`, expected a boolean"},
      // The first failing argument, in decoding order, is the one named.
      {"first failure wins", with2("path", 5, "count", -1),
       "invalid args `path` for command `t_echo_args`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    auto r = call(*app, named("t_echo_args", c.args));
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
    } else {
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(r.error(), c.error) << c.what;
    }
  }
  // Generic values come back with their members sorted by key.
  auto r = call(*app, named("t_echo_args", good));
  ASSERT_TRUE(r.ok());
  // The outer keys keep the order in which t_echo_args sets them. The integer 25 sent for fps
  // returns as 25.0 because it was read as a double.
  EXPECT_EQ(r->dump(), R"({"path":"/a","count":3,"raw":false,"fps":25.0,"doc":{"a":2,"b":1}})");
}

// Argument text reads as a plain parse does (the last of two equal keys
// wins); the repeats are noted beside it, each at the object that has it, and
// a repeat inside a value that a later repeat replaced is no longer there.
TEST(Dispatcher, ArgumentTextNotesRepeatedKeys) {
  struct Case {
    const char* text;
    // Each entry pairs the path to the object with the repeated key; array positions are written
    // as decimal text, so {"x", "1"} is the second element of x, and an empty path is the
    // outermost value.
    std::vector<std::pair<std::vector<std::string>, std::string>> repeats;
  } cases[] = {
      {R"({"a":1,"b":[{"a":1}]})", {}},
      {R"({"a":1,"a":2})", {{{}, "a"}}},
      {R"({"x":[{"k":1},{"k":1,"j":0,"k":2}],"y":{"z":{"k":1,"k":1}}})", {{{"x", "1"}, "k"}, {{"y", "z"}, "k"}}},
      {R"([[0,{"a/b~":0,"a/b~":1}],{"k":[1,2,{"v":1,"v":2}]}])", {{{"0", "1"}, "a/b~"}, {{"1", "k", "2"}, "v"}}},
      {R"({"x":{"y":{"k":1,"k":2}},"x":{"y":{}}})", {{{}, "x"}}},
      {R"({"x":{"k":1},"x":{"k":1,"k":2}})", {{{}, "x"}, {{"x"}, "k"}}},
      {R"({"x":[{"k":1,"k":2}],"y":1,"x":[3],"x":[{"m":0,"m":1}]})", {{{}, "x"}, {{}, "x"}, {{"x", "0"}, "m"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RepeatedKeys repeated;
    json v = parse_noting_repeats(c.text, repeated);
    EXPECT_EQ(v, json::parse(c.text));
    std::vector<std::pair<std::vector<std::string>, std::string>> got;
    for (const auto& r : repeated) got.emplace_back(r.path, r.key);
    // Vectors compare in order, so the sequence of the notes is checked along with their content.
    EXPECT_EQ(got, c.repeats);
  }
  RepeatedKeys repeated;
  // The key a has already repeated when the text breaks off, yet a failed parse has to leave the
  // list empty.
  EXPECT_TRUE(parse_noting_repeats(R"({"a":1,"a":2,)", repeated).is_discarded());
  EXPECT_TRUE(repeated.empty());
  EXPECT_TRUE(parse_noting_repeats("", repeated).is_discarded());
}

TEST(Dispatcher, UnknownNamesAndBytePayloads) {
  auto app = make_app();
  // Names match by exact case: cancel_enhance is a registered command, but its capitalised
  // spellings are not found. The empty name gives an error with two spaces in a row.
  for (const char* name : {"no_such_command", "Cancel_Enhance", "CANCEL_ENHANCE", ""}) {
    auto r = call(*app, named(name, json::object()));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), std::string("Command ") + name + " not found");
  }
  Request raw;
  raw.name = "t_echo_args";
  // The name still resolves for a bytes payload; the failure comes at the first argument read,
  // which is path.
  raw.raw = true;
  raw.body = {1, 2, 3};
  auto r = call(*app, raw);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(
      r.error(),
      "invalid args `path` for command `t_echo_args`: command t_echo_args expected a value for key path but the IPC "
      "call used a bytes payload");
}

TEST(Dispatcher, BodyErrorsPassUnchanged) {
  auto app = make_app();
  auto r = call(*app, named("t_fails", json::object()));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "This project's file is missing");
}

TEST(Dispatcher, AsyncCommandsDoNotWaitForEachOther) {
  auto app = make_app();
  // A test that ran earlier may have left gate at 1, and t_slow would then return at once.
  gate = 0;
  std::promise<std::string> slow, fast;
  auto fs = slow.get_future(), ff = fast.get_future();
  handle_request(*app, named("t_slow", json::object()),
                 [&](Result<ojson> r) { slow.set_value(r->get<std::string>()); });
  handle_request(*app, named("t_fast", json::object()),
                 [&](Result<ojson> r) { fast.set_value(r->get<std::string>()); });
  // Gate is still closed here, so a fast command queued behind the slow one would run into the
  // ten-second limit.
  ASSERT_EQ(ff.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // A zero wait only looks: timeout means the slow reply is still pending, so the fast one did
  // overtake it.
  EXPECT_EQ(fs.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  gate = 1;
  // Besides checking the text, this waits for the slow callback, which refers to promises on this
  // stack.
  EXPECT_EQ(fs.get(), "slow");
  EXPECT_EQ(ff.get(), "fast");
}

TEST(Dispatcher, ManyWaitingCommandsAllRun) {
  // Far more waiting commands than cores: none may starve the others.
  auto app = make_app();
  gate = 0;
  constexpr int kSlow = 64;
  std::atomic<int> done{0};
  for (int i = 0; i < kSlow; ++i) handle_request(*app, named("t_slow", json::object()), [&](Result<ojson>) { done++; });
  std::promise<void> fast;
  handle_request(*app, named("t_fast", json::object()), [&](Result<ojson>) { fast.set_value(); });
  // EXPECT carries on after a timeout, so gate still opens and the slow callbacks, which refer to
  // done on this stack, can be waited for.
  EXPECT_EQ(fast.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  gate = 1;
  while (done.load() < kSlow) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(StartUp, SharedStateIsRegisteredInOrderAndEmpty) {
  auto app = make_app();
  auto order = app->state_order();
  // Registering another shared state changes this count, and swapping the two registrations fails
  // the checks below.
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], std::type_index(typeid(Exports)));
  EXPECT_EQ(order[1], std::type_index(typeid(Enhancer)));
  EXPECT_TRUE(app->state<Exports>().jobs.empty());
  EXPECT_TRUE(app->state<Enhancer>().slots.empty());
}

TEST(CancelEnhance, RemovesTheSlotThenSetsItsFlag) {
  auto app = make_app();
  // As the very first command, with nothing running: succeeds, changes nothing.
  auto r = call(*app, named("cancel_enhance", json::object()));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->is_null());

  auto& table = app->state<Enhancer>();
  // The test keeps its own shared pointer to each flag, so it can still read the flag after the
  // command has erased the slot from the table.
  auto preview = std::make_shared<std::atomic<bool>>(false);
  auto batch = std::make_shared<std::atomic<bool>>(false);
  table.slots["preview"] = preview;
  table.slots["batch"] = batch;

  // An empty argument object cancels "preview"; other slots stay.
  ASSERT_TRUE(call(*app, named("cancel_enhance", json::object())).ok());
  EXPECT_TRUE(preview->load());
  EXPECT_FALSE(batch->load());
  EXPECT_EQ(table.slots.count("preview"), 0u);

  ASSERT_TRUE(call(*app, named("cancel_enhance", {{"slot", nullptr}})).ok());  // null = absent
  // Cancelling a slot that is not in the table succeeds too, and batch stays unset after both
  // calls.
  ASSERT_TRUE(call(*app, named("cancel_enhance", {{"slot", "unknown"}})).ok());
  EXPECT_FALSE(batch->load());
  ASSERT_TRUE(call(*app, named("cancel_enhance", {{"slot", "batch"}})).ok());
  EXPECT_TRUE(batch->load());
  EXPECT_TRUE(table.slots.empty());

  // Only an absent or null slot falls back to the default; a value of the wrong type is an error.
  auto bad = call(*app, named("cancel_enhance", {{"slot", 3}}));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(),
            "invalid args `slot` for command `cancel_enhance`: invalid type: integer `3`, expected a string");
}
