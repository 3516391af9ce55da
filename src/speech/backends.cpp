#include "speech/backends.h"

#include <ggml-backend.h>

#include <mutex>

namespace morvela::speech {

void load_backends() {
  static std::once_flag once;
  std::call_once(once, [] { ggml_backend_load_all(); });
}

}  // namespace morvela::speech
