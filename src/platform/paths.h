#pragma once
// Folders the application uses, following XDG: data, cache, temporary and
// resource folders, and the running executable's folder.
#include <filesystem>
#include <optional>

#include "common/result.h"

namespace morvela {

inline constexpr const char* kAppId = "com.morvela.app";
inline constexpr const char* kAppName = "Morvela";
inline constexpr const char* kAppVersion = "0.2.0";

namespace paths {
// $XDG_DATA_HOME/<app id> (default ~/.local/share/<app id>); not created.
Result<std::filesystem::path> data_dir();
// $XDG_CACHE_HOME/<app id> (default ~/.cache/<app id>); not created.
Result<std::filesystem::path> cache_dir();
// $TMPDIR, else /tmp.
std::filesystem::path temp_dir();
// The running executable's folder, when it can be found.
std::optional<std::filesystem::path> exe_dir();
// Installed resources: <exe dir> (fonts, binaries) and, when installed under a
// prefix, <prefix>/share/morvela.
std::optional<std::filesystem::path> resource_dir();
// The user's home folder.
std::optional<std::filesystem::path> home_dir();
}  // namespace paths

}  // namespace morvela
