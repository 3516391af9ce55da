#pragma once
// Where the page's own file writes and path tests may reach: the configured
// entries ("$HOME" and everything below it) plus every path the user picked in
// a dialog or dropped on the window, for the rest of the run. A media file
// opened or dropped also lets the page test, and create without replacing,
// the direct entries of its own folder: batch mode names its exports and
// subtitle files beside the source. Paths are resolved (".." and symbolic
// links) before they are compared, so a link or a ".." cannot lead a write
// out of the scope.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace morvela {

// What the page wants to do at a path: anything the scope allows (replace
// included), or only test it and create a file that is not there yet.
enum class FsAccess { full, test_or_create };

class FsScope {
 public:
  // Configured entries: "$HOME" (the folder itself) and "$HOME/*" (everything
  // below it); other entries are absolute paths, "/*" suffix likewise.
  void add_pattern(const std::string& pattern);
  // A path the user chose: a file, or a folder with its contents. With
  // `folder_entries` (a file opened or dropped, not one named in a save
  // dialog), an existing file also admits its folder's direct entries for
  // `FsAccess::test_or_create`.
  void allow_user_path(const std::filesystem::path& p, bool folder_entries = false);
  // The resolved path when `p` is inside the scope for `access`; "forbidden path: {p}" otherwise.
  Result<std::filesystem::path> check(const std::filesystem::path& p, FsAccess access = FsAccess::full) const;

 private:
  struct Entry {
    std::filesystem::path root;  // resolved
    bool self;                   // the root itself
    bool below;                  // everything under the root
    bool entries = false;        // the root's direct entries, to test or create only
  };
  void add(const std::filesystem::path& p, bool self, bool below, bool entries = false);
  mutable std::mutex mu_;
  std::vector<Entry> entries_;
};

// Resolves an absolute path: every symbolic link followed (dangling ones too),
// ".." taken against the real parent. Empty for a link loop.
std::filesystem::path resolve_path(const std::filesystem::path& p);

// Turns the page's path argument into a path: plain absolute paths, and
// "file://" URLs (percent-decoded). Other URL schemes: "Must be a file URL.".
Result<std::filesystem::path> page_path(std::string_view text);

// Percent-decoding ("%2F" → "/"); malformed escapes are kept as they are.
std::string percent_decode(std::string_view text);

}  // namespace morvela
