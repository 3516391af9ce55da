#pragma once
// What the export asks of the installed ffmpeg.
#include <string>

namespace morvela::exporting {

// The major version of the ffmpeg that exports run, detected once per
// process ("ffmpeg version 5.1.9-..." gives 5); 0 when it cannot be told.
int ffmpeg_major();
// Reads the major version from the first line of "ffmpeg -version".
int parse_ffmpeg_major(const std::string& version_text);

}  // namespace morvela::exporting
