#include "speech/diag.h"

#include <ggml-backend.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace morvela::diag {

static void emit(const char* level, const std::string& line) {
  static const bool on = std::getenv("MORVELA_LOG") != nullptr;
  if (on) std::fprintf(stderr, "[%s] %s\n", level, line.c_str());
}
void info(const std::string& line) { emit("info", line); }
void warn(const std::string& line) { emit("warn", line); }

void ensure_ggml_backends() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (ggml_backend_dev_count() == 0) ggml_backend_load_all();
  });
}

}  // namespace morvela::diag
