/*
 * Registers the shared states on a new application handle and spawns the start-up tasks.
 */
#include "app/startup.h"

#include "enhance/slots.h"
#include "export/jobs.h"
#include "platform/runtime.h"

namespace morvela {

std::unique_ptr<App> make_app() {
  auto app = std::make_unique<App>();
  app->manage(std::make_shared<Exports>());
  app->manage(std::make_shared<Enhancer>());
  return app;
}

void run_setup_hook(App& app) {
  for (const auto& task : setup_tasks()) {
    App* handle = &app;
    SetupTask t = task;
    // The job holds a raw pointer, so the App must outlive it.
    Runtime::instance().spawn([t, handle] { t(*handle); });
  }
}

}  // namespace morvela
