#pragma once
// The timeline waveform: the loudest sample of each of a fixed number of
// equal stretches of a media file's sound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace morvela {

// Bucket peaks of signed 16-bit little-endian mono samples (a trailing odd
// byte is ignored). Gives `buckets` values from 0 to 1; unless `raw`, they
// are scaled so the loudest is 1 (when it is above 0.0001).
std::vector<float> waveform_peaks(const uint8_t* bytes, size_t len, uint32_t buckets, bool raw);

// The peaks of a media file's sound in `buckets` stretches (clamped to 32 to
// 4000), decoded by ffmpeg to 8 kHz mono; none when ffmpeg cannot decode it.
Result<std::vector<float>> audio_waveform(const std::string& path, uint32_t buckets, bool raw);

}  // namespace morvela
