#pragma once
// Where ffmpeg and ffprobe are found, and how paths are handed to them.
#include <filesystem>
#include <string>

namespace morvela {

// The executable's folder, then its "binaries" folder, else the bare name
// for the system search path. Never fails.
std::string bundled_tool(const std::string& name);

// A path as an argument for ffmpeg/ffprobe: made absolute, so that no path can
// be read as an option ("-i") or a protocol ("http:", "concat:").
std::string tool_path_arg(const std::string& path);

// A regular file, links followed: the only kind of entry a tool run opens as
// the user's media. A named pipe or a device would keep the tool waiting for
// ever (there is no time limit), so callers refuse anything else first.
bool is_media_file(const std::string& path);

}  // namespace morvela
