/*
 * Prints tagged lines to standard error if MORVELA_LOG exists, even empty, at the first call;
 * later changes have no effect.
 */
#include "speech/diag.h"

#include <cstdio>
#include <cstdlib>

namespace morvela::diag {

static void emit(const char* level, const std::string& line) {
  static const bool on = std::getenv("MORVELA_LOG") != nullptr;
  if (on) std::fprintf(stderr, "[%s] %s\n", level, line.c_str());
}
void info(const std::string& line) { emit("info", line); }
void warn(const std::string& line) { emit("warn", line); }

}  // namespace morvela::diag
