#pragma once
// What the export asks of the installed ffmpeg and of its source's sound.
#include <string>

namespace morvela::exporting {

// The major version of the ffmpeg that exports run, detected once per
// process ("ffmpeg version 5.1.9-..." gives 5); 0 when it cannot be told.
int ffmpeg_major();
// Reads the major version from the first line of "ffmpeg -version".
int parse_ffmpeg_major(const std::string& version_text);

// The codec of the first sound stream ("aac", "pcm_s16le"), or "" when it
// cannot be told.
std::string sound_codec(const std::string& media_path);
// The pixel format of the first picture stream ("yuv420p", "yuv422p10le"),
// or "" when it cannot be told.
std::string picture_format(const std::string& media_path);

}  // namespace morvela::exporting
