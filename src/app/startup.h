#pragma once
#include <memory>

#include "ipc/app.h"
#include "ipc/setup_tasks.h"

namespace morvela {

// Creates the application handle with its shared state registered in order:
// `Exports`, then `Enhancer`, both empty. Used by the window and by the
// command-line harness alike.
std::unique_ptr<App> make_app();

// The setup hook: starts each registered task on the runtime and returns at once.
void run_setup_hook(App& app);

}  // namespace morvela
