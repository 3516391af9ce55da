#pragma once
// Saving files that must never be seen half-written: a temporary name beside
// the target, the data flushed to the disk, a rename over the target, and the
// folder flushed so the new name survives a crash.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace morvela::files {

// Writes `bytes` to `path`, created or truncated. Gives the system's error
// text.
Status write_file(const std::filesystem::path& path, std::string_view bytes);
// The same, the bytes flushed to the disk before the file is closed.
Status write_flushed(const std::filesystem::path& path, std::string_view bytes);
// Renames `from` over `target` (the rename replaces atomically; the old file
// stays until then) and flushes the folder, so the new name survives a
// crash. Gives the system's error text.
Status rename_flushed(const std::filesystem::path& from, const std::filesystem::path& target);
// Both in turn: `bytes` to `tmp`, then `tmp` over `target`, so that `target`
// only ever names a complete file. Gives the system's error text; a caller
// that names the step in its message takes the two steps itself.
Status replace_file(const std::filesystem::path& target, const std::filesystem::path& tmp, std::string_view bytes);

// Creates the folder that holds `target`, with any missing ancestors (nothing
// to do for a bare name). Gives the system's error text on failure.
Status create_parent_folder(const std::filesystem::path& target);

// The same as `replace_file`, with "<name>.tmp" beside the target (the
// temporary file removed when a step fails), and the parent folder created
// first. Gives the system's error text.
Status save_file(const std::filesystem::path& target, std::string_view bytes);

// Flushes a written file's data to the disk (a file that cannot be opened is
// left to the rename that follows to report).
void sync_file(const std::filesystem::path& path);
// Flushes the folder holding `path`, so a rename into it is on the disk.
void sync_folder_of(const std::filesystem::path& path);

}  // namespace morvela::files
