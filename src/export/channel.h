#pragma once
// A bounded channel with any number of senders and one receiver. The channel
// closes for the receiver when every sender has been released and nothing is
// left in it; a send fails once the receiver is gone.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace morvela::exporting {

template <class T>
class Channel {
  struct Core {
    std::mutex mu;
    std::condition_variable can_send, can_recv;
    std::deque<T> queue;
    size_t capacity;
    size_t senders = 1;
    bool receiver = true;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<Core> c) : core_(std::move(c)) {}
    Sender(const Sender& o) : core_(o.core_) {
      std::lock_guard<std::mutex> lock(core_->mu);
      core_->senders++;
    }
    Sender& operator=(const Sender&) = delete;
    Sender(Sender&& o) noexcept : core_(std::move(o.core_)) {}
    ~Sender() { release(); }
    // Waits while the channel is full; false when the receiver is gone.
    bool send(T value) {
      std::unique_lock<std::mutex> lock(core_->mu);
      core_->can_send.wait(lock, [&] { return !core_->receiver || core_->queue.size() < core_->capacity; });
      if (!core_->receiver) return false;
      core_->queue.push_back(std::move(value));
      core_->can_recv.notify_one();
      return true;
    }

   private:
    void release() {
      if (!core_) return;
      std::lock_guard<std::mutex> lock(core_->mu);
      if (--core_->senders == 0) core_->can_recv.notify_all();
      core_.reset();
    }
    std::shared_ptr<Core> core_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<Core> c) : core_(std::move(c)) {}
    Receiver(Receiver&& o) noexcept : core_(std::move(o.core_)) {}
    Receiver(const Receiver&) = delete;
    ~Receiver() {
      if (!core_) return;
      std::lock_guard<std::mutex> lock(core_->mu);
      core_->receiver = false;
      core_->queue.clear();
      core_->can_send.notify_all();
    }
    // Nothing once the channel has closed.
    std::optional<T> recv() {
      std::unique_lock<std::mutex> lock(core_->mu);
      core_->can_recv.wait(lock, [&] { return !core_->queue.empty() || core_->senders == 0; });
      if (core_->queue.empty()) return std::nullopt;
      T v = std::move(core_->queue.front());
      core_->queue.pop_front();
      core_->can_send.notify_one();
      return v;
    }

   private:
    std::shared_ptr<Core> core_;
  };

  static std::pair<Sender, Receiver> make(size_t capacity) {
    auto core = std::make_shared<Core>();
    core->capacity = capacity;
    return {Sender(core), Receiver(core)};
  }
};

}  // namespace morvela::exporting
