#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>

#include "app/dispatcher.h"
#include "app/startup.h"
#include "credentials/stand_in_keyring.h"
#include "support/in_process.h"
#include "support/support.h"

using namespace morvela;
using morvela::test::IsolatedEnv;
namespace fs = std::filesystem;

namespace {

const char* kSecret = "gsk_TESTKEY_0123456789abcdef";

const char* kNoNewKeyring =
    "The system keyring's window asking for a new keyring's password was closed or could not be shown.";

// Runs a harness script inside a private D-Bus session with gnome-keyring (a
// real Secret Service): unlocked with a login keyring, or without any keyring
// yet and with no display for its window asking for a new keyring's password.
std::vector<json> with_keyring(const fs::path& root, const std::vector<json>& lines, bool unlocked = true) {
  fs::path script = root / "script.jsonl";
  {
    std::ofstream f(script);
    for (const auto& l : lines) f << l.dump() << "\n";
  }
  fs::path runtime = root / "run";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  std::string start = unlocked ? "printf 'test' | gnome-keyring-daemon --unlock --components=secrets"
                               : "unset DISPLAY WAYLAND_DISPLAY; gnome-keyring-daemon --start --components=secrets";
  // The daemon may take the Secret Service's name, and make the login
  // keyring, after it has answered: a script asking before then would have
  // the bus start another daemon, one without that keyring. So the script
  // waits (up to ten seconds) for the name, and for the login keyring to be
  // the default one when there is to be one.
  std::string owned =
      "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
      "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'";
  std::string keyring =
      "dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
      "org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | grep -q /collection/";
  std::string ready = unlocked ? owned + " && " + keyring : owned;
  std::string sh = "export XDG_RUNTIME_DIR='" + runtime.string() + "'; eval \"$(" + start +
                   " 2>/dev/null)\"; i=0; until " + ready +
                   " || [ $i -ge 100 ]; do sleep 0.1; i=$((i+1)); done; exec '" + test::invoke_path() + "' --script '" +
                   script.string() + "'";
  std::string out, err;
  test::run({"timeout", "60", "dbus-run-session", "--", "sh", "-c", sh}, &out, &err);
  std::vector<json> parsed;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) parsed.push_back(json::parse(line, nullptr, false));
  return parsed;
}

const json& by_id(const std::vector<json>& lines, const std::string& id) {
  static const json none;
  for (const auto& l : lines)
    if (l.contains("id") && l["id"] == id) return l;
  return none;
}

bool tree_contains(const fs::path& dir, const std::string& needle) {
  std::error_code ec;
  if (!fs::exists(dir)) return false;
  for (auto& e : fs::recursive_directory_iterator(dir, ec)) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(f)), {});
    if (content.find(needle) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

class Credentials : public IsolatedEnv {};

TEST_F(Credentials, KeysRoundTripThroughTheSecretService) {
  auto lines = with_keyring(
      root(),
      {
          {{"cmd", "set_api_key"}, {"id", "set"}, {"args", {{"name", "morvela_groq_api_key"}, {"value", kSecret}}}},
          {{"cmd", "get_api_keys"}, {"id", "get"}},
          {{"cmd", "set_api_key"}, {"id", "bad"}, {"args", {{"name", "morvela_other_key"}, {"value", kSecret}}}},
          {{"cmd", "delete_api_key"}, {"id", "del"}, {"args", {{"name", "morvela_groq_api_key"}}}},
          {{"cmd", "get_api_keys"}, {"id", "after"}},
      });
  ASSERT_TRUE(by_id(lines, "set").contains("ok")) << by_id(lines, "set").dump();
  EXPECT_TRUE(by_id(lines, "set")["ok"]["notice"].is_null());
  EXPECT_EQ(by_id(lines, "get")["ok"]["keys"]["morvela_groq_api_key"], kSecret);
  EXPECT_TRUE(by_id(lines, "get")["ok"]["error"].is_null());
  EXPECT_EQ(by_id(lines, "bad")["error"], "Unknown key name: morvela_other_key");
  EXPECT_TRUE(by_id(lines, "del")["ok"]["notice"].is_null());
  EXPECT_FALSE(by_id(lines, "after")["ok"]["keys"].contains("morvela_groq_api_key"));
  // The key never reaches the data or cache folders in the clear.
  EXPECT_FALSE(tree_contains(root() / "data", kSecret));
  EXPECT_FALSE(tree_contains(root() / "cache", kSecret));
}

TEST_F(Credentials, WithoutAKeyringTheKeyLastsForThisRunAndSaysSo) {
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root() / "no-bus").string()).c_str(), 1);
  auto lines = test::invoke_script({
      {{"cmd", "set_api_key"}, {"id", "set"}, {"args", {{"name", "morvela_openai_api_key"}, {"value", kSecret}}}},
      {{"cmd", "get_api_keys"}, {"id", "get"}},
  });
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  const json& set = by_id(lines, "set");
  ASSERT_TRUE(set.contains("ok")) << set.dump();
  std::string msg = set["ok"]["notice"];
  EXPECT_NE(msg.find("It works until Morvela quits"), std::string::npos) << msg;
  EXPECT_EQ(msg.find(kSecret), std::string::npos);
  EXPECT_EQ(by_id(lines, "get")["ok"]["keys"]["morvela_openai_api_key"], kSecret);
  EXPECT_FALSE(tree_contains(root(), kSecret + std::string("x")));  // sanity of the helper
  EXPECT_FALSE(tree_contains(root() / "data", kSecret));
}

TEST_F(Credentials, AKeyringThatCannotAskForANewKeyringsPasswordRefusesAndNothingIsKept) {
  auto lines = with_keyring(
      root(),
      {
          {{"cmd", "set_api_key"}, {"id", "set"}, {"args", {{"name", "morvela_groq_api_key"}, {"value", kSecret}}}},
          {{"cmd", "get_api_keys"}, {"id", "get"}},
      },
      /*unlocked=*/false);
  EXPECT_EQ(by_id(lines, "set")["error"], kNoNewKeyring) << by_id(lines, "set").dump();
  EXPECT_FALSE(by_id(lines, "get")["ok"]["keys"].contains("morvela_groq_api_key")) << by_id(lines, "get").dump();
  EXPECT_TRUE(by_id(lines, "get")["ok"]["error"].is_null());
}

// The keyring's password window stays open until the test answers it: the
// save is not answered meanwhile while other commands are, and the late answer
// is its one answer. Dismissed, nothing is kept, not even for this run;
// accepted, the key is in the keyring.
TEST_F(Credentials, ASaveWaitsForTheKeyringsLateAnswerAndGetsExactlyThatOne) {
  using namespace std::chrono_literals;
  test::EnvRestore bus_env("DBUS_SESSION_BUS_ADDRESS");
  test::StandInKeyring keyring(root() / "bus");
  auto app = make_app();
  auto keys_now = [&] { return test::call(*app, test::named("get_api_keys")).value()["keys"]; };
  auto set = [](const char* name) { return test::named("set_api_key", {{"name", name}, {"value", kSecret}}); };

  // A session bus without any Secret Service on it: the key holds for this run.
  auto alone = test::call(*app, set("morvela_gemini_api_key"));
  ASSERT_TRUE(alone.ok()) << alone.error();
  EXPECT_NE(alone.value()["notice"].get<std::string>().find("It works until Morvela quits"), std::string::npos);

  keyring.serve();
  struct Case {
    const char* name;
    bool accept;
  };
  int prompt = 0;
  std::vector<std::shared_ptr<std::atomic<int>>> answer_counts;
  for (const Case& c : {Case{"morvela_openai_api_key", false}, Case{"morvela_groq_api_key", true}}) {
    SCOPED_TRACE(c.name);
    auto count = std::make_shared<std::atomic<int>>(0);
    auto answer = std::make_shared<std::promise<Result<ojson>>>();
    answer_counts.push_back(count);
    auto late = answer->get_future();
    handle_request(*app, set(c.name), [count, answer](Result<ojson> r) {
      if ((*count)++ == 0) answer->set_value(std::move(r));
    });
    ASSERT_TRUE(keyring.wait_for_prompt(++prompt));
    EXPECT_FALSE(keys_now().contains(c.name));
    EXPECT_EQ(late.wait_for(0s), std::future_status::timeout) << "answered before the keyring did";

    keyring.answer_prompt(c.accept);
    Result<ojson> r = late.get();
    if (c.accept) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_TRUE(r.value()["notice"].is_null());
      EXPECT_EQ(keyring.stored(c.name), kSecret);
      EXPECT_EQ(keys_now()[c.name], kSecret);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), kNoNewKeyring);
      EXPECT_FALSE(keyring.stored(c.name));
      EXPECT_FALSE(keys_now().contains(c.name));
    }
  }
  for (const auto& count : answer_counts) EXPECT_EQ(count->load(), 1);
}
