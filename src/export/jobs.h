#pragma once
// The table of running export jobs: job id → job.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"
#include "export/batch.h"
#include "export/channel.h"
#include "export/options.h"
#include "platform/process.h"

namespace morvela {

namespace exporting {

// The running encoder, shared by the job and its progress reader.
struct ChildSlot {
  std::mutex lock;
  std::optional<Child> child;
};

// The frame writer's failure message.
struct ErrorSlot {
  std::mutex lock;
  std::optional<std::string> text;
  std::optional<std::string> get() {
    std::lock_guard<std::mutex> g(lock);
    return text;
  }
  void set(std::string t) {
    std::lock_guard<std::mutex> g(lock);
    text = std::move(t);
  }
};

// How the encoder ended, once it has: lets the intake tell an encoder that
// stopped reading because it was done from one that failed, and answer with
// the failure.
struct EncoderEnd {
  std::mutex lock;
  std::condition_variable changed;
  std::optional<Status> end;  // the export's result, once the encoder is done
  void set(Status how) {
    std::lock_guard<std::mutex> g(lock);
    end = std::move(how);
    changed.notify_all();
  }
  // Waits for the end and gives the export's result.
  Status wait() {
    std::unique_lock<std::mutex> g(lock);
    changed.wait(g, [&] { return end.has_value(); });
    return *end;
  }
};

// A thread whose result is kept with its handle; an abnormal end (an
// exception) gives no result.
template <class T>
struct Worker {
  std::thread thread;
  std::future<T> result;
  std::optional<T> join() {
    if (thread.joinable()) thread.join();
    try {
      return result.get();
    } catch (...) {
      return std::nullopt;
    }
  }
};

template <class T, class F>
Worker<T> start_worker(F&& body) {
  std::packaged_task<T()> task(std::forward<F>(body));
  Worker<T> w;
  w.result = task.get_future();
  w.thread = std::thread(std::move(task));
  return w;
}

using FrameSender = Channel<Msg>::Sender;

}  // namespace exporting

struct Exports;

// The outputs a running export writes (its final path and its partial one,
// resolved), held from its start until the job record is let go, so that no
// second export writes the same file meanwhile.
class OutputClaim {
 public:
  OutputClaim() = default;
  OutputClaim(Exports* owner, std::vector<std::string> keys) : owner_(owner), keys_(std::move(keys)) {}
  OutputClaim(OutputClaim&& o) noexcept : owner_(o.owner_), keys_(std::move(o.keys_)) { o.owner_ = nullptr; }
  OutputClaim& operator=(OutputClaim&& o) noexcept;
  ~OutputClaim() { release(); }
  void release();

 private:
  Exports* owner_ = nullptr;
  std::vector<std::string> keys_;
};

struct Job {
  OutputClaim claim;
  std::filesystem::path part;           // the partial output ffmpeg writes
  std::filesystem::path output;         // the user's chosen path
  std::optional<exporting::Band> band;  // where the caption frames go, when streamed
  std::shared_ptr<exporting::ChildSlot> child;
  std::shared_ptr<exporting::ErrorSlot> error;
  std::shared_ptr<std::atomic<bool>> cancelled;
  std::shared_ptr<exporting::EncoderEnd> ended;

  std::mutex frames_lock;
  std::optional<exporting::FrameSender> frames;  // empty without a caption band
  std::mutex writer_lock;
  std::optional<std::thread> writer;  // empty without a caption band
  std::mutex monitor_lock;
  std::optional<exporting::Worker<Status>> monitor;
};

struct Exports {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<Job>> jobs;
  std::set<std::string> outputs;  // claimed by running exports

  // Claims every key, or none when one is already claimed.
  std::optional<OutputClaim> claim(std::vector<std::string> keys) {
    std::lock_guard<std::mutex> g(lock);
    for (const auto& k : keys)
      if (outputs.count(k)) return std::nullopt;
    outputs.insert(keys.begin(), keys.end());
    return OutputClaim(this, std::move(keys));
  }

  std::shared_ptr<Job> get(const std::string& id) {
    std::lock_guard<std::mutex> g(lock);
    auto it = jobs.find(id);
    return it == jobs.end() ? nullptr : it->second;
  }
  std::shared_ptr<Job> remove(const std::string& id) {
    std::lock_guard<std::mutex> g(lock);
    auto it = jobs.find(id);
    if (it == jobs.end()) return nullptr;
    auto job = std::move(it->second);
    jobs.erase(it);
    return job;
  }
  void insert(const std::string& id, std::shared_ptr<Job> job) {
    std::shared_ptr<Job> old;
    std::lock_guard<std::mutex> g(lock);
    auto& slot = jobs[id];
    old = std::move(slot);
    slot = std::move(job);
  }
};

inline void OutputClaim::release() {
  if (!owner_) return;
  std::lock_guard<std::mutex> g(owner_->lock);
  for (const auto& k : keys_) owner_->outputs.erase(k);
  owner_ = nullptr;
  keys_.clear();
}

inline OutputClaim& OutputClaim::operator=(OutputClaim&& o) noexcept {
  if (this != &o) {
    release();
    owner_ = o.owner_;
    keys_ = std::move(o.keys_);
    o.owner_ = nullptr;
  }
  return *this;
}

}  // namespace morvela
