#pragma once
// Recordings as the programs people record with write them, made at test
// time: GStreamer's live muxers (as Linux screen and camera recorders use
// them) and browsers' MediaRecorder. None has a seek index or a length.
#include <string>

#include "support/support.h"

namespace morvela::test::media {

// 4 s of a 320×180 test picture at 30 fps and a stereo tone, written by
// GStreamer's muxers in their live mode (streamable=true): "webm_vp8_opus",
// "webm_vp9_opus" and "webm_vp8_vorbis" by webmmux, "mkv_h264_opus" by
// matroskamux.
fs::path gst_recording(const std::string& kind);

// 4 s of a 320×180 test picture and a tone as a browser's MediaRecorder
// writes them: a 1 ms time base, each frame at the millisecond it was
// captured, in bursts, with no duration of its own. "chromium_vp8" and
// "chromium_vp9" (WebM) and "chromium_h264" (Matroska) at some 27 frames a
// second, full range, BT.709 with the sRGB transfer, Opus in 60 ms packets;
// "firefox_vp8" (WebM) at some 17 frames a second with no colour tags, Opus
// in 20 ms packets.
fs::path browser_recording(const std::string& kind);

}  // namespace morvela::test::media
