#include "export/writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

// Writes the whole buffer; a write that takes no byte or fails is the end.
bool write_frame(int fd, const uint8_t* p, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

struct Rect {
  uint32_t left, top, width, height;
};

}  // namespace

void write_frames(Channel<Msg>::Receiver frames, int fd, Band band, std::shared_ptr<ErrorSlot> error, Canvas canvas) {
  uint8_t* px = canvas.bytes.get();
  const size_t row_bytes = static_cast<size_t>(band.w) * 4;
  std::optional<Rect> last;
  bool failed = false;
  // What each written frame is: the canvas itself, or its converted form,
  // made once per patch and written again for every repeat.
  const uint8_t* frame = px;
  size_t frame_size = canvas.size;
  if (canvas.yuva) {
    frame = canvas.blank.get();
    frame_size = canvas.yuva->frame_size();
  }
  auto show_canvas = [&](bool drawn) {
    if (!canvas.yuva) return;
    if (drawn) canvas.yuva->convert(px, canvas.drawn.get());
    frame = drawn ? canvas.drawn.get() : canvas.blank.get();
  };

  auto clear_last = [&] {
    if (!last) return;
    uint32_t bottom = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(last->top) + last->height, band.h));
    size_t width = std::min<uint64_t>(band.w - std::min(last->left, band.w), last->width);
    for (uint32_t row = last->top; row < bottom; ++row)
      std::memset(px + (static_cast<size_t>(row) * band.w + last->left) * 4, 0, width * 4);
    last.reset();
  };
  auto fail = [&](const char* message) {
    error->set(message);
    failed = true;
  };
  auto write_n = [&](uint32_t n) {
    if (canvas.size == 0) return;
    for (uint32_t i = 0; i < n; ++i) {
      if (!write_frame(fd, frame, frame_size)) {
        fail(kStoppedReading);
        return;
      }
    }
  };

  while (auto msg = frames.recv()) {
    if (failed) continue;
    switch (msg->kind) {
      case Msg::Kind::Blank:
        clear_last();
        show_canvas(false);
        write_n(msg->count);
        break;
      case Msg::Kind::Repeat:
        write_n(msg->count);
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
        // A patch without area leaves the canvas transparent.
        show_canvas(patch_row > 0 && msg->h > 0);
        write_n(1);
        break;
      }
    }
  }
  canvas = Canvas{};
  error.reset();
  { auto gone = std::move(frames); }
  ::close(fd);
}

}  // namespace morvela::exporting
