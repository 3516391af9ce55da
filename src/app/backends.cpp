/*
 * Loads ggml's back ends once per process; concurrent callers wait for that load.
 */
#include "app/backends.h"

#include <ggml-backend.h>

#include <mutex>

namespace morvela {

void load_compute_backends() {
  static std::once_flag once;
  std::call_once(once, [] { ggml_backend_load_all(); });
}

}  // namespace morvela
