#pragma once
// The frame writer: draws caption messages into one band-sized RGBA canvas
// and writes it to the encoder's standard input, one frame per video frame.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "export/batch.h"
#include "export/channel.h"
#include "export/jobs.h"
#include "export/options.h"

namespace morvela::exporting {

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
// A zero-filled canvas of band w × h × 4 bytes; empty when it cannot be had.
struct Canvas {
  std::unique_ptr<uint8_t, FreeDeleter> bytes;
  size_t size = 0;
};
// Allocates the canvas for a band; fails when the band is too large.
Result<Canvas> make_canvas(const Band& band);

inline const char* kStoppedReading = "FFmpeg stopped reading frames.";

// Runs until the channel closes, then closes `fd`.
void write_frames(Channel<Msg>::Receiver frames, int fd, Band band, std::shared_ptr<ErrorSlot> error, Canvas canvas);

}  // namespace morvela::exporting
