#pragma once
#include <functional>
#include <memory>

#include "app/app.h"

namespace morvela {

// Creates the application handle with its shared state registered in order:
// `Exports`, then `Enhancer`, both empty. Used by the window and by the
// command-line harness alike.
std::unique_ptr<App> make_app();

// Work started by the setup hook once the window exists (background tasks
// that must never delay it). Modules add theirs with MORVELA_SETUP_TASK.
using SetupTask = std::function<void(App&)>;
struct SetupTaskRegistrar {
  explicit SetupTaskRegistrar(SetupTask task);
};
#define MORVELA_SETUP_TASK(fn) static ::morvela::SetupTaskRegistrar MORVELA_SETUP_REG_##fn(fn)

// The setup hook: starts each registered task on the runtime and returns at once.
void run_setup_hook(App& app);

}  // namespace morvela
