// Built-in facilities: the application's version and event subscriptions;
// and, in --automation mode only, the hooks the end-to-end tests use.
#include "platform/gui/internal.h"
#include "platform/opener.h"

namespace morvela::gui {

void add_app_facilities(Shell& shell) {
  shell.facilities["plugin:app|version"] = [](Shell& s, const Request&, Responder respond) {
    respond(ojson(s.context.version));
  };

  // Only events someone listens to are forwarded to the page.
  shell.facilities["plugin:event|listen"] = [](Shell& s, const Request& req, Responder respond) {
    Arguments call(req);
    auto event = call.text("event");
    if (!event.ok()) return respond(event.err());
    std::lock_guard<std::mutex> lock(s.events.mu);
    uint32_t id = s.events.next_id++;
    s.events.subscriptions[id] = *event;
    s.events.listeners[*event]++;
    respond(ojson(id));
  };

  shell.facilities["plugin:event|unlisten"] = [](Shell& s, const Request& req, Responder respond) {
    Arguments call(req);
    auto event = call.text("event");
    if (!event.ok()) return respond(event.err());
    auto id = call.u32("eventId");
    if (!id.ok()) return respond(id.err());
    std::lock_guard<std::mutex> lock(s.events.mu);
    auto it = s.events.subscriptions.find(*id);
    if (it != s.events.subscriptions.end() && it->second == *event) {
      s.events.subscriptions.erase(it);
      if (--s.events.listeners[*event] <= 0) s.events.listeners.erase(*event);
    }
    respond(ojson(nullptr));
  };
}

// The desktop's browser, for the providers' key pages only: the interface
// cannot show another site in its own view (navigation off the application's
// origin is refused), and the opener is never handed anything else.
void add_shell_facilities(Shell& shell) {
  shell.facilities["plugin:shell|open"] = [](Shell& s, const Request& req, Responder respond) {
    Arguments call(req);
    auto url = call.text("url");
    if (!url.ok()) return respond(url.err());
    auto opened = opener::open_key_page(*url);
    if (!opened.ok()) return respond(opened.err());
    respond(ojson(nullptr));
  };
}

// For the end-to-end tests only, and only when the shell runs under
// WebKitWebDriver (--automation). None of these is a backend command: they
// stand in for the person at the native parts of the window, which WebDriver
// cannot reach.
void add_automation_facilities(Shell& shell) {
  // Sends an event through the path the backend's events take (compact JSON
  // into the shell's queue), so the tests can see an event travel to the page.
  shell.facilities["plugin:automation|emit"] = [](Shell& s, const Request& req, Responder respond) {
    Arguments call(req);
    auto event = call.text("event");
    if (!event.ok()) return respond(event.err());
    auto payload = call.value("payload");
    if (!payload.ok()) return respond(payload.err());
    s.emit(*event, dump(ojson::parse(dump(*payload))));
    respond(ojson(nullptr));
  };

  // Answers the next open, save or folder dialog (`kind`) with `paths`, or
  // cancels it (`paths` null). Resolves once a dialog took the answer, with
  // what that dialog was asked for.
  shell.facilities["plugin:automation|answer_dialog"] = [](Shell& s, const Request& req, Responder respond) {
    Arguments call(req);
    auto kind = call.text("kind");
    if (!kind.ok()) return respond(kind.err());
    if (*kind != "open" && *kind != "save" && *kind != "folder")
      return respond(Err("kind must be \"open\", \"save\" or \"folder\""));
    auto paths = call.opt_text_list("paths");
    if (!paths.ok()) return respond(paths.err());
    answer_dialog(s, DialogAnswer{*kind, *paths, std::move(respond)});
  };

  // Drags files over the window, drops them, or drags them away, through the
  // shell's own drop handling; the position is in the page's CSS pixels.
  shell.facilities["plugin:automation|drag_files"] = [](Shell& s, const Request& req, Responder respond) {
    Arguments call(req);
    auto step = call.text("step");
    if (!step.ok()) return respond(step.err());
    auto paths = call.opt_text_list("paths");
    if (!paths.ok()) return respond(paths.err());
    auto x = call.f64("x");
    if (!x.ok()) return respond(x.err());
    auto y = call.f64("y");
    if (!y.ok()) return respond(y.err());
    auto done = simulate_drag(s, *step, paths->value_or(std::vector<std::string>{}), static_cast<int>(*x),
                              static_cast<int>(*y));
    if (!done.ok()) return respond(done.err());
    respond(ojson(nullptr));
  };
}

}  // namespace morvela::gui
