#include <gtest/gtest.h>

#include <fstream>

#include "support/support.h"

using namespace morvela;
using morvela::test::IsolatedEnv;
namespace fs = std::filesystem;

namespace {

const char* kSecret = "gsk_TESTKEY_0123456789abcdef";

// Runs a harness script inside a private D-Bus session with an unlocked
// gnome-keyring (a real Secret Service).
std::vector<json> with_keyring(const fs::path& root, const std::vector<json>& lines) {
  fs::path script = root / "script.jsonl";
  {
    std::ofstream f(script);
    for (const auto& l : lines) f << l.dump() << "\n";
  }
  fs::path runtime = root / "run";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  std::string sh =
      "export XDG_RUNTIME_DIR='" + runtime.string() +
      "'; eval \"$(printf 'test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)\"; exec '" +
      test::invoke_path() + "' --script '" + script.string() + "'";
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
  EXPECT_EQ(by_id(lines, "get")["ok"]["keys"]["morvela_groq_api_key"], kSecret);
  EXPECT_TRUE(by_id(lines, "get")["ok"]["error"].is_null());
  EXPECT_EQ(by_id(lines, "bad")["error"], "Unknown key name: morvela_other_key");
  EXPECT_TRUE(by_id(lines, "del").contains("ok"));
  EXPECT_FALSE(by_id(lines, "after")["ok"]["keys"].contains("morvela_groq_api_key"));
  // The key never reaches the data or cache folders in the clear.
  EXPECT_FALSE(tree_contains(root() / "data", kSecret));
  EXPECT_FALSE(tree_contains(root() / "cache", kSecret));
}

TEST_F(Credentials, WithoutAKeyringTheKeyLastsForThisRunAndTheFailureIsReported) {
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root() / "no-bus").string()).c_str(), 1);
  auto lines = test::invoke_script({
      {{"cmd", "set_api_key"}, {"id", "set"}, {"args", {{"name", "morvela_openai_api_key"}, {"value", kSecret}}}},
      {{"cmd", "get_api_keys"}, {"id", "get"}},
  });
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  const json& set = by_id(lines, "set");
  ASSERT_TRUE(set.contains("error")) << set.dump();
  std::string msg = set["error"];
  EXPECT_NE(msg.find("It works until Morvela quits"), std::string::npos) << msg;
  EXPECT_EQ(msg.find(kSecret), std::string::npos);
  EXPECT_EQ(by_id(lines, "get")["ok"]["keys"]["morvela_openai_api_key"], kSecret);
  EXPECT_FALSE(tree_contains(root(), kSecret + std::string("x")));  // sanity of the helper
  EXPECT_FALSE(tree_contains(root() / "data", kSecret));
}
