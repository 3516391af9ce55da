#pragma once
// What the preview's player is served in place of a media file it cannot
// show as it is, one kind of file for each reason:
// - `Seek`: a stream copy that carries a seek index, for a Matroska or WebM
//   recording written to a pipe (which has none, so the player seeks in it
//   wrongly or not at all). The copy keeps the recording's timeline: every
//   stream's packets at the recording's own times.
// - `Hdr`, `Gamut`: an SDR H.264 proxy, for a picture the window's player
//   would show untouched although the export converts it (an HLG or PQ clip,
//   which it shows washed out; BT.2020): made with the export's own
//   conversion filters.
// - `Range`: a full-range picture (a phone's "yuvj420p") in a container whose
//   range the window's player overlooks (MP4, MOV), so that it draws it with
//   too much contrast: the same stream copy into Matroska, whose range it
//   reads; or, for a turned picture (a turn Matroska cannot carry), a proxy
//   with the range made limited.
// A proxy is at the picture's shown size (square pixels, turned as shown), no
// larger than the preview shows it, the sound copied, at the source's times.
// A recording that needs both a copy and a proxy is served the copy first
// (seekable at once), then the proxy.
// Each file lives in the cache folder "preview", named by the file's identity
// (path, length, modification time), its kind and the version of the way such
// files are made, written under a partial name and moved into place whole,
// and the folder is pruned past its limit after each new file. The work runs
// below the window's priority, stops when the disk's room runs short, and is
// cancelled when the last one waiting for it leaves. Everything else (the
// project, the export, transcription, clean-up) reads the original.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace morvela {

enum class PreviewKind { None, Seek, Hdr, Gamut, Range };

// The kind's name on the command surface ("seek", "hdr", "gamut", "range";
// "" for None) and back (None for any other text).
std::string preview_kind_name(PreviewKind kind);
PreviewKind preview_kind_named(const std::string& name);

// The answer of `prepare_preview`: the file to play (none when the original
// serves), why it was made, when it could not be made the reason (the
// original, or the file served before, then serves), and the kind of a better
// file still to come, asked for with another call.
struct PreviewSource {
  std::optional<std::string> path;
  PreviewKind kind = PreviewKind::None;
  std::optional<std::string> error;
  PreviewKind next = PreviewKind::None;
  // The one waiting left before the file was ready.
  bool cancelled = false;
};

// Who asks, and for what.
struct PreviewRequest {
  // The one waiting, named so that `cancel_preview` can let it go; none for a
  // caller that never leaves.
  std::optional<std::string> waiter;
  // A later step the previous answer named in `next`; None for the first.
  PreviewKind kind = PreviewKind::None;
  // The free room in bytes of the disk the file is written to, in place of
  // what the disk itself says: for tests.
  std::function<uint64_t()> room;
};

// The cache folder's limit: past it the oldest files go.
inline constexpr uint64_t kPreviewCacheLimit = 4ull << 30;
// Kept free on the cache's disk: no copy or proxy is begun that would take
// it, and one that would is stopped.
inline constexpr uint64_t kPreviewSpare = 64ull << 20;

// Whether the file is Matroska or WebM and carries no seek index (Cues): its
// seek head names none, and no top-level element of its segment is one.
// False for any other file, and for one that cannot be read.
bool lacks_seek_index(const std::string& path);

// The cache file that serves `source` for `kind` (the folder is created).
Result<std::filesystem::path> preview_file(const std::string& source, PreviewKind kind);

// The file the preview plays for `path`: answered from the cache, else made
// (blocking the calling thread while ffmpeg makes it). Calls for the same
// file at once share one run, which ends early, its partial file removed,
// when every one waiting for it has been let go.
PreviewSource prepare_preview(const std::string& path, const PreviewRequest& request = {});

// Lets the waiter go: each of its calls answers at once as cancelled, and
// work nobody else waits for stops. A waiter let go before its call arrives
// is answered so when it does.
void cancel_preview(const std::string& waiter);

// Whether `copy` holds each picture and sound stream of `source` packet for
// packet, over the first seconds both were read: the same times and
// durations, each stream taken on its own (two muxers interleave streams
// differently). "the copy's times differ from the original's" otherwise.
Status check_copy(const std::string& source, const std::string& copy);

}  // namespace morvela
