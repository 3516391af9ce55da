#include "app/run.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "app/dispatcher.h"
#include "app/startup.h"
#include "platform/assets.h"
#include "platform/gui/shell.h"
#include "platform/process.h"
#include "platform/settings.h"

namespace morvela {

namespace run_detail {
Result<AppContext> inner() {
  size_t count = 0;
  const Asset* table = embedded_assets(count);
  return build_app_context(embedded_config(), table, count);
}
}  // namespace run_detail

namespace {

constexpr size_t kContextStack = 8u * 1024u * 1024u;

struct ContextJob {
  std::optional<Result<AppContext>> result;
};

void* build_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  job->result.emplace(run_detail::inner());
  return nullptr;
}

[[noreturn]] void fail(const char* line) {
  std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
  _exit(101);
}

// The context is large generated data: build it on a thread of its own with
// an 8 MiB stack, and wait for it.
AppContext context_on_own_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kContextStack) != 0 ||
      pthread_create(&thread, &attr, build_context, &job) != 0)
    fail("unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attr);
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  if (!job.result || !job.result->ok()) {
    std::fprintf(stderr, "the generated application context panicked during creation%s%s\n", job.result ? ": " : "",
                 job.result ? job.result->error().c_str() : "");
    std::fflush(stderr);
    _exit(101);
  }
  return std::move(*job.result).value();
}

}  // namespace

int run(int argc, char** argv) {
  ignore_sigpipe();
  load_settings();
  // ggml's back ends (a library probe per processor variant) load when the
  // first transcription or voice detection needs them, not on the way to the
  // window.

  gui::Builder builder(argc, argv);  // 1. the builder with its defaults
  builder
      .plugin(gui::Plugin::Shell)            // 2. shell
      .plugin(gui::Plugin::Dialog)           // 3. dialog
      .plugin(gui::Plugin::FileSystem);      // 4. file system
  std::unique_ptr<App> handle = make_app();  // 5. shared state: Exports, then Enhancer
  App& app = *handle;
  builder.events([&app](gui::EventSender send) { app.set_event_sink(std::move(send)); });
  builder.setup([&app] { run_setup_hook(app); });                  // 6. setup hook
  builder.invoke_handler([&app](Request req, Responder respond) {  // 7. the command dispatcher
    handle_request(app, std::move(req), std::move(respond));
  });
  AppContext context = context_on_own_thread();  // 8. the context, on its own thread
  Status ran = builder.run(std::move(context));  // 9. the event loop
  if (!ran.ok()) {
    std::fprintf(stderr, "error while running the application: %s\n", ran.error().c_str());
    std::fflush(stderr);
    _exit(101);
  }
  // Running exports, clean-ups and report flushes are neither cancelled nor
  // awaited when the window closes.
  std::fflush(stdout);
  _exit(0);
}

}  // namespace morvela
