#pragma once
// The async runtime: tasks run on a pool of threads that grows on demand, so
// any number of commands may wait at once (a long transcription never starves
// a short probe). Idle threads retire after a while.
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "common/result.h"

namespace morvela {

class Runtime {
 public:
  static Runtime& instance();
  // Starts a task; nothing waits for it.
  void spawn(std::function<void()> task);
  // Runs blocking or CPU-heavy work on the blocking pool and gives its result.
  template <class F>
  auto spawn_blocking(F&& f) -> std::future<decltype(f())> {
    using R = decltype(f());
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
    auto fut = task->get_future();
    spawn([task] { (*task)(); });
    return fut;
  }
  // Number of tasks running or queued (for tests and benchmarks).
  size_t busy() const;

 private:
  Runtime();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs work that answers with a Result on the blocking pool and waits for
// it. An exception that escapes the work becomes an error instead of leaving
// the command: `crash` followed by its text, or by "unknown failure" when it
// is not a standard exception.
template <class F>
auto run_blocking(F&& work, const std::string& crash) -> decltype(work()) {
  auto fut = Runtime::instance().spawn_blocking(std::forward<F>(work));
  try {
    return fut.get();
  } catch (const std::exception& e) {
    return Err(crash + e.what());
  } catch (...) {
    return Err(crash + "unknown failure");
  }
}

}  // namespace morvela
