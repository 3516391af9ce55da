/*
 * Derives folders from environment variables with fallbacks, and from the executable's own
 * location; nothing is cached, so each call reads the current environment.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace morvela::paths {

namespace fs = std::filesystem;

std::optional<fs::path> home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
  // With HOME unset or empty, the password database entry of the real user id decides.
  if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
  return std::nullopt;
}

static Result<fs::path> xdg(const char* var, const char* fallback) {
  // An empty or relative value counts as unset, and the fallback under the home folder is used.
  if (const char* v = std::getenv(var); v && *v && fs::path(v).is_absolute()) return fs::path(v) / kAppId;
  auto home = home_dir();
  if (!home) return Err("no home folder");
  return *home / fallback / kAppId;
}

Result<fs::path> data_dir() { return xdg("XDG_DATA_HOME", ".local/share"); }
Result<fs::path> cache_dir() { return xdg("XDG_CACHE_HOME", ".cache"); }

fs::path temp_dir() {
  if (const char* t = std::getenv("TMPDIR"); t && *t) return fs::path(t);
  return fs::path("/tmp");
}

std::optional<fs::path> exe_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  if (!exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

std::optional<fs::path> resource_dir() {
  auto dir = exe_dir();
  if (!dir) return std::nullopt;
  std::error_code ec;
  // An executable in /usr/bin gives /usr/share/morvela; if that is not a directory, the
  // executable's own folder is returned.
  fs::path shared = dir->parent_path() / "share" / "morvela";
  if (fs::is_directory(shared, ec)) return shared;
  return dir;
}

}  // namespace morvela::paths
