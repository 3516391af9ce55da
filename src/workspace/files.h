#pragma once
// Small file helpers shared by the workspace modules.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "platform/save_file.h"

namespace morvela::files {

// Reads a whole file; nullopt when it cannot be opened or read.
std::optional<std::string> read_whole(const std::filesystem::path& path);

// Parses JSON and reports repeated keys in any object as a failure, for the
// strict readers of settings and statistics files.
std::optional<json> parse_strict(std::string_view text);

}  // namespace morvela::files
