#pragma once
// Recordings as GStreamer's live muxers write them (as Linux screen and
// camera recorders use them), made at test time: no seek index, no length.
// Browsers' recordings are in support/recorder.h.
#include <string>

#include "support/support.h"

namespace morvela::test::media {

// 4 s of a 320×180 test picture at 30 fps and a stereo tone, written by
// GStreamer's muxers in their live mode (streamable=true): "webm_vp8_opus",
// "webm_vp9_opus" and "webm_vp8_vorbis" by webmmux, "mkv_h264_opus" by
// matroskamux.
fs::path gst_recording(const std::string& kind);

}  // namespace morvela::test::media
