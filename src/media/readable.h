#pragma once
// Whether a media file can be read to its end. A file cut short (a copy or a
// download that stopped part way) whose index sits at its start probes whole:
// its length is the index's, and nothing fails until a reader reaches the
// missing bytes.
#include <optional>
#include <string>

#include "common/result.h"

namespace morvela {

// The sentence for a file whose streams could be read only up to `readable`
// seconds of `length`: "The video …" for a file with a picture, "The file …"
// for sound alone.
std::string cut_short_text(double readable, double length, bool picture);

// Probes the file and reads the packets of its picture and sound near the end
// of the streams an export maps (a late subtitle track is no part of that).
// Nothing when they reach it, when the file gives no packet times to tell, or
// when the probe took the file's length from its packets (it read them to the
// end); else the sentence saying how far they could be read. A file the probe
// refuses gives the probe's error. Blocks the calling thread.
Result<std::optional<std::string>> check_media_end(const std::string& path);

}  // namespace morvela
