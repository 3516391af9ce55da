#include "media/waveform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "media/tools.h"
#include "platform/process.h"

namespace morvela {

std::vector<float> waveform_peaks(const uint8_t* bytes, size_t len, uint32_t buckets, bool raw) {
  const size_t n = len / 2;
  std::vector<float> out(buckets, 0.0f);
  const double step = std::max(1.0, static_cast<double>(n) / buckets);
  for (uint32_t k = 0; k < buckets; ++k) {
    size_t start = static_cast<size_t>(k * step);
    size_t end = std::min(static_cast<size_t>((k + 1) * step), n);
    if (start >= end) continue;
    int peak = 0;
    for (size_t i = start; i < end; ++i) {
      int16_t s;
      std::memcpy(&s, bytes + 2 * i, 2);  // little-endian, like the host
      int a = s < 0 ? -static_cast<int>(s) : s;
      peak = std::max(peak, a);
    }
    out[k] = static_cast<float>(peak) * (1.0f / 32768.0f);
  }
  float m = 0;
  for (float v : out) m = std::max(m, v);
  if (!raw && m > 0.0001f) {
    for (float& v : out) v = std::clamp(v / m, 0.0f, 1.0f);
  }
  return out;
}

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "samples are read in host order");

// A byte buffer that grows by remapping pages rather than copying, so holding
// an hour of decoded sound never needs room for it twice.
class SampleBuffer {
 public:
  SampleBuffer() = default;
  SampleBuffer(const SampleBuffer&) = delete;
  SampleBuffer& operator=(const SampleBuffer&) = delete;
  ~SampleBuffer() {
    if (data_) munmap(data_, cap_);
  }
  const uint8_t* data() const { return static_cast<const uint8_t*>(data_); }
  size_t size() const { return size_; }

  // Reads the descriptor to its end; false when memory runs out.
  bool fill_from(int fd) {
    // A larger pipe lets ffmpeg write ahead while the samples are copied in,
    // rather than stopping every 64 KiB; the default stays if this is refused.
    ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    for (;;) {
      if (size_ == cap_ && !grow()) return false;
      ssize_t r = ::read(fd, static_cast<uint8_t*>(data_) + size_, cap_ - size_);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return true;
      size_ += static_cast<size_t>(r);
    }
  }

 private:
  bool grow() {
    size_t want = cap_ ? cap_ * 2 : size_t(1) << 20;
    void* p = data_ ? mremap(data_, cap_, want, MREMAP_MAYMOVE)
                    : mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    data_ = p;
    cap_ = want;
    return true;
  }
  void* data_ = nullptr;
  size_t cap_ = 0;
  size_t size_ = 0;
};

}  // namespace

Result<std::vector<float>> audio_waveform(const std::string& path, uint32_t requested, bool raw) {
  const uint32_t buckets = std::clamp<uint32_t>(requested, 32, 4000);
  if (is_unreadable_media(path)) return std::vector<float>();  // as for any file ffmpeg cannot decode

  SpawnOptions opts;
  opts.err = Stdio::Null;  // its messages are never shown; an empty list says it all
  auto started = spawn_process(bundled_tool("ffmpeg"),
                               {"-hide_banner", "-loglevel", "error", "-i", tool_path_arg(path), "-vn", "-ac", "1",
                                "-ar", "8000", "-f", "s16le", "-"},
                               opts);
  if (!started.ok()) return Err("Failed to run ffmpeg: " + started.error());
  Child child = std::move(started).value();
  // The samples stream straight into one buffer and the peaks are computed
  // in place: the bucket bounds depend on the total count, known only at the end.
  SampleBuffer samples;
  bool stored = samples.fill_from(child.stdout_fd());
  if (!stored) child.kill();
  child.close_stdout();
  ProcessOutput done = child.wait();
  if (!stored) return Err("Failed to read ffmpeg output: " + os_error_text(ENOMEM));

  if (!done.success() || samples.size() < 4) return std::vector<float>();
  return waveform_peaks(samples.data(), samples.size(), buckets, raw);
}

}  // namespace morvela
