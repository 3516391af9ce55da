#pragma once
// The application handle that commands receive: shared state held for the
// life of the process, and event emission to the page.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "common/json.h"

namespace morvela {

// Delivers one event (name, compact JSON payload) to every window.
using EventSink = std::function<void(const std::string& name, const std::string& payload)>;

class App {
 public:
  // Registers one shared-state entry; one instance per type.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard<std::mutex> lock(mu_);
    state_.emplace_back(std::type_index(typeid(T)), std::move(value));
  }
  // The entry of type T; registering it is start-up's job, so a missing one aborts.
  template <class T>
  T& state() const {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& [type, ptr] : state_)
      if (type == std::type_index(typeid(T))) return *static_cast<T*>(ptr.get());
    abort_missing(typeid(T).name());
  }
  // Order of registration, for start-up checks.
  std::vector<std::type_index> state_order() const;

  void set_event_sink(EventSink sink);
  // Sends an event to every window.
  void emit(std::string_view event, const ojson& payload) const;

 private:
  [[noreturn]] static void abort_missing(const char* type);
  mutable std::mutex mu_;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> state_;
  EventSink sink_;
};

}  // namespace morvela
