#pragma once
// Commands run in-process through the real dispatcher and runtime, for the
// tests and the benchmarks: the call waits for the answer.
#include <future>
#include <string>

#include "app/dispatcher.h"

namespace morvela::test {

inline Request named(const std::string& name, json args = json::object()) {
  Request r;
  r.name = name;
  r.args = std::move(args);
  return r;
}

inline Result<ojson> call(App& app, Request req) {
  std::promise<Result<ojson>> p;
  auto f = p.get_future();
  handle_request(app, std::move(req), [&p](Result<ojson> r) { p.set_value(std::move(r)); });
  return f.get();
}

}  // namespace morvela::test
