#pragma once
// A media file's first audio stream as 16 kHz mono 32-bit float samples.
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace morvela {

inline constexpr int kSampleRate = 16000;

// Runs ffmpeg and reads its raw output from a pipe (nothing touches the disk).
// "Failed to extract audio: {e}" / extraction_failure below.
// `expected_secs` (the probed duration, when known) sizes the buffer up front
// so the samples are never copied while they grow.
Result<std::vector<float>> extract_audio_samples(const std::string& path, double expected_secs = 0);

// The message for a failed extraction from ffmpeg's standard error: "This
// file has no sound to transcribe." when the file has no sound stream, else
// "Audio extraction failed: " and ffmpeg's last lines, without its banner.
std::string extraction_failure(std::string_view ffmpeg_stderr);

}  // namespace morvela
