#include "media/packets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "media/av_libraries.h"
#include "media/ebml.h"
#include "media/frame_rate.h"
#include "media/tools.h"

namespace morvela {

namespace {

// How much of a recording's end is read for its length. A Matroska cluster
// holds a few seconds, a few megabytes mostly, so one begins inside the
// first; a high-bit-rate screen recording's long clusters can be larger, and
// the tail is doubled up to the last before the file is read whole.
constexpr int64_t kTailBytes = int64_t(8) << 20;
constexpr int64_t kLongestTail = int64_t(256) << 20;

std::atomic<uint64_t> tail_reads{0}, whole_reads{0}, kept_answers{0}, picture_reads{0};

// The packets a length counts: the picture's (none for a file of sound alone,
// and never a cover picture) and the sound's.
bool counted(const AVStream* st, bool audio_only) {
  AVMediaType type = st->codecpar->codec_type;
  return type == AVMEDIA_TYPE_AUDIO ||
         (type == AVMEDIA_TYPE_VIDEO && !audio_only && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC));
}

// Where the counted packets read begin and end, in seconds.
struct Span {
  std::optional<double> first, end;
};

// The picture's packet times, for its rate: the first picture stream that is
// not a cover, as the probe chooses it.
struct PictureTimes {
  int index = -1;
  AVRational time_base{0, 1};
  // The duration libavformat gives a packet that has none (one frame of the
  // stated rate, or one tick of a time base coarser than a millisecond): not
  // the stream's own.
  int64_t filled_in = 0;
  std::vector<int64_t> ticks;
  bool durations = false;
};

int64_t filled_in_duration(const AVStream* st) {
  const AVRational r = st->r_frame_rate, tb = st->time_base;
  if (r.num > 0 && r.den > 0 && tb.num > 0 && tb.den > 0)
    return static_cast<int64_t>(static_cast<__int128>(r.den) * tb.den / (static_cast<__int128>(r.num) * tb.num));
  return int64_t(tb.num) * 1000 > tb.den ? 1 : 0;
}

int picture_stream(const AVFormatContext* ctx) {
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVStream* st = ctx->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      return static_cast<int>(i);
  }
  return -1;
}

// Reads the packets from where the reader stands to the file's end, without
// decoding anything; the picture's times too when `picture` is given.
Span read_to_end(const AvLibraries& l, AVFormatContext* ctx, bool audio_only, PictureTimes* picture = nullptr) {
  Span span;
  AVPacket* packet = l.packet_alloc();
  while (packet && l.read_frame(ctx, packet) >= 0) {
    const AVStream* st = ctx->streams[packet->stream_index];
    int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (counted(st, audio_only) && at != AV_NOPTS_VALUE) {
      double tb = av_q2d(st->time_base);
      double t = static_cast<double>(at) * tb;
      span.first = std::min(span.first.value_or(t), t);
      span.end = std::max(span.end.value_or(t), t + static_cast<double>(std::max<int64_t>(0, packet->duration)) * tb);
    }
    if (picture && packet->stream_index == picture->index && at != AV_NOPTS_VALUE) {
      picture->ticks.push_back(at);
      picture->durations |= packet->duration > 0 && packet->duration != picture->filled_in;
    }
    l.packet_unref(packet);
  }
  l.packet_free(&packet);
  return span;
}

// The file opened with its streams' parameters found, without which raw
// AAC's packets carry no times; the few packets that takes are handed out
// again by the first reads. Closed when it goes.
class Opened {
 public:
  Opened(const AvLibraries& l, const std::string& url) : l_(l) {
    if (l_.open_input(&ctx_, url.c_str(), nullptr, nullptr) < 0) ctx_ = nullptr;
    if (ctx_ && l_.find_stream_info(ctx_, nullptr) < 0) l_.close_input(&ctx_);
  }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
  ~Opened() {
    if (ctx_) l_.close_input(&ctx_);
  }
  AVFormatContext* get() const { return ctx_; }

 private:
  const AvLibraries& l_;
  AVFormatContext* ctx_ = nullptr;
};

// Where a Matroska file's first cluster begins: after its EBML header and the
// segment's elements before it (its information, its tracks...), which a
// recorder writes with their sizes.
std::optional<int64_t> first_cluster(const ebml::File& file) {
  auto segment = ebml::segment(file);
  if (!segment) return std::nullopt;
  uint64_t at = segment->data;
  // A few elements come before the first cluster; a file with more is read whole.
  for (int i = 0; i < 64; ++i) {
    auto el = file.element(at);
    if (!el) return std::nullopt;
    if (el->id == ebml::kCluster) return static_cast<int64_t>(at);
    if (el->unknown_size) return std::nullopt;
    at = el->end();
  }
  return std::nullopt;
}

// A cluster's ID as it is written.
constexpr std::string_view kClusterMark("\x1F\x43\xB6\x75", 4);

// Where `mark` first occurs in the file between `from` and `to`.
std::optional<int64_t> find_mark(const ebml::File& file, int64_t from, int64_t to, std::string_view mark) {
  constexpr size_t kChunk = size_t(4) << 20;
  std::vector<char> buf(kChunk);
  for (int64_t at = from; at < to;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kChunk), to - at));
    if (!file.read_exact(static_cast<uint64_t>(at), reinterpret_cast<uint8_t*>(buf.data()), want)) return std::nullopt;
    std::string_view chunk(buf.data(), want);
    size_t hit = chunk.find(mark);
    if (hit != std::string_view::npos) return at + static_cast<int64_t>(hit);
    if (at + static_cast<int64_t>(want) >= to) break;
    // The next chunk starts early enough to find a mark across the seam.
    at += static_cast<int64_t>(want - (mark.size() - 1));
  }
  return std::nullopt;
}

// Where a FLAC file's first frame begins: after "fLaC" and its metadata
// blocks, the last of which is marked.
std::optional<int64_t> first_flac_frame(const ebml::File& file) {
  uint8_t b[4];
  if (!file.read_exact(0, b, 4) || std::memcmp(b, "fLaC", 4) != 0) return std::nullopt;
  int64_t at = 4;
  for (int i = 0; i < 128; ++i) {
    if (!file.read_exact(static_cast<uint64_t>(at), b, 4)) return std::nullopt;
    at += 4 + (int64_t(b[1]) << 16 | int64_t(b[2]) << 8 | b[3]);
    if (b[0] & 0x80) return at;
  }
  return std::nullopt;
}

// The file as its header followed at once by its last bytes, read straight
// through: the demuxer takes the header as it is, finds no packet where the
// header ends and looks on for the next cluster or frame, whose time is
// counted from the file's start as in the whole file.
struct Joined {
  int fd;
  int64_t head, from, size;
  int64_t pos = 0;
};

int read_joined(void* opaque, uint8_t* buf, int n) {
  auto* j = static_cast<Joined*>(opaque);
  bool in_head = j->pos < j->head;
  int64_t real = in_head ? j->pos : j->from + (j->pos - j->head);
  int64_t left = in_head ? j->head - j->pos : j->size - real;
  if (left <= 0 || n <= 0) return AVERROR_EOF;
  ssize_t r;
  do {
    r = ::pread(j->fd, buf, static_cast<size_t>(std::min<int64_t>(n, left)), real);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return AVERROR(errno);
  if (r == 0) return AVERROR_EOF;
  j->pos += r;
  return static_cast<int>(r);
}

// The joined file opened with the whole file's format; closed when it goes.
class OpenedJoin {
 public:
  OpenedJoin(const AvLibraries& l, Joined& joined, const AVInputFormat* format) : l_(l) {
    constexpr int kBuffer = 1 << 16;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
    ctx_ = l_.alloc_context();
    if (buffer && ctx_) io_ = l_.alloc_io(buffer, kBuffer, 0, &joined, read_joined, nullptr, nullptr);
    if (!io_) {
      av_free(buffer);
      if (ctx_) l_.free_context(ctx_);
      ctx_ = nullptr;
      return;
    }
    ctx_->pb = io_;
    ctx_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // A failed opening frees the context, not the reader.
    if (l_.open_input(&ctx_, "", format, nullptr) < 0) ctx_ = nullptr;
  }
  OpenedJoin(const OpenedJoin&) = delete;
  OpenedJoin& operator=(const OpenedJoin&) = delete;
  ~OpenedJoin() {
    if (ctx_) l_.close_input(&ctx_);
    if (io_) {
      av_freep(&io_->buffer);
      l_.free_io(&io_);
    }
  }
  AVFormatContext* get() const { return ctx_; }

 private:
  const AvLibraries& l_;
  AVFormatContext* ctx_ = nullptr;
  AVIOContext* io_ = nullptr;
};

// The length from the counted streams' first times, which the whole file's
// opening read, to the end of the packets in its last `tail` bytes, the tail
// doubled while it holds no cluster or frame, up to kLongestTail. Nothing for
// a format whose times are not absolute, a file no longer than the tail, or a
// longest tail that holds no cluster or frame.
std::optional<double> tail_length(const AvLibraries& l, const std::string& path, const AVFormatContext* whole,
                                  bool audio_only) {
  std::string_view name = whole->iformat && whole->iformat->name ? whole->iformat->name : "";
  std::optional<int64_t> (*header_end)(const ebml::File&) = name == "matroska,webm" ? first_cluster
                                                            : name == "flac"        ? first_flac_frame
                                                                                    : nullptr;
  if (!header_end) return std::nullopt;
  std::optional<double> first;
  for (unsigned i = 0; i < whole->nb_streams; ++i) {
    const AVStream* st = whole->streams[i];
    if (!counted(st, audio_only) || st->start_time == AV_NOPTS_VALUE) continue;
    double t = static_cast<double>(st->start_time) * av_q2d(st->time_base);
    first = std::min(first.value_or(t), t);
  }
  if (!first) return std::nullopt;
  ebml::File file(path);
  struct stat st;
  if (!file.is_open() || ::fstat(file.fd(), &st) != 0) return std::nullopt;
  auto head = header_end(file);
  if (!head) return std::nullopt;
  for (int64_t tail = kTailBytes; tail <= kLongestTail && st.st_size - tail > *head; tail *= 2) {
    int64_t from = st.st_size - tail;
    // The demuxer would look for a cluster a byte at a time; a tail that
    // holds no cluster's mark is not handed to it at all.
    if (header_end == first_cluster) {
      auto mark = find_mark(file, from, st.st_size, kClusterMark);
      if (!mark) continue;
      from = *mark;
    }
    ++tail_reads;
    Joined joined{file.fd(), *head, from, st.st_size};
    // A tail that begins no cluster fails to open: the demuxer finds none
    // where it looks for the first.
    OpenedJoin opened(l, joined, whole->iformat);
    if (!opened.get()) continue;
    Span read = read_to_end(l, opened.get(), audio_only);
    if (read.end && *read.end >= *first) return *read.end - *first;
  }
  return std::nullopt;
}

// A length as ffprobe gives every length: to the microsecond.
std::optional<double> in_microseconds(std::optional<double> length) {
  if (!length || !std::isfinite(*length)) return std::nullopt;
  return std::round(*length * 1e6) / 1e6;
}

std::optional<double> span_length(const Span& span) {
  if (!span.end || !span.first) return std::nullopt;
  return *span.end - *span.first;
}

// The tail's length, else (when `whole_too`) the whole file's.
std::optional<double> measured_length(const std::string& path, bool audio_only, bool whole_too) {
  const AvLibraries* l = av_reading();
  std::string url = tool_path_arg(path);
  if (!l || url.empty() || is_unreadable_media(path)) return std::nullopt;
  Opened whole(*l, url);
  if (!whole.get()) return std::nullopt;
  std::optional<double> length = tail_length(*l, path, whole.get(), audio_only);
  if (!length && whole_too) {
    ++whole_reads;
    length = span_length(read_to_end(*l, whole.get(), audio_only));
  }
  return in_microseconds(length);
}

// The picture's packets counted in one pass over the whole file: with the
// sound's too for the length, else the picture's alone (the demuxer then
// skips every other stream's data).
PacketCount counted_picture(const std::string& path, bool with_length) {
  const AvLibraries* l = av_reading();
  std::string url = tool_path_arg(path);
  if (!l || url.empty() || is_unreadable_media(path)) return {};
  Opened whole(*l, url);
  AVFormatContext* ctx = whole.get();
  if (!ctx) return {};
  PictureTimes times;
  times.index = picture_stream(ctx);
  if (times.index < 0) return {};
  times.time_base = ctx->streams[times.index]->time_base;
  times.filled_in = filled_in_duration(ctx->streams[times.index]);
  if (!with_length)
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
      if (static_cast<int>(i) != times.index) ctx->streams[i]->discard = AVDISCARD_ALL;
  ++whole_reads;
  ++picture_reads;
  Span span = read_to_end(*l, ctx, false, &times);
  PacketCount out;
  if (with_length) out.length = in_microseconds(span_length(span));
  if (!times.ticks.empty())
    out.picture = PictureCount{most_in_a_second(std::move(times.ticks), times.time_base.num, times.time_base.den),
                               times.durations};
  return out;
}

// What a pass is asked for.
enum class Ask { Length, SoundLength, Picture, LengthAndPicture };

PacketCount measured(const std::string& path, Ask ask) {
  switch (ask) {
    case Ask::Length: return {measured_length(path, false, true), std::nullopt};
    case Ask::SoundLength: return {measured_length(path, true, true), std::nullopt};
    case Ask::Picture: return counted_picture(path, false);
    case Ask::LengthAndPicture: return counted_picture(path, true);
  }
  return {};
}

// The answers found this session, by file as it was when read (its path,
// size and modification time) and what was asked: the interface's probe, the
// end check and the filmstrip each ask at a file's staging, at once. An
// answer being read is waited for, not read again.
class KeptAnswers {
 public:
  PacketCount get(const std::string& path, Ask ask) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return measured(path, ask);
    Key key{path, static_cast<int>(ask), static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
            static_cast<int64_t>(st.st_mtim.tv_nsec)};
    std::promise<PacketCount> mine;
    std::shared_future<PacketCount> theirs;
    {
      std::lock_guard<std::mutex> g(lock_);
      auto it = answers_.find(key);
      if (it != answers_.end()) theirs = it->second;
      else answers_.emplace(key, mine.get_future().share());
    }
    if (theirs.valid()) {
      ++kept_answers;
      return theirs.get();
    }
    PacketCount answer = measured(path, ask);
    mine.set_value(answer);
    // Only an answer is kept: a file that gave none is asked again next time.
    if (!answer.length && !answer.picture) {
      std::lock_guard<std::mutex> g(lock_);
      answers_.erase(key);
    }
    return answer;
  }

 private:
  using Key = std::tuple<std::string, int, int64_t, int64_t, int64_t>;
  std::mutex lock_;
  std::map<Key, std::shared_future<PacketCount>> answers_;
};

KeptAnswers& kept() {
  static KeptAnswers* answers = new KeptAnswers();
  return *answers;
}

}  // namespace

std::optional<double> packets_length(const std::string& path, bool audio_only) {
  return kept().get(path, audio_only ? Ask::SoundLength : Ask::Length).length;
}

PacketCount count_picture_packets(const std::string& path, bool with_length) {
  return kept().get(path, with_length ? Ask::LengthAndPicture : Ask::Picture);
}

PacketReads packet_reads() {
  return {tail_reads.load(), whole_reads.load(), kept_answers.load(), picture_reads.load()};
}

std::optional<double> tail_packets_length(const std::string& path, bool audio_only) {
  return measured_length(path, audio_only, false);
}

}  // namespace morvela
