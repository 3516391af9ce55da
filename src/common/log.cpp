/*
 * Filters diagnostic lines by a threshold taken from the environment and sends those that pass to
 * standard error.
 */
#include "common/log.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace morvela::log {

namespace {

// The lowest level written, or none.
std::optional<Level> threshold_from(const char* value) {
  if (!value) return std::nullopt;
  std::string_view v(value);
  if (v.empty() || v == "0" || v == "off") return std::nullopt;
  if (v == "debug") return Level::debug;
  if (v == "warn") return Level::warn;
  if (v == "error") return Level::error;
  return Level::info;
}

const std::optional<Level>& threshold() {
  // Read once, at the first query; a later change of the variable has no effect in this process.
  static const std::optional<Level> t = threshold_from(std::getenv("MORVELA_LOG"));
  return t;
}

const char* name(Level level) {
  switch (level) {
    case Level::debug: return "debug";
    case Level::info: return "info";
    case Level::warn: return "warn";
    case Level::error: return "error";
  }
  return "info";
}

}  // namespace

bool enabled(Level level) {
  const auto& t = threshold();
  // Relies on the enumerators running from debug up to error: with threshold warn, info is refused
  // and error passes. No threshold refuses every level.
  return t && level >= *t;
}

void write(Level level, std::string_view line) {
  if (!enabled(level)) return;
  // One call per line, so lines from several threads do not interleave.
  std::string out = std::string("[") + name(level) + "] ";
  out.append(line);
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
}

}  // namespace morvela::log
