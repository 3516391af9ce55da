// Writes a recording as a browser's recorder saves it, for real-window runs
// and by hand:
//   morvela-test-recording <out> <vp8|vp9|h264> <seconds> [burst <extra> | firefox]
// gives a Chromium-like file of a canvas captured at 30 frames a second (20
// to 30 frames in each second, at their milliseconds), in WebM (Matroska for
// H.264), with Opus sound; "burst" adds `extra` frames to its middle second;
// "firefox" gives Firefox's frames on a 60 Hz display's, about 17 a second.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/recorder.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 4 ? argv[4] : "";
  if (!(argc == 4 || (argc == 6 && mode == "burst") || (argc == 5 && mode == "firefox"))) {
    std::fprintf(stderr, "usage: %s <out> <vp8|vp9|h264> <seconds> [burst <extra> | firefox]\n", argv[0]);
    return 2;
  }
  morvela::test::BrowserRecording spec;
  spec.codec = argv[2];
  const double seconds = std::atof(argv[3]);
  if (mode == "burst") spec.frame_ms = morvela::test::canvas_burst_ms(seconds, 7, std::atoi(argv[5]));
  else if (mode == "firefox") spec.frame_ms = morvela::test::vsync_capture_ms(seconds, 7);
  else spec.frame_ms = morvela::test::canvas_capture_ms(seconds, 7);
  if (mode == "firefox") {
    spec.app = "QTmuxingAppLibWebM-0.0.1";
    spec.opus_ms = 20;
    spec.sound_from_ms = 0;
  }
  if (spec.codec == "h264") spec.doc_type = "matroska";
  std::string error = morvela::test::write_browser_recording(argv[1], spec);
  if (!error.empty()) {
    std::fprintf(stderr, "cannot write the recording: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
