// Staging a dropped file as the interface does it: get_video_info and
// check_media_end asked at once, in process through the real dispatcher and
// runtime, timed together and apart.
//
//   build/bench_staging [MEDIA_FILE] [RUNS]
//
// Without a file, one hour of a recording written to a pipe (320x180 VP8 at
// 100 kb/s and Opus at 32 kb/s, a WebM whose header tells no length) is
// generated once into $TMPDIR/morvela-bench/hour_piped.webm. See
// bench/README.md.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app/startup.h"
#include "measure.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/in_process.h"

using namespace morvela;
using bench::median;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

fs::path generate_hour() {
  fs::path dir = paths::temp_dir() / "morvela-bench";
  fs::create_directories(dir);
  fs::path out = dir / "hour_piped.webm";
  if (fs::exists(out)) return out;
  std::fprintf(stderr, "generating one hour of a piped recording into %s (several minutes) ...\n", out.c_str());
  // Written to a pipe, as a browser's recorder saves it.
  auto child = spawn_process("ffmpeg", {"-hide_banner",
                                        "-loglevel",
                                        "error",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "testsrc2=size=320x180:rate=25:duration=3600",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "sine=frequency=330:sample_rate=48000:duration=3600",
                                        "-c:v",
                                        "libvpx",
                                        "-deadline",
                                        "realtime",
                                        "-cpu-used",
                                        "8",
                                        "-threads",
                                        "1",
                                        "-b:v",
                                        "100k",
                                        "-c:a",
                                        "libopus",
                                        "-b:a",
                                        "32k",
                                        "-f",
                                        "webm",
                                        "pipe:1"});
  if (!child.ok()) std::exit(1);
  fs::path part = dir / "hour_piped.part.webm";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) std::exit(1);
  drain_fd(child->stdout_fd(), [&](const char* bytes, size_t n) { std::fwrite(bytes, 1, n, f); });
  std::fclose(f);
  child->close_stdout();
  if (!child->wait().success()) {
    std::fprintf(stderr, "could not generate the bench file\n");
    std::exit(1);
  }
  fs::rename(part, out);
  return out;
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One command, timed; exits on a failure.
double timed(App& app, const char* name, const fs::path& file, ojson* answer = nullptr) {
  auto t0 = Clock::now();
  auto r = test::call(app, test::named(name, {{"path", file.string()}}));
  double secs = seconds_since(t0);
  if (!r.ok()) {
    std::fprintf(stderr, "%s failed: %s\n", name, r.error().c_str());
    std::exit(1);
  }
  if (answer) *answer = *r;
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  ignore_sigpipe();
  fs::path file = argc > 1 ? fs::path(argv[1]) : generate_hour();
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  auto app = make_app();

  std::vector<double> probe, end, both;
  ojson info, cut;
  for (int i = 0; i < runs; ++i) {
    probe.push_back(timed(*app, "get_video_info", file, &info));
    end.push_back(timed(*app, "check_media_end", file, &cut));
    // As the start card stages a file: both asked at once, staged when both have answered.
    auto t0 = Clock::now();
    auto p = std::async(std::launch::async, [&] { return timed(*app, "get_video_info", file); });
    timed(*app, "check_media_end", file);
    p.get();
    both.push_back(seconds_since(t0));
    std::fprintf(stderr, "run %d: probe %.3f s, end check %.3f s, staged %.3f s\n", i + 1, probe.back(), end.back(),
                 both.back());
  }
  std::printf("file: %s (%.1f MB), duration %.3f s, end check says %s\n", file.c_str(),
              static_cast<double>(fs::file_size(file)) / 1e6, info["duration"].get<double>(), cut.dump().c_str());
  std::printf("median of %d: get_video_info %.3f s, check_media_end %.3f s, staging (both at once) %.3f s\n", runs,
              median(probe), median(end), median(both));
  return 0;
}
