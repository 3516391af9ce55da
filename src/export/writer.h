#pragma once
// The frame writer: draws caption messages into one band-sized RGBA canvas
// and sends it (or its yuva420p form) to the encoder each time it changes,
// stamped with the output frame it first shows on.
#include <atomic>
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
// asks for yuva420p frames made with `matrix` (libswscale's name); the canvas
// has no converter when libswscale cannot make one for this size, and its
// frames stay RGBA.
Result<Canvas> make_canvas(const Band& band, bool yuva = false, const std::string& matrix = "bt601");

inline const char* kStoppedReading = "FFmpeg stopped reading frames.";

// Where the drawn frames go. A frame is sent once, with the index of the
// first output frame it shows on, and shows until the next one; the last
// output frame always gets a frame of its own, so the last index sent is the
// number of output frames minus one. `send` answers false when the frames can
// no longer be delivered.
class FrameOut {
 public:
  virtual ~FrameOut() = default;
  virtual bool send(const uint8_t* frame, size_t size, uint64_t index) = 0;
  // The last frame once more, where the output's `frames` frames end: a
  // stream of timed pictures ends at its last picture's time, which would
  // otherwise leave the last output frame's period uncovered.
  virtual bool end(const uint8_t* frame, size_t size, uint64_t frames) {
    (void)frame;
    (void)size;
    (void)frames;
    return true;
  }
};

// Draws the channel's messages until it closes, sending each frame that
// differs from the one before to `out`. `limit` is the number of frames the
// whole output holds (0 when it is not known): frames past it are dropped, so
// a run longer than the video never reaches the encoder. Gives the number of
// output frames the messages covered, within the limit.
uint64_t draw_frames(Channel<Msg>::Receiver frames, FrameOut& out, Band band, std::shared_ptr<ErrorSlot> error,
                     Canvas canvas, uint64_t limit = 0);

// Where the caption stream ended, in output frames; -1 while it runs. Set
// before the encoder's input closes, so an encoder that ended on the captions'
// end finds it set.
using CaptionEnd = std::atomic<int64_t>;

// The encoder's caption input: the frames as a timed stream on `fd` (at the
// export's rate `fps`, at most `limit` of them) until the channel closes, then
// `fd` is closed.
void write_frames(Channel<Msg>::Receiver frames, int fd, Band band, double fps, std::shared_ptr<ErrorSlot> error,
                  Canvas canvas, uint64_t limit = 0, std::shared_ptr<CaptionEnd> ended = nullptr);

}  // namespace morvela::exporting
