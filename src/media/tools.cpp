/*
 * Looks for a tool beside the executable, turns media paths into arguments and spots entries that
 * would block a reader; file-system errors land in an error code, so each function falls back to a
 * plain answer.
 */
#include "media/tools.h"

#include "common/text.h"
#include "platform/paths.h"

namespace morvela {

namespace fs = std::filesystem;

std::string bundled_tool(const std::string& name) {
  auto dir = paths::exe_dir();
  if (!dir) return name;
  std::error_code ec;
  for (const fs::path& candidate : {*dir / name, *dir / "binaries" / name}) {
    if (fs::exists(candidate, ec)) return path_text(candidate);
  }
  return name;
}

std::string tool_path_arg(const std::string& path) {
  if (path.empty()) return path;
  fs::path p(path);
  if (p.is_absolute()) return path;
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  // Without a current folder the prefix still does the job: "-i" becomes "./-i", which is no
  // option.
  if (ec) return "./" + path;
  return abs.native();
}

bool is_unreadable_media(const std::string& path) {
  std::error_code ec;
  auto st = fs::status(fs::path(path), ec);
  return !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::regular;
}

}  // namespace morvela
