#pragma once
// How long the picture of a finished MP4 or QuickTime output lasts, read in
// this process from the file's index with the libavformat that the caption
// stream already uses, so the finish starts no ffprobe for it.
#include <filesystem>
#include <optional>

namespace morvela::exporting {

// The first picture stream's own length in seconds, as ffprobe gives it (to
// the microsecond); nothing when the file cannot be opened here or does not
// tell, and the caller asks ffprobe instead.
std::optional<double> indexed_picture_length(const std::filesystem::path& file);

}  // namespace morvela::exporting
