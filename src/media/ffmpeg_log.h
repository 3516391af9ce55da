#pragma once
// ffmpeg's standard error read for what a person needs from it.
#include <string>
#include <string_view>
#include <vector>

namespace morvela {

// The log's lines without ffmpeg's opening banner (its version line and the
// build lines indented under it) and without blank lines. Lines end at line
// feeds and at carriage returns (ffmpeg redraws its statistics line with
// one); invalid UTF-8 is replaced.
std::vector<std::string> ffmpeg_log_lines(std::string_view err);

// The line that says why ffmpeg stopped: the last one that reads as a
// failure ("Error closing file out.mp4: No space left on device"), else the
// last line that is not progress, stream listing or a closing summary; empty
// when the log holds none. A component's address is dropped
// ("[libx264 @ 0x55d…] text" reads "libx264: text").
std::string ffmpeg_stop_reason(std::string_view err);

// Whether the log tells of an output that could not be written whole (a full
// disk, a file-size limit): ffmpeg reports a failed trailer or close and
// still exits with status 0.
bool ffmpeg_output_failed(std::string_view err);

}  // namespace morvela
