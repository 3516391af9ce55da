// get_audio_waveform on one hour of sound against ffmpeg's own decode of the
// same file to s16le: wall-time ratio and the command's peak memory.
//
//   build/bench_waveform [MEDIA_FILE] [RUNS]
//
// Without a file, one hour of AAC sound is generated once into
// $TMPDIR/morvela-bench/hour.m4a. See bench/README.md.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app/startup.h"
#include "measure.h"
#include "media/tools.h"
#include "platform/paths.h"
#include "platform/process.h"

using namespace morvela;
using bench::measured_call;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Returns the cached file when a finished one is there, so only the first run pays for the
// encoding; delete hour.m4a to have it made again.
fs::path generate_hour() {
  fs::path dir = paths::temp_dir() / "morvela-bench";
  fs::create_directories(dir);
  fs::path out = dir / "hour.m4a";
  if (fs::exists(out)) return out;
  std::fprintf(stderr, "generating one hour of sound into %s ...\n", out.c_str());
  // Encoded under a part name and renamed only after ffmpeg succeeds, because the exists check
  // above takes whatever bears the final name as complete. A part file left by an interrupted run
  // is overwritten through -y.
  fs::path part = dir / "hour.part.m4a";
  auto r = run_process("ffmpeg", {"-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-y",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=frequency=220:sample_rate=48000:duration=3600",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "anoisesrc=color=pink:sample_rate=48000:amplitude=0.2:duration=3600",
                                  "-filter_complex",
                                  "[0:a][1:a]amerge=inputs=2[a]",
                                  "-map",
                                  "[a]",
                                  "-c:a",
                                  "aac",
                                  "-b:a",
                                  "128k",
                                  part.string()});
  if (!r.ok() || !r->success()) {
    std::fprintf(stderr, "could not generate the bench file: %s\n", r.ok() ? r->err.c_str() : r.error().c_str());
    std::exit(1);
  }
  fs::rename(part, out);
  return out;
}

// One timed pass of either side. peak_kb stays 0 for the ffmpeg side, which measures time only.
struct Run {
  double secs = 0;
  long peak_kb = 0;
};

// ffmpeg alone: the same decode, its output read and thrown away.
Run ffmpeg_decode(const fs::path& file) {
  // The clock starts before the spawn and stops after the wait, so process start and exit count
  // towards ffmpeg's time.
  auto t0 = Clock::now();
  // Mono at 8000 Hz in 16-bit samples makes 16,000 bytes per second of sound, the figure main uses
  // for the size of the decoded samples.
  auto child = spawn_process(bundled_tool("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-i", file.string(), "-vn",
                                                      "-ac", "1", "-ar", "8000", "-f", "s16le", "-"});
  if (!child.ok()) std::exit(1);
  size_t bytes = 0;
  // The output has to be read to its end before the wait: ffmpeg would block on a full pipe and
  // never exit.
  drain_fd(child->stdout_fd(), [&](const char*, size_t n) { bytes += n; });
  child->close_stdout();
  child->wait();
  Run r;
  r.secs = std::chrono::duration<double>(Clock::now() - t0).count();
  std::fprintf(stderr, "  ffmpeg decode: %.3f s, %zu bytes of samples\n", r.secs, bytes);
  return r;
}

Run command(App& app, const fs::path& file) {
  Request req;
  req.name = "get_audio_waveform";
  req.args = {{"path", file.string()}, {"buckets", 4000}};
  auto m = measured_call(app, std::move(req));
  auto& answer = m.answer;
  Run r;
  r.secs = m.secs;
  r.peak_kb = m.peak_kb;
  // The answer must hold one entry for each of the 4000 buckets asked for; anything else ends the
  // bench, so no time is reported for a wrong result.
  if (!answer.ok() || answer->size() != 4000) {
    std::fprintf(stderr, "unexpected answer: %s\n", answer.ok() ? answer->dump().c_str() : answer.error().c_str());
    std::exit(1);
  }
  std::fprintf(stderr, "  command:       %.3f s, peak +%ld KiB\n", r.secs, r.peak_kb);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  ignore_sigpipe();
  fs::path file = argc > 1 ? fs::path(argv[1]) : generate_hour();
  // Text that is not a number reads as 0 and is raised to 1, so the medians below always have an
  // element to pick.
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  auto app = make_app();

  auto probe = run_process("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                       "default=noprint_wrappers=1:nokey=1", file.string()});
  // Stays 0 when ffprobe cannot be run or prints no number; the memory ratio is then printed as 0
  // instead of dividing by zero.
  double duration = probe.ok() ? std::atof(probe->out.c_str()) : 0;

  std::vector<double> base, ours;
  long peak = 0;
  for (int i = 0; i < runs; ++i) {
    std::fprintf(stderr, "run %d\n", i + 1);
    // Both sides run in each round, so a slow change in the machine's load falls on both.
    base.push_back(ffmpeg_decode(file).secs);
    Run r = command(*app, file);
    ours.push_back(r.secs);
    // Memory is reported as the worst run, while the times are medians.
    peak = std::max(peak, r.peak_kb);
  }
  std::sort(base.begin(), base.end());
  std::sort(ours.begin(), ours.end());
  // With an even number of runs this is the upper of the two middle values: of 4 sorted times,
  // index 2.
  double b = base[base.size() / 2], o = ours[ours.size() / 2];
  // For one hour: 3600 * 16000 / 1024 = 56,250 KiB.
  double samples_kb = duration * 16000 / 1024;  // kB as /proc counts them (KiB)
  std::printf("file: %s (%.0f s of sound)\n", file.c_str(), duration);
  std::printf("wall time, median of %d: ffmpeg decode %.3f s, get_audio_waveform %.3f s, ratio %.3f (goal <= 1.1)\n",
              runs, b, o, o / b);
  std::printf("peak memory of the command: %ld KiB; decoded samples %.0f KiB; ratio %.3f (goal <= 1.0)\n", peak,
              samples_kb, samples_kb > 0 ? peak / samples_kb : 0.0);
  return 0;
}
