// What a browser's recording costs the probe: its length and its picture's
// rate read in one pass over its packets (no decoding), from a cold and a
// warm page cache, the answer kept, and the same recording remuxed (a length
// patched in) whose rate alone is read; beside them the length read from the
// last megabytes alone, as a recording whose stated rate is its own costs.
//
//   build/bench_packet_pass [RUNS]
//
// The recording, one hour of 1920x1080 VP8 at 2.5 Mb/s (Chromium's default)
// and Opus, Chromium's frame times (a canvas at 30 fps, 20 to 30 frames a
// second), is written once into $TMPDIR/morvela-bench/ with its WebM remux
// (some 1.1 GB each): 90 frames are really encoded and their packets repeated,
// which a pass that decodes nothing cannot tell. See bench/README.md.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "measure.h"
#include "media/packets.h"
#include "media/probe.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/recorder.h"

using namespace morvela;
using bench::median;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

fs::path generate(const fs::path& dir) {
  fs::path out = dir / "hour_chromium_1080p.webm";
  if (fs::exists(out)) return out;
  std::fprintf(stderr, "writing one hour of a Chromium-like recording into %s ...\n", out.c_str());
  test::BrowserRecording spec;
  spec.width = 1920;
  spec.height = 1080;
  spec.bitrate = "2500k";
  spec.encoded_frames = 90;
  spec.frame_ms = test::canvas_capture_ms(3600, 7);
  std::string error = test::write_browser_recording(out, spec);
  if (!error.empty()) {
    std::fprintf(stderr, "cannot write it: %s\n", error.c_str());
    std::exit(1);
  }
  return out;
}

fs::path remuxed(const fs::path& recording) {
  fs::path out = recording.parent_path() / "hour_chromium_1080p_remuxed.webm";
  if (fs::exists(out)) return out;
  std::fprintf(stderr, "remuxing it into %s ...\n", out.c_str());
  auto r = run_process("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-i", recording.string(), "-c", "copy",
                                  out.string()});
  if (!r.ok() || !r->success()) {
    std::fprintf(stderr, "ffmpeg failed\n");
    std::exit(1);
  }
  return out;
}

// The file's pages dropped from the page cache (this file's alone).
void evict(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// A fresh copy of the file's identity (its modification time moved), so that
// no answer kept from a run before answers this one.
void touch(const fs::path& file) { fs::last_write_time(file, fs::file_time_type::clock::now()); }

template <typename F>
double seconds_of(F&& f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void report(const char* what, std::vector<double> secs) {
  std::printf("%-58s median %7.3f s  (min %.3f, max %.3f, %zu runs)\n", what, median(secs),
              *std::min_element(secs.begin(), secs.end()), *std::max_element(secs.begin(), secs.end()), secs.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  const fs::path dir = paths::temp_dir() / "morvela-bench";
  fs::create_directories(dir);
  const fs::path hour = generate(dir);
  const fs::path fixed = remuxed(hour);
  std::printf("%s: %.0f MB\n", hour.filename().c_str(), fs::file_size(hour) / 1e6);

  std::optional<VideoInfo> info;
  std::vector<double> cold, warm, kept, rate_only, tail;
  for (int i = 0; i < runs; ++i) {
    touch(hour);
    evict(hour);
    cold.push_back(seconds_of([&] { info = read_video_info(hour.string()); }));
    kept.push_back(seconds_of([&] { info = read_video_info(hour.string()); }));
    touch(hour);
    warm.push_back(seconds_of([&] { info = read_video_info(hour.string()); }));
    touch(fixed);
    rate_only.push_back(seconds_of([&] { read_video_info(fixed.string()); }));
    tail.push_back(seconds_of([&] { tail_packets_length(hour.string(), false); }));
  }
  if (!info) {
    std::fprintf(stderr, "the probe gave nothing\n");
    return 1;
  }
  std::printf("probe: %.3f s long, %.0f fps\n", info->duration, info->fps);
  report("probe, length and rate in one pass (cold cache)", cold);
  report("probe, length and rate in one pass (warm cache)", warm);
  report("probe, the answer kept", kept);
  report("probe of the remux (a length told), the rate's pass (warm)", rate_only);
  report("the length from the last megabytes alone (warm)", tail);
  const PacketReads reads = packet_reads();
  std::printf("reads: %llu whole, %llu counting the picture, %llu tails, %llu kept\n",
              static_cast<unsigned long long>(reads.wholes), static_cast<unsigned long long>(reads.pictures),
              static_cast<unsigned long long>(reads.tails), static_cast<unsigned long long>(reads.kept));
  return 0;
}
