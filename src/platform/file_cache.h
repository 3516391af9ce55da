#pragma once
// Files the application makes from a source file and keeps in a folder of its
// cache: named by a hash of the source's identity (its path text, length and
// modification time) and of what was made from it, written under a partial
// name and moved into place whole, and pruned oldest first past a size limit.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace morvela::file_cache {

// SipHash-1-3 with both key words 0.
uint64_t siphash13(std::string_view bytes);

// The source's identity as hashed: the path text exactly as given, 0xFF, its
// length (8 bytes), 1 and its modification time's seconds (8 bytes) and
// nanoseconds (4 bytes), all little-endian, of the file the path leads to.
// "Cannot read {path}: {error}" when its metadata cannot be read.
Result<std::string> identity_bytes(const std::string& source);

// An unsigned integer's `width` low bytes, little-endian, appended to `out`.
void put_le(std::string& out, uint64_t value, size_t width);

// The hash as 16 lower-case hexadecimal digits followed by `extension`
// (".flac", with its dot), in the folder `name` of the application's cache
// folder, which is created when needed. "No cache folder: {}" or "Cannot
// create {folder}: {error}".
Result<std::filesystem::path> file_in(const std::string& name, uint64_t hash, const std::string& extension);

// A name of its own for a file being written to `path`: the name before its
// extension, a dot, a new UUID's 32 digits, ".part" and `extension`.
std::filesystem::path partial_of(const std::filesystem::path& path, const std::string& extension);

// Moves a finished partial file over `final_path` (flushed first). When the
// rename fails while `final_path` is a regular file, that file stands; the
// partial file is removed whenever the rename fails. Gives the system's error
// text.
Status finish(const std::filesystem::path& partial, const std::filesystem::path& final_path);

// Deletes the oldest files of `folder` whose names end in `extension` (and
// hold no ".part") until they total at most `limit` bytes, never `keep`.
void prune(const std::filesystem::path& folder, const std::string& extension, uint64_t limit,
           const std::filesystem::path& keep);

// Removes the partial files (names ending ".part" + `extension`) last changed
// more than `max_age_secs` ago: left by a run that was killed. A younger one
// may belong to a run in another process sharing the cache.
void remove_stale_partials(const std::filesystem::path& folder, const std::string& extension, int64_t max_age_secs);

}  // namespace morvela::file_cache
