#pragma once
// Diagnostic log lines of the speech code. No log output is installed, so they
// go nowhere unless MORVELA_LOG is set (then to standard error).
#include <string>

namespace morvela::diag {
void info(const std::string& line);
void warn(const std::string& line);
}  // namespace morvela::diag
