#pragma once
// What the preview's player is served in place of a media file it cannot
// show as it is:
// - a stream copy that carries a seek index, for a Matroska or WebM
//   recording written to a pipe (which has none, so the player seeks in it
//   wrongly or not at all). The copy keeps the recording's timeline: every
//   stream's packets at the recording's own times.
// - an SDR H.264 proxy, for a picture the window's player would show
//   untouched although the export converts it (an HLG or PQ clip, which it
//   shows washed out; BT.2020): made with the export's own conversion
//   filters, at the picture's shown size (square pixels, turned as shown),
//   no larger than 1920 on its longer side, the sound copied, at the
//   source's times. A full-range phone clip ("yuvj420p"), which the player
//   draws with too much contrast, gets one too, its range made limited.
// Each lives in the cache folder "preview", named by the file's identity
// (path, length, modification time) and its kind, written under a partial
// name and moved into place whole, and the folder is pruned past its limit
// after each new file. Everything else (the project, the export,
// transcription, clean-up) reads the original.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace morvela {

enum class PreviewKind { None, Seek, Colour };

// The answer of `prepare_preview`: the file to play (none when the original
// serves), why it was made, and, when it could not be made, the reason (the
// original then serves).
struct PreviewSource {
  std::optional<std::string> path;
  PreviewKind kind = PreviewKind::None;
  std::optional<std::string> error;
};

// The cache folder's limit: past it the oldest copies go.
inline constexpr uint64_t kPreviewCacheLimit = 4ull << 30;

// Whether the file is Matroska or WebM and carries no seek index (Cues): its
// seek head names none, and no top-level element of its segment is one.
// False for any other file, and for one that cannot be read.
bool lacks_seek_index(const std::string& path);

// The cache file that serves `source` for `kind` (the folder is created).
Result<std::filesystem::path> preview_file(const std::string& source, PreviewKind kind);

// The file the preview plays for `path`: answered from the cache, else made
// (blocking the calling thread while ffmpeg copies the file). Two calls for
// the same file at once make it once.
PreviewSource prepare_preview(const std::string& path);

// The seekable copy itself, written to `out`: every picture and sound stream
// copied, each shifted so that its packets land at the source's times.
Status write_seekable_copy(const std::string& source, const std::filesystem::path& out);

// The SDR proxy itself, written to `out`; `filters` is the conversion the
// export makes of this picture (sdr_conversion_filters), or the range
// conversion of a full-range picture.
Status write_sdr_proxy(const std::string& source, const std::string& filters, const std::filesystem::path& out);

}  // namespace morvela
