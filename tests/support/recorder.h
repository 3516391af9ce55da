#pragma once
// Recordings as browsers' recorders (MediaRecorder) write them, for the
// probe's and the export's tests, the benchmark and the real-window checks:
// a Matroska or WebM file with a 1 ms time base, each picture frame at the
// millisecond it was captured, no frame durations, no Cues and no length, its
// segment and clusters of unknown size, one cluster a second. The frames and
// the sound are really encoded (ffmpeg's testsrc2 and a tone), so the files
// play and export.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morvela::test {

struct BrowserRecording {
  std::string codec = "vp8";      // "vp8", "vp9" or "h264"
  std::vector<int64_t> frame_ms;  // each picture frame's time, in milliseconds
  int width = 320, height = 180;
  bool sound = true;  // Opus from `sound_from_ms` to the last frame's time
  int64_t sound_from_ms = 17;
  int opus_ms = 60;               // Chromium's packets are 60 ms long, Firefox's 20
  std::string app = "Chrome";     // the muxing and writing application
  std::string doc_type = "webm";  // "webm", or "matroska" (Chromium's H.264)
  std::string bitrate = "400k";   // the picture's (VP8 and VP9)
  // 0: every frame encoded; else this many, and their packets (and the
  // sound's) repeated in turn: a long file whose packets are read, not
  // decoded, made in seconds.
  size_t encoded_frames = 0;
};

// Writes the recording to `out`; an error message when ffmpeg or the
// libraries fail, else empty.
std::string write_browser_recording(const std::filesystem::path& out, const BrowserRecording& spec);

// A canvas recorded at 30 frames a second as Chromium captures it, for
// `seconds`: 20 to 30 frames in each second, each at its millisecond, every
// other one late in its slot, and now and then two 1-5 ms apart. No window of
// one second holds more than 30 of them; some hold 29 or 30.
std::vector<int64_t> canvas_capture_ms(double seconds, uint32_t seed);

// The same with a burst of `extra` frames (at most 5) in the middle second,
// each 2 ms after a frame: its busiest second then holds 30 + `extra`.
std::vector<int64_t> canvas_burst_ms(double seconds, uint32_t seed, int extra);

// A page drawn as Firefox captures it: frames on a 60 Hz display's frames,
// mostly four of them apart, now and then two or three: about 17 a second,
// no second holding more than 24.
std::vector<int64_t> vsync_capture_ms(double seconds, uint32_t seed);

// The fixtures the tests share, each written once into the fixture cache:
// "chromium_vp8" and "chromium_vp9" (6 s of WebM with Opus, canvas_capture_ms:
// 30 in its busiest second), "chromium_h264" (6 s of Matroska with Opus,
// canvas_burst_ms with one extra frame: 31), "firefox_vp8" (6 s of WebM with
// Opus in 20 ms packets, vsync_capture_ms, whose rate ffprobe guesses 60/1).
std::filesystem::path browser_recording(const std::string& kind);

}  // namespace morvela::test
