#include "platform/runtime.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace morvela {

struct Runtime::Impl {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> queue;
  size_t idle = 0;
  size_t busy = 0;

  void worker() {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      while (queue.empty()) {
        ++idle;
        bool woke = cv.wait_for(lock, std::chrono::seconds(10), [&] { return !queue.empty(); });
        --idle;
        if (!woke) return;  // retire after being idle
      }
      auto task = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
      --busy;
    }
  }
};

Runtime::Runtime() : impl_(std::make_unique<Impl>()) {}

Runtime& Runtime::instance() {
  static Runtime* rt = new Runtime();  // lives for the process; never destroyed
  return *rt;
}

void Runtime::spawn(std::function<void()> task) {
  std::unique_lock<std::mutex> lock(impl_->mu);
  impl_->queue.push_back(std::move(task));
  ++impl_->busy;
  if (impl_->idle >= impl_->queue.size()) {
    impl_->cv.notify_one();
    return;
  }
  lock.unlock();
  // No idle worker: grow. Threads get a roomy stack for parsing deep JSON.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t tid;
  Impl* impl = impl_.get();
  int rc = pthread_create(
      &tid, &attr,
      [](void* p) -> void* {
        static_cast<Impl*>(p)->worker();
        return nullptr;
      },
      impl);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // Could not grow: an existing worker will pick the task up eventually.
    impl_->cv.notify_one();
  }
}

size_t Runtime::busy() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->busy;
}

}  // namespace morvela
