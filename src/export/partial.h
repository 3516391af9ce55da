#pragma once
// Partial outputs beside the user's file, their removal, and the encoder's log.
#include <filesystem>
#include <string>

#include "export/options.h"

namespace morvela::exporting {

// "clip.mp4" → "clip.part.mp4"; a PNG sequence's folder "frames" → "frames.part".
std::filesystem::path part_of(const std::filesystem::path& output, OutputFormat format);
// The filter-graph file beside a partial output ("clip.part.ffgraph").
std::filesystem::path graph_file_of(const std::filesystem::path& part);
// Removes a partial output (a folder with everything in it, or a file; links
// are removed, not followed). Never fails.
void discard(const std::filesystem::path& path);
// True when the folder holds nothing but numbered frames as an export writes them.
bool holds_only_frames(const std::filesystem::path& folder);
// Reads the descriptor to its end and closes it; returns the bytes read.
std::string collect_stream(int fd);

}  // namespace morvela::exporting
