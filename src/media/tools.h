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

// An entry that is there (links followed) but is not a regular file: a named
// pipe or a device would keep a tool reading it waiting for ever (tool runs
// have no time limit), so callers refuse such media before starting one. A
// missing file is left to the tool, which fails at once.
bool is_unreadable_media(const std::string& path);

}  // namespace morvela
