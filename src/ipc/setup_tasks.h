#pragma once
// Work started by the setup hook once the window exists (background tasks
// that must never delay it). Modules add theirs with MORVELA_SETUP_TASK.
#include <functional>
#include <vector>

#include "ipc/app.h"

namespace morvela {

using SetupTask = std::function<void(App&)>;
struct SetupTaskRegistrar {
  explicit SetupTaskRegistrar(SetupTask task);
};
#define MORVELA_SETUP_TASK(fn) static ::morvela::SetupTaskRegistrar MORVELA_SETUP_REG_##fn(fn)

// Every registered task, in registration order.
const std::vector<SetupTask>& setup_tasks();

}  // namespace morvela
