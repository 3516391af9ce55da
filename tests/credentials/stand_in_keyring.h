#pragma once
// A Secret Service of the test's own on a private session bus, for what a
// real keyring cannot be made to do on demand: a password window for a new
// keyring that stays open until the test answers it, accepted or dismissed.
// It keeps its items in memory and offers the plain session only (libsecret
// falls back to it), so values cross the bus unencrypted: test values only.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace morvela::test {

class StandInKeyring {
 public:
  // Starts a bus of its own in `dir` and points DBUS_SESSION_BUS_ADDRESS at
  // it. Nothing answers as the Secret Service on it until serve().
  explicit StandInKeyring(const std::filesystem::path& dir);
  ~StandInKeyring();
  StandInKeyring(const StandInKeyring&) = delete;
  StandInKeyring& operator=(const StandInKeyring&) = delete;

  // Takes the Secret Service's name, with no keyring in it yet.
  void serve();
  // Waits until the client has opened the `n`-th password window (from 1);
  // false when it never does.
  bool wait_for_prompt(int n);
  // Answers the window open now: accepted (the default keyring is made) or
  // dismissed (no keyring).
  void answer_prompt(bool accept);
  // The value stored under the entry `name`, if any.
  std::optional<std::string> stored(const std::string& name);

  struct Impl;  // named here for the bus's callbacks

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvela::test
