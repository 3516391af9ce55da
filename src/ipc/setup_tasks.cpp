/*
 * Collects setup tasks in a function-local static, so a registrar in another source file can run
 * first.
 */
#include "ipc/setup_tasks.h"

namespace morvela {

static std::vector<SetupTask>& task_list() {
  static std::vector<SetupTask> tasks;
  return tasks;
}

SetupTaskRegistrar::SetupTaskRegistrar(SetupTask task) { task_list().push_back(std::move(task)); }

const std::vector<SetupTask>& setup_tasks() { return task_list(); }

}  // namespace morvela
