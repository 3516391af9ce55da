#include "media/packets.h"

#include <fcntl.h>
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
#include "media/tools.h"

namespace morvela {

namespace {

// How much of a recording's end is read for its length. A Matroska cluster
// holds a few seconds, a few megabytes mostly, so one begins inside the
// first; a high-bit-rate screen recording's long clusters can be larger, and
// the tail is doubled up to the last before the file is read whole.
constexpr int64_t kTailBytes = int64_t(8) << 20;
constexpr int64_t kLongestTail = int64_t(256) << 20;

std::atomic<uint64_t> tail_reads{0}, whole_reads{0}, kept_lengths{0};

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

// Reads the packets from where the reader stands to the file's end, without
// decoding anything.
Span read_to_end(const AvLibraries& l, AVFormatContext* ctx, bool audio_only) {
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

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool read_at(int fd, int64_t at, uint8_t* out, size_t n) {
  while (n > 0) {
    ssize_t r = ::pread(fd, out, n, at);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    out += r;
    n -= static_cast<size_t>(r);
    at += r;
  }
  return true;
}

// An EBML variable-length number: its length in bytes (0 when it cannot be
// read) and its value, with the length marker kept (an element's ID) or
// taken off (an element's size).
struct Vint {
  int length = 0;
  uint64_t value = 0;
};
Vint vint_at(int fd, int64_t at, bool keep_marker) {
  uint8_t b[8];
  if (!read_at(fd, at, b, 1) || b[0] == 0) return {};
  int length = 1;
  while (!(b[0] & (0x80 >> (length - 1)))) ++length;
  if (length > 1 && !read_at(fd, at + 1, b + 1, static_cast<size_t>(length - 1))) return {};
  uint64_t v = keep_marker ? b[0] : b[0] & (0xff >> length);
  for (int i = 1; i < length; ++i) v = v << 8 | b[i];
  return {length, v};
}

constexpr uint64_t kEbmlHeader = 0x1A45DFA3, kSegment = 0x18538067, kCluster = 0x1F43B675;

// Where a Matroska file's first cluster begins: after its EBML header and the
// segment's elements before it (its information, its tracks...), which a
// recorder writes with their sizes.
std::optional<int64_t> first_cluster(int fd) {
  int64_t at = 0;
  for (uint64_t expected : {kEbmlHeader, kSegment}) {
    Vint id = vint_at(fd, at, true);
    if (!id.length || id.value != expected) return std::nullopt;
    Vint size = vint_at(fd, at + id.length, false);
    if (!size.length) return std::nullopt;
    at += id.length + size.length;
    // The segment is entered, the header skipped.
    if (expected == kEbmlHeader) at += static_cast<int64_t>(size.value);
  }
  // A few elements come before the first cluster; a file with more is read whole.
  for (int i = 0; i < 64; ++i) {
    Vint id = vint_at(fd, at, true);
    if (!id.length) return std::nullopt;
    if (id.value == kCluster) return at;
    Vint size = vint_at(fd, at + id.length, false);
    bool unknown = size.value == (uint64_t(1) << (7 * size.length)) - 1;
    if (!size.length || unknown) return std::nullopt;
    at += id.length + size.length + static_cast<int64_t>(size.value);
  }
  return std::nullopt;
}

// A cluster's ID as it is written.
constexpr std::string_view kClusterMark("\x1F\x43\xB6\x75", 4);

// Where `mark` first occurs in the file between `from` and `to`.
std::optional<int64_t> find_mark(int fd, int64_t from, int64_t to, std::string_view mark) {
  constexpr size_t kChunk = size_t(4) << 20;
  std::vector<char> buf(kChunk);
  for (int64_t at = from; at < to;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kChunk), to - at));
    if (!read_at(fd, at, reinterpret_cast<uint8_t*>(buf.data()), want)) return std::nullopt;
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
std::optional<int64_t> first_flac_frame(int fd) {
  uint8_t b[4];
  if (!read_at(fd, 0, b, 4) || std::memcmp(b, "fLaC", 4) != 0) return std::nullopt;
  int64_t at = 4;
  for (int i = 0; i < 128; ++i) {
    if (!read_at(fd, at, b, 4)) return std::nullopt;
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
  std::optional<int64_t> (*header_end)(int) = name == "matroska,webm" ? first_cluster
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
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st;
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0) return std::nullopt;
  auto head = header_end(file.fd);
  if (!head) return std::nullopt;
  for (int64_t tail = kTailBytes; tail <= kLongestTail && st.st_size - tail > *head; tail *= 2) {
    int64_t from = st.st_size - tail;
    // The demuxer would look for a cluster a byte at a time; a tail that
    // holds no cluster's mark is not handed to it at all.
    if (header_end == first_cluster) {
      auto mark = find_mark(file.fd, from, st.st_size, kClusterMark);
      if (!mark) continue;
      from = *mark;
    }
    ++tail_reads;
    Joined joined{file.fd, *head, from, st.st_size};
    // A tail that begins no cluster fails to open: the demuxer finds none
    // where it looks for the first.
    OpenedJoin opened(l, joined, whole->iformat);
    if (!opened.get()) continue;
    Span read = read_to_end(l, opened.get(), audio_only);
    if (read.end && *read.end >= *first) return *read.end - *first;
  }
  return std::nullopt;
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
    Span all = read_to_end(*l, whole.get(), audio_only);
    if (all.end) length = *all.end - *all.first;
  }
  if (!length || !std::isfinite(*length)) return std::nullopt;
  // To the microsecond, as ffprobe gives every length.
  return std::round(*length * 1e6) / 1e6;
}

// The lengths found this session, by file as it was when measured (its path,
// size and modification time): the interface's probe, the end check and the
// filmstrip each ask at a file's staging, at once. A length being measured is
// waited for, not measured again.
class KeptLengths {
 public:
  std::optional<double> get(const std::string& path, bool audio_only) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return measured_length(path, audio_only, true);
    Key key{path, audio_only, static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
            static_cast<int64_t>(st.st_mtim.tv_nsec)};
    std::promise<std::optional<double>> mine;
    std::shared_future<std::optional<double>> theirs;
    {
      std::lock_guard<std::mutex> g(lock_);
      auto it = lengths_.find(key);
      if (it != lengths_.end()) theirs = it->second;
      else lengths_.emplace(key, mine.get_future().share());
    }
    if (theirs.valid()) {
      ++kept_lengths;
      return theirs.get();
    }
    std::optional<double> length = measured_length(path, audio_only, true);
    mine.set_value(length);
    // Only a length is kept: a file that gave none is asked again next time.
    if (!length) {
      std::lock_guard<std::mutex> g(lock_);
      lengths_.erase(key);
    }
    return length;
  }

 private:
  using Key = std::tuple<std::string, bool, int64_t, int64_t, int64_t>;
  std::mutex lock_;
  std::map<Key, std::shared_future<std::optional<double>>> lengths_;
};

KeptLengths& kept() {
  static KeptLengths* lengths = new KeptLengths();
  return *lengths;
}

}  // namespace

std::optional<double> packets_length(const std::string& path, bool audio_only) { return kept().get(path, audio_only); }

PacketReads packet_reads() { return {tail_reads.load(), whole_reads.load(), kept_lengths.load()}; }

std::optional<double> tail_packets_length(const std::string& path, bool audio_only) {
  return measured_length(path, audio_only, false);
}

}  // namespace morvela
