#include "export/writer.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "export/caption_stream.h"

namespace morvela::exporting {

Result<Canvas> make_canvas(const Band& band, bool yuva, const std::string& matrix) {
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
    if (auto conv = YuvaConverter::make(band.w, band.h, matrix); conv.ok()) {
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

// The canvas between one message and the next: what was last drawn on it,
// which output frames it has covered, and which frame was last sent. Only a
// canvas that differs from the last frame sent is sent again, at the first
// frame that shows it.
class Drawing {
 public:
  Drawing(FrameOut& out, const Band& band, ErrorSlot& error, Canvas& canvas, uint64_t limit)
      : out_(out), band_(band), error_(error), canvas_(canvas), limit_(limit), px_(canvas.bytes.get()) {
    frame_ = px_;
    frame_size_ = canvas.size;
    if (canvas.yuva) {
      frame_ = canvas.blank.get();
      frame_size_ = canvas.yuva->frame_size();
    }
  }

  // Past the output's end nothing shows: the canvas stays as the last frame
  // sent left it, since that frame may be sent again as the last one.
  bool closed() const { return failed_ || (limit_ > 0 && next_ >= limit_); }
  uint64_t covered() const { return next_; }

  void blank(uint32_t count) {
    // A blank run of no frames clears nothing yet: the frames sent so far
    // must keep showing the last patch until a frame that shows the clear.
    if (count == 0) {
      clear_due_ = true;
      return;
    }
    clear_last();
    show(count);
  }

  void repeat(uint32_t count) {
    if (count == 0) return;
    if (clear_due_) clear_last();
    show(count);
  }

  void patch(Msg& msg) {
    clear_last();
    uint64_t bx = band_.x, by = band_.y;
    bool inside = msg.x >= band_.x && msg.y >= band_.y && static_cast<uint64_t>(msg.x) + msg.w <= bx + band_.w &&
                  static_cast<uint64_t>(msg.y) + msg.h <= by + band_.h &&
                  msg.pixels.size() == static_cast<uint64_t>(msg.w) * msg.h * 4;
    if (!inside) {
      fail(kOutsideBand);
      return;
    }
    uint32_t left = msg.x - band_.x, top = msg.y - band_.y;
    const size_t row_bytes = static_cast<size_t>(band_.w) * 4;
    size_t patch_row = static_cast<size_t>(msg.w) * 4;
    // A patch without width has no pixel buffer at all: nothing to copy
    // (memcpy from a null pointer is undefined even for zero bytes).
    for (uint32_t r = 0; patch_row > 0 && r < msg.h; ++r)
      std::memcpy(px_ + (static_cast<size_t>(top) + r) * row_bytes + static_cast<size_t>(left) * 4,
                  msg.pixels.data() + static_cast<size_t>(r) * patch_row, patch_row);
    msg.pixels = {};
    last_ = Rect{left, top, msg.w, msg.h};
    if (patch_row > 0 && msg.h > 0) changed_ = true;
    show(1);
  }

  // The last output frame gets a frame of its own, and the stream ends a
  // moment before the frame after it: a picture frame that starts within the
  // last frame's period (a Matroska source's millisecond times put it just
  // after) still shows the last caption frame, and none later shows any.
  // Nothing has touched the frame since it was sent (a clear still due is
  // never shown).
  void finish() {
    if (!failed_ && sent_ && *sent_ + 1 < next_) send(next_ - 1);
    if (!failed_ && sent_ && !out_.end(frame_, frame_size_, next_)) fail(kStoppedReading);
  }

 private:
  void clear_last() {
    clear_due_ = false;
    if (!last_) return;
    uint32_t bottom = static_cast<uint32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(last_->top) + last_->height, band_.h));
    size_t width = std::min<uint64_t>(band_.w - std::min(last_->left, band_.w), last_->width);
    for (uint32_t row = last_->top; row < bottom; ++row)
      std::memset(px_ + (static_cast<size_t>(row) * band_.w + last_->left) * 4, 0, width * 4);
    if (width > 0 && bottom > last_->top) changed_ = true;
    last_.reset();
  }

  void fail(const char* message) {
    error_.set(message);
    failed_ = true;
  }

  void send(uint64_t index) {
    if (!out_.send(frame_, frame_size_, index)) {
      fail(kStoppedReading);
      return;
    }
    sent_ = index;
  }

  // The canvas as it is now covers the next `n` frames, as far as the output goes.
  void show(uint64_t n) {
    if (limit_ > 0) n = std::min(n, limit_ - std::min(next_, limit_));
    if (n == 0 || canvas_.size == 0) return;
    if (changed_) {
      if (canvas_.yuva) {
        bool drawn = last_ && last_->width > 0 && last_->height > 0;
        if (drawn) canvas_.yuva->convert(px_, canvas_.drawn.get());
        frame_ = drawn ? canvas_.drawn.get() : canvas_.blank.get();
      }
      changed_ = false;
      send(next_);
    }
    next_ += n;
  }

  FrameOut& out_;
  const Band& band_;
  ErrorSlot& error_;
  Canvas& canvas_;
  const uint64_t limit_;
  uint8_t* const px_;
  // What a sent frame is: the canvas itself, or its converted form.
  const uint8_t* frame_;
  size_t frame_size_;
  std::optional<Rect> last_;
  bool failed_ = false;
  uint64_t next_ = 0;
  std::optional<uint64_t> sent_;
  bool changed_ = true;
  bool clear_due_ = false;
};

}  // namespace

uint64_t draw_frames(Channel<Msg>::Receiver frames, FrameOut& out, Band band, std::shared_ptr<ErrorSlot> error,
                     Canvas canvas, uint64_t limit) {
  uint64_t covered = 0;
  {
    Drawing drawing(out, band, *error, canvas, limit);
    while (auto msg = frames.recv()) {
      if (drawing.closed()) continue;
      switch (msg->kind) {
        case Msg::Kind::Blank: drawing.blank(msg->count); break;
        case Msg::Kind::Repeat: drawing.repeat(msg->count); break;
        case Msg::Kind::Patch: drawing.patch(*msg); break;
      }
    }
    drawing.finish();
    covered = drawing.covered();
  }
  canvas = Canvas{};
  error.reset();
  { auto gone = std::move(frames); }
  return covered;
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
  bool end(const uint8_t* frame, size_t size, uint64_t frames) override {
    return stream_ && stream_->send_last(frame, size, frames);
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
