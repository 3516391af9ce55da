#pragma once
// Helpers for the workspace suite: commands run in-process through the real
// dispatcher, small file helpers, and waiting for background tasks.
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "app/dispatcher.h"
#include "app/startup.h"
#include "platform/runtime.h"
#include "support/in_process.h"
#include "support/support.h"

namespace morvela::test {

struct Answer {
  bool ok = false;
  ojson value;
  std::string error;
};

inline Answer cmd(const std::string& name, const json& args = json::object()) {
  static auto app = make_app();
  auto r = call(*app, named(name, args));
  Answer a;
  a.ok = r.ok();
  if (r.ok()) a.value = r.value();
  else a.error = r.error();
  return a;
}

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spill(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Background tasks (flushes, reapers) of earlier steps have ended.
inline void wait_idle() {
  while (Runtime::instance().busy() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace morvela::test
