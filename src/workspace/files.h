#pragma once
// Small file helpers shared by the workspace modules.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace morvela::files {

// Reads a whole file; nullopt when it cannot be opened or read.
std::optional<std::string> read_whole(const std::filesystem::path& path);

// True when the bytes are valid UTF-8.
bool valid_utf8(std::string_view bytes);

// Writes `bytes` to `tmp`, flushes it to the disk and renames it over
// `target`, so that `target` only ever names a complete file (the rename
// replaces atomically; the old file stays until then). The error is the
// system's text, with `stage` telling which step failed.
enum class Stage { Write, Rename };
struct WriteError {
  Stage stage;
  std::string text;
};
std::optional<WriteError> replace_file(const std::filesystem::path& target, const std::filesystem::path& tmp,
                                       std::string_view bytes);

// The same, with "<name>.tmp" beside the target, and the parent folder
// created first. Gives the system's error text.
Status save_file(const std::filesystem::path& target, std::string_view bytes);

// Parses JSON and reports repeated keys in any object as a failure, for the
// strict readers of settings and statistics files.
std::optional<json> parse_strict(std::string_view text);

}  // namespace morvela::files
