#pragma once
// Diagnostic log lines of the speech code. No log output is installed, so they
// go nowhere unless MORVELA_LOG is set (then to standard error).
#include <string>

namespace morvela::diag {
void info(const std::string& line);
void warn(const std::string& line);
// Loads ggml's back ends once (Debian's ggml loads them at run time), unless
// start-up already did; creating a whisper context without them aborts.
void ensure_ggml_backends();
}  // namespace morvela::diag
