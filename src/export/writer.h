#pragma once
// The frame writer: draws caption messages into one band-sized RGBA canvas
// and writes it (or its yuva420p form) to the encoder's standard input, one
// frame per video frame.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "export/batch.h"
#include "export/channel.h"
#include "export/jobs.h"
#include "export/options.h"
#include "export/yuva.h"

namespace morvela::exporting {

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Bytes = std::unique_ptr<uint8_t, FreeDeleter>;
// A zero-filled canvas of band w × h × 4 bytes; empty when it cannot be had.
// With a converter, frames go to the encoder as yuva420p: `blank` holds the
// transparent frame and `drawn` the canvas converted after its last patch.
struct Canvas {
  Bytes bytes;
  size_t size = 0;
  std::unique_ptr<YuvaConverter> yuva;
  Bytes blank, drawn;
};
// Allocates the canvas for a band; fails when the band is too large. `yuva`
// asks for yuva420p frames; the canvas has no converter when libswscale
// cannot make one for this size, and its frames stay RGBA.
Result<Canvas> make_canvas(const Band& band, bool yuva = false);

inline const char* kStoppedReading = "FFmpeg stopped reading frames.";

// Runs until the channel closes, then closes `fd`.
void write_frames(Channel<Msg>::Receiver frames, int fd, Band band, std::shared_ptr<ErrorSlot> error, Canvas canvas);

}  // namespace morvela::exporting
