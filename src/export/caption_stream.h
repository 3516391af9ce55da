#pragma once
// The encoder's caption input: band-sized raw pictures in a NUT stream on the
// encoder's standard input, each stamped with the output frame it first shows
// on. ffmpeg's overlay keeps showing a picture until the next one's time, so
// a caption that holds still, or a blank stretch, crosses the pipe once
// instead of once a frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/result.h"

struct AVFormatContext;
struct AVPacket;

namespace morvela {
struct AvLibraries;
}

namespace morvela::exporting {

class CaptionStream {
 public:
  // Writes the stream's header to `fd` (left open: the caller closes it).
  // `yuva` gives yuva420p pictures, else RGBA; `fps` is the export's rate,
  // whose frames number the pictures. Fails when the header cannot be written.
  static Result<std::unique_ptr<CaptionStream>> open(int fd, uint32_t w, uint32_t h, bool yuva, double fps);
  ~CaptionStream();
  CaptionStream(const CaptionStream&) = delete;
  CaptionStream& operator=(const CaptionStream&) = delete;

  // One picture of `size` bytes, shown from output frame `index` on; indexes
  // only grow. False when the encoder no longer reads.
  bool send(const uint8_t* picture, size_t size, uint64_t index);
  // The last picture again, stamped a moment before output frame `frames`:
  // the encoder's overlay ends its picture where the caption stream ends, so
  // a picture frame that starts anywhere within the last output frame's
  // period still shows the last caption, and none after it does.
  bool send_last(const uint8_t* picture, size_t size, uint64_t frames);
  // The stream's trailer; false when it cannot be written.
  bool end();

 private:
  CaptionStream() = default;
  bool send_at(const uint8_t* picture, size_t size, int64_t at);
  const AvLibraries* av_ = nullptr;
  int fd_ = -1;
  AVFormatContext* ctx_ = nullptr;
  AVPacket* pkt_ = nullptr;
  bool failed_ = false;
  int rate_num_ = 30, rate_den_ = 1;  // output frames a second
  int64_t frame_ticks_ = 1;           // one output frame in the stream's time base
  std::optional<int64_t> last_at_;    // the time of the last picture sent
};

}  // namespace morvela::exporting
