#pragma once
// One command run in process through the real dispatcher, timed, with the
// peak resident memory it added (as /proc/self/status reports it), for the
// benchmarks.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "support/in_process.h"

namespace morvela::bench {

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when absent.
inline long status_kb(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  size_t n = std::char_traits<char>::length(field);
  while (std::getline(f, line)) {
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::stol(line.substr(n + 1));
  }
  return -1;
}

// Resets the peak resident size to the current one.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct MeasuredCall {
  Result<ojson> answer = Err("");
  double secs = 0;
  long peak_kb = 0;  // peak resident size above the resident size before the call
};

inline MeasuredCall measured_call(App& app, Request req) {
  reset_peak();
  long before = status_kb("VmRSS");
  auto t0 = std::chrono::steady_clock::now();
  MeasuredCall m;
  m.answer = test::call(app, std::move(req));
  m.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  m.peak_kb = status_kb("VmHWM") - before;
  return m;
}

// The middle of the runs' figures (the upper one of an even count).
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace morvela::bench
