/*
 * Guards the registered state and the event sink with one mutex, and passes events to the sink as
 * JSON text; without a sink they are dropped.
 */
#include "ipc/app.h"

#include <cstdio>
#include <cstdlib>

namespace morvela {

std::vector<std::type_index> App::state_order() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::type_index> out;
  for (const auto& e : state_) out.push_back(e.first);
  return out;
}

void App::set_event_sink(EventSink sink) {
  std::lock_guard<std::mutex> lock(mu_);
  sink_ = std::move(sink);
}

void App::emit(std::string_view event, const ojson& payload) const {
  EventSink sink;
  {
    // The sink is copied so that it runs unlocked; one that calls back into App would otherwise
    // deadlock.
    std::lock_guard<std::mutex> lock(mu_);
    sink = sink_;
  }
  if (sink) sink(std::string(event), dump(payload));
}

void App::abort_missing(const char* type) {
  std::fprintf(stderr, "shared state %s was never registered\n", type);
  std::abort();
}

}  // namespace morvela
