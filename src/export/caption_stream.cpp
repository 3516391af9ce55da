#include "export/caption_stream.h"

#include <unistd.h>

#include <cerrno>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include "media/av_libraries.h"
#include "platform/process.h"

namespace morvela::exporting {

namespace {

// Everything handed over, after partial writes and interruptions; a write
// that takes no byte is the end of the reader.
int write_out(void* opaque, uint8_t* buf, int size) {
  int fd = *static_cast<int*>(opaque);
  if (!write_all(fd, buf, static_cast<size_t>(size))) return AVERROR(EPIPE);
  return size;
}

constexpr int kBufferSize = 64 * 1024;
constexpr int kTicksPerFrame = 1000;

}  // namespace

Result<std::unique_ptr<CaptionStream>> CaptionStream::open(int fd, uint32_t w, uint32_t h, bool yuva, double fps) {
  TRY(const AvLibraries* av, av_libraries());
  const char* refused = "the encoder's input did not take the stream's header";
  std::unique_ptr<CaptionStream> s(new CaptionStream());
  s->av_ = av;
  s->fd_ = fd;
  if (av->alloc_output_context(&s->ctx_, nullptr, "nut", nullptr) < 0 || !s->ctx_) return Err("no NUT muxer");
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
  if (!buffer) return Err("out of memory");
  s->ctx_->pb = av->alloc_io(buffer, kBufferSize, 1, &s->fd_, nullptr, write_out, nullptr);
  if (!s->ctx_->pb) {
    av_free(buffer);
    return Err("out of memory");
  }
  // Pictures go from the caller's buffer to the pipe without a copy.
  s->ctx_->pb->direct = 1;
  AVStream* st = av->new_stream(s->ctx_, nullptr);
  if (!st) return Err("out of memory");
  // The rate as ffmpeg reads "-framerate" text, so the pictures' times fall
  // where a raw input's would.
  AVRational rate = av_d2q(fps, 1001000);
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{30, 1};
  enum AVPixelFormat format = yuva ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_RGBA;
  // A frame's period in ticks fine enough that the stream can end a tick
  // before the next frame, well apart from where that frame starts in a
  // source timed in milliseconds or in its own frame rate.
  st->time_base = av_mul_q(av_inv_q(rate), AVRational{1, kTicksPerFrame});
  st->avg_frame_rate = rate;
  st->r_frame_rate = rate;
  st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  st->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
  st->codecpar->codec_tag = av->codec_tag(format);
  st->codecpar->format = format;
  st->codecpar->width = static_cast<int>(w);
  st->codecpar->height = static_cast<int>(h);
  if (av->write_header(s->ctx_, nullptr) < 0) return Err(refused);
  av->flush(s->ctx_->pb);
  if (s->ctx_->pb->error < 0) return Err(refused);
  s->rate_num_ = rate.num;
  s->rate_den_ = rate.den;
  s->frame_ticks_ = av_rescale_q(1, av_inv_q(rate), st->time_base);
  if (s->frame_ticks_ <= 0) s->frame_ticks_ = 1;
  s->pkt_ = av->packet_alloc();
  if (!s->pkt_) return Err("out of memory");
  return s;
}

CaptionStream::~CaptionStream() {
  if (!av_) return;
  av_->packet_free(&pkt_);
  if (ctx_) {
    if (ctx_->pb) {
      av_freep(&ctx_->pb->buffer);
      av_->free_io(&ctx_->pb);
    }
    av_->free_context(ctx_);
  }
}

bool CaptionStream::send(const uint8_t* picture, size_t size, uint64_t index) {
  if (failed_) return false;
  AVStream* st = ctx_->streams[0];
  return send_at(picture, size,
                 av_rescale_q(static_cast<int64_t>(index), AVRational{rate_den_, rate_num_}, st->time_base));
}

bool CaptionStream::send_at(const uint8_t* picture, size_t size, int64_t at) {
  if (failed_ || size > static_cast<size_t>(INT32_MAX)) return false;
  // Times only grow: a last picture due where one was just sent is that one.
  if (last_at_ && at <= *last_at_) return true;
  pkt_->data = const_cast<uint8_t*>(picture);
  pkt_->size = static_cast<int>(size);
  pkt_->stream_index = 0;
  pkt_->flags = AV_PKT_FLAG_KEY;
  pkt_->pts = pkt_->dts = at;
  pkt_->duration = frame_ticks_;
  last_at_ = at;
  int rc = av_->write_frame(ctx_, pkt_);
  pkt_->data = nullptr;
  pkt_->size = 0;
  // Each picture reaches the encoder at once: it may be the last for a while.
  if (rc >= 0) av_->flush(ctx_->pb);
  if (rc < 0 || ctx_->pb->error < 0) failed_ = true;
  return !failed_;
}

bool CaptionStream::send_last(const uint8_t* picture, size_t size, uint64_t frames) {
  if (failed_ || frames == 0) return !failed_;
  AVStream* st = ctx_->streams[0];
  return send_at(picture, size,
                 av_rescale_q(static_cast<int64_t>(frames), AVRational{rate_den_, rate_num_}, st->time_base) - 1);
}

bool CaptionStream::end() {
  if (failed_) return false;
  int rc = av_->write_trailer(ctx_);
  av_->flush(ctx_->pb);
  failed_ = rc < 0 || ctx_->pb->error < 0;
  return !failed_;
}

}  // namespace morvela::exporting
