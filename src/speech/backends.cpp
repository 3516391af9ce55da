#include "speech/backends.h"

#include <ggml-backend.h>
#include <ggml.h>
#include <whisper.h>

#include <alloca.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "common/log.h"

namespace morvela::speech {

namespace {

// ggml hands over text in pieces: usually whole lines, sometimes a line in
// several calls, the later ones marked as continuing the earlier. Each thread
// gathers its own pieces and writes each line at its first piece's level.
struct Pending {
  std::string text;
  log::Level level = log::Level::info;
};

log::Level level_of(ggml_log_level level, log::Level previous) {
  switch (level) {
    case GGML_LOG_LEVEL_DEBUG: return log::Level::debug;
    case GGML_LOG_LEVEL_WARN: return log::Level::warn;
    case GGML_LOG_LEVEL_ERROR: return log::Level::error;
    case GGML_LOG_LEVEL_CONT: return previous;
    default: return log::Level::info;
  }
}

void library_line(ggml_log_level level, const char* text, void*) {
  thread_local Pending pending;
  if (level != GGML_LOG_LEVEL_CONT) {
    if (!pending.text.empty()) log::write(pending.level, pending.text);  // a line left open
    pending.text.clear();
    pending.level = level_of(level, pending.level);
  }
  if (!text) return;
  for (const char* c = text; *c; ++c) {
    if (*c != '\n') {
      pending.text.push_back(*c);
      continue;
    }
    log::write(pending.level, pending.text);
    pending.text.clear();
  }
}

// ggml's CPU back end runs its threads on OpenMP (libgomp), whose threads
// spin while they wait for work unless told otherwise. On a machine that other
// programs keep busy, those spinning threads take the processors from the
// thread doing the work, and a transcription of seconds takes minutes.
// libgomp reads OMP_WAIT_POLICY once, in its library constructor, from the
// environment the C library's own constructor has just reset to the one the
// program was started with: a variable set any later, even from the
// executable's preinit array, is never seen. So the program starts itself
// again, at once, with the passive policy added to its environment. The entry
// sits in the preinit array, which runs before every library's constructor:
// nothing of the first start has run but the loader. A policy set by whoever
// started the program is kept, and if the program cannot be started again it
// goes on as it is (only slower on a busy machine).
void wait_passively(int, char** argv, char** envp) {
  static const char kPolicy[] = "OMP_WAIT_POLICY=";
  static const char kSelf[] = "/proc/self/exe";
  size_t n = 0;
  for (; envp && envp[n]; ++n)
    if (std::strncmp(envp[n], kPolicy, sizeof kPolicy - 1) == 0) {
      // The second start names itself after its program again: the kernel
      // named it after the link it was started through.
      auto started_as = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
      if (started_as && std::strcmp(started_as, kSelf) == 0 && argv && argv[0]) {
        const char* slash = std::strrchr(argv[0], '/');
        prctl(PR_SET_NAME, slash ? slash + 1 : argv[0], 0, 0, 0);
      }
      return;
    }
  // No allocation here: the C library has not been set up yet.
  char** env = static_cast<char**>(alloca((n + 2) * sizeof(char*)));
  for (size_t i = 0; i < n; ++i) env[i] = envp[i];
  env[n] = const_cast<char*>("OMP_WAIT_POLICY=PASSIVE");
  env[n + 1] = nullptr;
  execve(kSelf, argv, env);
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const wait_passively_first)(int, char**, char**) = wait_passively;

}  // namespace

void load_backends() {
  static std::once_flag once;
  std::call_once(once, [] {
    ggml_log_set(library_line, nullptr);
    whisper_log_set(library_line, nullptr);
    ggml_backend_load_all();
  });
}

}  // namespace morvela::speech
