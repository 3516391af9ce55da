/*
 * Turns a media file into mono 16 kHz float samples by running ffmpeg and reading raw audio from
 * its standard output. A second thread collects standard error meanwhile, and that text becomes
 * the error message if ffmpeg fails. Both pipes are drained to the end before the process is
 * waited for.
 */
#include "speech/samples.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "common/text.h"
#include "media/ffmpeg_log.h"
#include "media/tools.h"
#include "platform/process.h"

namespace morvela {

// Bytes 00 00 80 3f become 0x3f800000, which is 1.0. The bits are copied with memcpy because
// reading them through a float pointer would break the aliasing rules.
static float le_float(const unsigned char* p) {
  uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

std::string extraction_failure(std::string_view ffmpeg_stderr) {
  std::string text = utf8_lossy(ffmpeg_stderr);
  // The stream map "0:a:0" finds nothing: the file has no sound at all.
  if (text.find("' matches no streams") != std::string::npos) return "This file has no sound to transcribe.";
  // What went wrong comes last.
  std::vector<std::string> lines = ffmpeg_log_lines(text);
  const size_t keep = 3;
  std::string reason;
  // With five lines the loop starts at 2; with three or fewer it starts at 0, as the unsigned
  // subtraction would wrap.
  for (size_t i = lines.size() > keep ? lines.size() - keep : 0; i < lines.size(); ++i)
    reason += (reason.empty() ? "" : "\n") + lines[i];
  return "Audio extraction failed: " + (reason.empty() ? std::string("ffmpeg gave no reason") : reason);
}

Result<std::vector<float>> extract_audio_samples(const std::string& path, double expected_secs) {
  if (is_unreadable_media(path)) return Err("Audio extraction failed: " + utf8_lossy(path) + " is not a media file");
  std::vector<std::string> args = {
      "-i", tool_path_arg(path), "-vn", "-map", "0:a:0", "-ar", "16000", "-ac", "1", "-f", "f32le", "-"};
  auto child = spawn_process(bundled_tool("ffmpeg"), args);
  if (!child.ok()) return Err("Failed to extract audio: " + child.error());

  // Standard error is drained beside standard output so neither pipe fills.
  std::string err;
  int err_fd = child->release_stderr();
  std::thread err_reader([&] {
    drain_fd(err_fd, [&](const char* d, size_t n) { err.append(d, n); });
    ::close(err_fd);
  });

  // Samples go straight into their final vector: the audio is held once.
  std::vector<float> samples;
  // The expected length only sizes the buffer, with one second to spare; a length outside the
  // range, or NaN, reserves nothing.
  if (expected_secs > 0 && expected_secs < 24 * 3600.0)
    samples.reserve(static_cast<size_t>(expected_secs * kSampleRate) + kSampleRate);
  unsigned char carry[4];
  size_t carried = 0;
  int out_fd = child->release_stdout();
  drain_fd(out_fd, [&](const char* d, size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(d);
    size_t i = 0;
    while (carried > 0 && carried < 4 && i < n) carry[carried++] = p[i++];
    if (carried == 4) {
      samples.push_back(le_float(carry));
      carried = 0;
    }
    size_t whole = (n - i) / 4;
    // At least doubles the capacity, so that a long recording is not copied again at each read.
    if (samples.capacity() < samples.size() + whole)
      samples.reserve(std::max(samples.size() + whole, samples.capacity() * 2));
    for (size_t k = 0; k < whole; k++) samples.push_back(le_float(p + i + 4 * k));
    // A read can end inside a sample. With 1 byte carried and 4098 arriving, 3 complete the carry,
    // 1023 whole samples follow and 3 bytes wait for the next read.
    i += 4 * whole;
    while (i < n) carry[carried++] = p[i++];
  });
  ::close(out_fd);
  // The thread writes to err, so err may be read only after this join.
  err_reader.join();

  ProcessOutput out = child->wait();
  if (!out.success()) return Err(extraction_failure(err));
  return samples;
}

}  // namespace morvela
