/*
 * Streams interleaved 32-bit float audio through one voice model per channel, a hop at a time.
 * Each round reads a block, splits it by channel, runs the models, then clamps, interleaves and
 * writes the result. The models answer late, so the first output frames are dropped and silence is
 * fed in after the input ends, which keeps the output aligned with the input and equally long.
 */
#include "enhance/hop_loop.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace morvela::enhance {

// Needs at least one enhancer, since the first one's sizes are used for all channels. Errors and
// cancellation return at once, leaving what was already written to the caller.
Status run_hops(const std::vector<std::unique_ptr<VoiceEnhancer>>& enhancers, const HopStreams& streams,
                double duration, const CancelFlag& cancel, const Progress& progress) {
  const uint64_t channels = enhancers.size();
  const uint64_t H = static_cast<uint64_t>(enhancers[0]->hop_size());
  const uint64_t F = static_cast<uint64_t>(enhancers[0]->fft_size());
  const uint64_t L = static_cast<uint64_t>(enhancers[0]->lookahead());
  // Delay in frames between input and output. With a hop of 480, a window of 960 and a lookahead
  // of 2, D is 2 * 480 + 480 = 1440, and flush_left starts at 1440 / 480 + 2 = 5.
  const uint64_t D = L * H + (F - H);

  const size_t frame_bytes = channels * 4;
  std::vector<unsigned char> read_buf(H * frame_bytes, 0);
  std::vector<std::vector<float>> in_block(channels, std::vector<float>(H, 0.f));
  std::vector<std::vector<float>> out_block(channels, std::vector<float>(H, 0.f));
  std::vector<unsigned char> out_bytes;
  out_bytes.reserve(H * frame_bytes);
  uint64_t frames_read = 0, frames_written = 0, delay_left = D, flush_left = D / H + 2;
  bool end_of_input = false;
  double last_reported = -1.0;
  double total = duration * 48000.0;
  if (!(total >= 1.0)) total = 1.0;  // also catches NaN

  for (;;) {
    if (cancel && cancel->load()) return Err("Enhancement cancelled");
    size_t filled = 0;
    if (!end_of_input) {
      // A read may give fewer bytes than asked, so it is repeated until the block is full; only a
      // read of 0 bytes means the end.
      while (filled < read_buf.size()) {
        auto n = streams.read(read_buf.data() + filled, read_buf.size() - filled);
        if (!n.ok()) return n.err();
        if (*n == 0) break;
        filled += *n;
      }
      if (filled < read_buf.size()) end_of_input = true;
    }
    // A round without a whole new frame is a flush round; their number is bounded so the loop
    // ends.
    if (filled < frame_bytes && end_of_input) {
      if (flush_left == 0) break;
      --flush_left;
    }
    // Rounds down, so trailing bytes short of a full frame are dropped.
    uint64_t n = filled / frame_bytes;
    for (uint64_t c = 0; c < channels; ++c) {
      for (uint64_t i = 0; i < H; ++i) {
        float v = 0.f;
        // Frames past the input stay 0, which pads the last block and feeds the flush rounds.
        if (i < n) std::memcpy(&v, read_buf.data() + (i * channels + c) * 4, 4);
        in_block[c][i] = v;
      }
    }
    frames_read += n;
    for (uint64_t c = 0; c < channels; ++c) {
      auto r = enhancers[c]->process_hop(in_block[c].data(), out_block[c].data());
      if (!r.ok()) return Err("The voice model failed: " + r.error());
    }
    out_bytes.clear();
    for (uint64_t k = 0; k < H; ++k) {
      if (delay_left > 0) {
        --delay_left;
        continue;
      }
      // Keeps the padding out of the output: once the input has ended, no more frames are written
      // than were read.
      if (frames_written >= frames_read && end_of_input) break;
      for (uint64_t c = 0; c < channels; ++c) {
        float v = out_block[c][k];
        if (v > 1.f) v = 1.f;
        else if (v < -1.f) v = -1.f;  // NaN passes unchanged
        unsigned char b[4];
        std::memcpy(b, &v, 4);
        out_bytes.insert(out_bytes.end(), b, b + 4);
      }
      ++frames_written;
    }
    if (!out_bytes.empty() && !streams.write(out_bytes.data(), out_bytes.size()))
      return Err("FFmpeg stopped taking the cleaned audio");
    // Held at 99 because the duration is only an estimate and the work is not over until the loop
    // ends.
    double pct = std::min(static_cast<double>(frames_read) / total * 100.0, 99.0);
    // Reports steps of at least one percent; starting from -1 lets the first round report at once.
    if (pct - last_reported >= 1.0) {
      if (progress) progress(pct);
      last_reported = pct;
    }
    if (frames_written >= frames_read && end_of_input) break;
  }
  return ok_status();
}

}  // namespace morvela::enhance
