#include "export/writer.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "export/caption_stream.h"

namespace morvela::exporting {

Result<Canvas> make_canvas(const Band& band, bool yuva) {
  const char* too_large = "The caption band is too large to export.";
  uint64_t area = static_cast<uint64_t>(band.w) * band.h;
  if (area > UINT64_MAX / 4) return Err(too_large);
  uint64_t size = area * 4;
  // A canvas larger than the machine's memory can never be filled.
  long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0 && size > static_cast<uint64_t>(pages) * static_cast<uint64_t>(page)) return Err(too_large);
  if (size > SIZE_MAX) return Err(too_large);
  Canvas c;
  c.size = static_cast<size_t>(size);
  c.bytes.reset(static_cast<uint8_t*>(std::calloc(c.size ? c.size : 1, 1)));
  if (!c.bytes) return Err(too_large);
  if (yuva && c.size > 0) {
    if (auto conv = YuvaConverter::make(band.w, band.h); conv.ok()) {
      size_t n = (*conv)->frame_size();
      c.blank.reset(static_cast<uint8_t*>(std::malloc(n)));
      c.drawn.reset(static_cast<uint8_t*>(std::malloc(n)));
      if (!c.blank || !c.drawn) return Err(too_large);
      (*conv)->convert(c.bytes.get(), c.blank.get());
      c.yuva = std::move(*conv);
    }
  }
  return c;
}

namespace {

struct Rect {
  uint32_t left, top, width, height;
};

}  // namespace

uint64_t draw_frames(Channel<Msg>::Receiver frames, FrameOut& out, Band band, std::shared_ptr<ErrorSlot> error,
                     Canvas canvas, uint64_t limit) {
  uint8_t* px = canvas.bytes.get();
  const size_t row_bytes = static_cast<size_t>(band.w) * 4;
  std::optional<Rect> last;
  bool failed = false;
  // The frames covered so far, and the last one sent: only a canvas that
  // differs from it is sent again, at the first frame that shows it.
  uint64_t next = 0;
  std::optional<uint64_t> sent;
  bool changed = true;
  // A blank run of no frames clears nothing yet: the frames sent so far must
  // keep showing the last patch until a frame that shows the clear.
  bool clear_due = false;
  // What a sent frame is: the canvas itself, or its converted form.
  const uint8_t* frame = px;
  size_t frame_size = canvas.size;
  if (canvas.yuva) {
    frame = canvas.blank.get();
    frame_size = canvas.yuva->frame_size();
  }

  auto clear_last = [&] {
    clear_due = false;
    if (!last) return;
    uint32_t bottom = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(last->top) + last->height, band.h));
    size_t width = std::min<uint64_t>(band.w - std::min(last->left, band.w), last->width);
    for (uint32_t row = last->top; row < bottom; ++row)
      std::memset(px + (static_cast<size_t>(row) * band.w + last->left) * 4, 0, width * 4);
    if (width > 0 && bottom > last->top) changed = true;
    last.reset();
  };
  auto fail = [&](const char* message) {
    error->set(message);
    failed = true;
  };
  auto send = [&](uint64_t index) {
    if (!out.send(frame, frame_size, index)) {
      fail(kStoppedReading);
      return;
    }
    sent = index;
  };
  // The canvas as it is now covers the next `n` frames, as far as the output goes.
  auto show = [&](uint64_t n) {
    if (limit > 0) n = std::min(n, limit - std::min(next, limit));
    if (n == 0 || canvas.size == 0) return;
    if (changed) {
      if (canvas.yuva) {
        bool drawn = last && last->width > 0 && last->height > 0;
        if (drawn) canvas.yuva->convert(px, canvas.drawn.get());
        frame = drawn ? canvas.drawn.get() : canvas.blank.get();
      }
      changed = false;
      send(next);
    }
    next += n;
  };

  while (auto msg = frames.recv()) {
    // Past the output's end nothing shows: the canvas stays as the last frame
    // sent left it, since that frame may be sent again as the last one.
    if (failed || (limit > 0 && next >= limit)) continue;
    switch (msg->kind) {
      case Msg::Kind::Blank:
        if (msg->count == 0) {
          clear_due = true;
          break;
        }
        clear_last();
        show(msg->count);
        break;
      case Msg::Kind::Repeat:
        if (msg->count == 0) break;
        if (clear_due) clear_last();
        show(msg->count);
        break;
      case Msg::Kind::Patch: {
        clear_last();
        uint64_t bx = band.x, by = band.y;
        bool inside = msg->x >= band.x && msg->y >= band.y &&
                      static_cast<uint64_t>(msg->x) + msg->w <= bx + band.w &&
                      static_cast<uint64_t>(msg->y) + msg->h <= by + band.h &&
                      msg->pixels.size() == static_cast<uint64_t>(msg->w) * msg->h * 4;
        if (!inside) {
          fail(kOutsideBand);
          break;
        }
        uint32_t left = msg->x - band.x, top = msg->y - band.y;
        size_t patch_row = static_cast<size_t>(msg->w) * 4;
        // A patch without width has no pixel buffer at all: nothing to copy
        // (memcpy from a null pointer is undefined even for zero bytes).
        for (uint32_t r = 0; patch_row > 0 && r < msg->h; ++r)
          std::memcpy(px + (static_cast<size_t>(top) + r) * row_bytes + static_cast<size_t>(left) * 4,
                      msg->pixels.data() + static_cast<size_t>(r) * patch_row, patch_row);
        msg->pixels = {};
        last = Rect{left, top, msg->w, msg->h};
        if (patch_row > 0 && msg->h > 0) changed = true;
        show(1);
        break;
      }
    }
  }
  // The last output frame gets a frame of its own, so the stream's end falls
  // after it, however long the last picture holds. Nothing has touched the
  // frame since it was sent (a clear still due is never shown).
  if (!failed && sent && *sent + 1 < next) send(next - 1);
  canvas = Canvas{};
  error.reset();
  { auto gone = std::move(frames); }
  return next;
}

namespace {

class StreamOut : public FrameOut {
 public:
  explicit StreamOut(CaptionStream* stream) : stream_(stream) {}
  bool send(const uint8_t* frame, size_t size, uint64_t index) override {
    if (!stream_ || !stream_->send(frame, size, index)) return false;
    sent_any_ = true;
    return true;
  }
  bool sent_any() const { return sent_any_; }

 private:
  CaptionStream* stream_;
  bool sent_any_ = false;
};

}  // namespace

void write_frames(Channel<Msg>::Receiver frames, int fd, Band band, double fps, std::shared_ptr<ErrorSlot> error,
                  Canvas canvas, uint64_t limit, std::shared_ptr<CaptionEnd> ended) {
  // A band without area has nothing to show: nothing is written at all.
  std::unique_ptr<CaptionStream> stream;
  const size_t frame_size = canvas.yuva ? canvas.yuva->frame_size() : canvas.size;
  if (canvas.size > 0) {
    auto opened = CaptionStream::open(fd, band.w, band.h, canvas.yuva != nullptr, fps);
    if (opened.ok()) stream = std::move(*opened);
  }
  // An encoder gone before it took the header fails the first frame sent.
  StreamOut out(stream.get());
  uint64_t covered = draw_frames(std::move(frames), out, band, error, std::move(canvas), limit);
  if (ended) ended->store(static_cast<int64_t>(std::min<uint64_t>(covered, INT64_MAX)));
  // ffmpeg reads no stream without a frame: when none was sent (none came,
  // or the first message failed), one invisible frame at the start stands in
  // and the caption input ends after it, so the encoder ends as it would
  // have on an empty raw input and a failure stored here is the one told.
  if (stream && !out.sent_any()) {
    std::vector<uint8_t> none(frame_size, 0);
    stream->send(none.data(), none.size(), 0);
  }
  if (stream) stream->end();
  stream.reset();
  error.reset();
  ::close(fd);
}

}  // namespace morvela::exporting
