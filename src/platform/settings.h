#pragma once
// Backend settings: every host and address the application talks to, and the
// digests it checks, with built-in defaults in this one module. Each may be
// overridden by an environment variable MORVELA_<NAME>, read once at start-up
// (tests point them at loopback servers).
#include <string>
#include <string_view>

namespace morvela {

// The value of a named setting ("MODEL_HOST", ...). Unknown names abort:
// they are programming errors, not user input.
const std::string& setting(std::string_view name);

// Reads the environment now (start-up calls it; later calls are no-ops).
void load_settings();

}  // namespace morvela
