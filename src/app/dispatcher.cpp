#include "app/dispatcher.h"

#include <exception>

#include "platform/runtime.h"

namespace morvela {

static Result<ojson> run_guarded(const Handler& handler, Invocation& call) {
  // A fault inside a body must not take the process down or leave the
  // interface's call pending forever.
  try {
    return handler(call);
  } catch (const std::exception& e) {
    return Err(std::string("internal error: ") + e.what());
  } catch (...) {
    return Err("internal error");
  }
}

bool dispatch_command(App& app, Request req, Responder respond) {
  auto& table = command_table();
  auto it = table.find(req.name);
  if (it == table.end()) return false;
  const CommandSpec& spec = it->second;
  if (spec.mode == Mode::Sync) {
    Invocation call(app, std::move(req));
    respond(run_guarded(spec.handler, call));
    return true;
  }
  auto call = std::make_shared<Invocation>(app, std::move(req));
  Handler handler = spec.handler;
  Runtime::instance().spawn([call, handler, respond = std::move(respond)] { respond(run_guarded(handler, *call)); });
  return true;
}

void handle_request(App& app, Request req, Responder respond) {
  std::string name = req.name;
  // dispatch_command consumes the responder only for known names.
  auto shared = std::make_shared<Responder>(std::move(respond));
  bool handled = dispatch_command(app, std::move(req), [shared](Result<ojson> r) { (*shared)(std::move(r)); });
  if (!handled) (*shared)(Err("Command " + name + " not found"));
}

}  // namespace morvela
