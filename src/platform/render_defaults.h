#pragma once
// How WebKit draws on a machine without a GPU: its defaults assume one, and
// without it every GL path runs in Mesa's software rasteriser (llvmpipe).
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace morvela {

// The environment WebKit should start with on this machine: nothing when `dri`
// (normally /dev/dri) holds a GPU render node, else the settings that keep the
// web process's painting and the video's frames off software GL.
std::vector<std::pair<std::string, std::string>> render_defaults(const std::filesystem::path& dri);

// Sets each of `render_defaults(dri)` the user has not set, before any thread
// that reads the environment starts and before the web process is spawned.
void apply_render_defaults(const std::filesystem::path& dri = "/dev/dri");

}  // namespace morvela
