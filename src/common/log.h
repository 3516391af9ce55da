#pragma once
// The one diagnostic log of the process, on standard error. Quiet unless the
// environment variable MORVELA_LOG is set: "debug", "info", "warn" or "error"
// choose the lowest level written; "", "0" and "off" keep it quiet; any other
// value means "info". Lines read "[level] text".
#include <string_view>

namespace morvela::log {

enum class Level { debug, info, warn, error };

// Whether a line of this level is written.
bool enabled(Level level);
void write(Level level, std::string_view line);

inline void debug(std::string_view line) { write(Level::debug, line); }
inline void info(std::string_view line) { write(Level::info, line); }
inline void warn(std::string_view line) { write(Level::warn, line); }
inline void error(std::string_view line) { write(Level::error, line); }

}  // namespace morvela::log
