#pragma once
// The application shell on GTK 3 + WebKitGTK: the builder start-up uses to
// assemble the application, and the event loop that then owns the main thread.
// Only this folder touches GTK, WebKit and libsoup.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ipc/app.h"
#include "ipc/command.h"
#include "platform/app_context.h"

namespace morvela::gui {

// Framework facilities offered to the page, by kind. Each kind adds only the
// operations the interface uses; the configured permissions narrow them further.
enum class Plugin { Shell, Dialog, FileSystem };

// The shell knows the application only through these closures.
using InvokeHandler = std::function<void(Request, Responder)>;
using SetupHook = std::function<void()>;
// Delivers one event (name, compact JSON payload) to every window; any thread.
using EventSender = std::function<void(const std::string& name, const std::string& payload)>;
// Handed the shell's event sender once the shell can deliver events.
using EventHookup = std::function<void(EventSender)>;

class Builder {
 public:
  // Takes the command line: "--automation" lets WebKitWebDriver drive the
  // window (end-to-end tests). Also sets WebKit's defaults for a machine
  // without a GPU (platform/render_defaults.h).
  Builder(int argc, char** argv);
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  Builder& plugin(Plugin kind);
  Builder& events(EventHookup hookup);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(InvokeHandler handler);

  // Builds the application from the context and runs the event loop on this
  // thread until the window closes. Returns an error when the application
  // cannot be built or its loop cannot run.
  Status run(AppContext context);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvela::gui
