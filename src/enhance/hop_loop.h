#pragma once
// The hop loop of the noise-suppression pass, apart from the processes it
// usually reads from and writes to, so it can be driven from memory.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "common/result.h"
#include "enhance/suppressor.h"

namespace morvela::enhance {

using Progress = std::function<void(double percent)>;
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Both ends carry raw little-endian 32-bit floats, frames interleaved.
struct HopStreams {
  // Reads at most `len` bytes into `buf`; 0 at the end of the stream, or the
  // failure's text.
  std::function<Result<size_t>(unsigned char* buf, size_t len)> read;
  // Writes all `len` bytes; false once the receiver stopped taking them.
  std::function<bool(const unsigned char* data, size_t len)> write;
};

// Runs one enhancer per channel over the whole input, hop by hop: drops the
// enhancers' delay, feeds silence after the end until every whole input frame
// has come out, clamps cleaned samples to [-1, 1] and reports percentages
// (0 to 99) of `duration` seconds at 48 kHz. The cancel flag is read before
// every hop.
Status run_hops(const std::vector<std::unique_ptr<VoiceEnhancer>>& enhancers, const HopStreams& streams,
                double duration, const CancelFlag& cancel, const Progress& progress);

}  // namespace morvela::enhance
