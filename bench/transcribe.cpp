// transcribe_whisper on ten minutes of generated speech with the generated
// Whisper model, against a bare run of whisper_full on the same samples with
// the same decoding parameters and thread count. Both run in this process,
// alternated; the figures are the ratio of the medians and each run's peak
// resident memory above what the process held before it.
//
//   build/bench_transcribe [RUNS=3] [--vad]
//
// Without --vad neither side has a voice detector (the command then goes on
// without one, as it does when the detector cannot be had). With --vad both
// get the generated energy detector: whisper_full then condenses the audio,
// and the command adds its time map and gap passes. Run it under
// `taskset -c 0,1` or `taskset -c 0` to see the thread count the product
// picks on fewer processors. After the idle runs, the command runs again
// while one busy-loop thread per processor (at nice 0, started before the
// run) keeps the machine busy, and its time is compared with the idle one.
// See bench/README.md.
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <whisper.h>

#include "app/dispatcher.h"
#include "app/startup.h"
#include "measure.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "speech/backends.h"
#include "speech/model_gen.h"
#include "speech/models_dir.h"
#include "speech/samples.h"
#include "speech/vad.h"
#include "speech/whisper_run.h"

using namespace morvela;
using bench::measured_call;
using bench::median;
using bench::reset_peak;
using bench::status_kb;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void must(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// Ten minutes of espeak-ng sentences with short pauses, as 48 kHz stereo AAC
// (what a recording's sound track looks like), made once.
fs::path ten_minutes_of_speech(const fs::path& dir) {
  fs::path out = dir / "speech-10min.m4a";
  if (fs::exists(out)) return out;
  fs::path voice = dir / "voice.wav";
  auto said = run_process("espeak-ng", {"-w", voice.string(), "-s", "165",
                                        "Captions make a video easy to follow. The quick brown fox jumps over the lazy "
                                        "dog near the river bank, and the morning train leaves the station on time. "
                                        "Speech recognition turns every word into text with its own start and end."});
  must(said.ok() && said->success(), "espeak-ng failed");
  fs::path part = dir / "speech.part.m4a";
  auto r = run_process("ffmpeg", {"-v", "error", "-y", "-stream_loop", "-1", "-i", voice.string(), "-af",
                                  "apad=pad_dur=0.8,aresample=48000", "-t", "600", "-ac", "2", "-c:a", "aac", "-b:a",
                                  "128k", part.string()});
  must(r.ok() && r->success(), "ffmpeg could not make the speech file");
  fs::rename(part, out);
  return out;
}

struct Run {
  double secs = 0;
  long peak_kb = 0;
  size_t pieces = 0;  // words of the command, segments of the bare run
};

Run command(App& app, const fs::path& file) {
  Request req;
  req.name = "transcribe_whisper";
  req.args = {{"videoPath", file.string()}, {"model", "tiny"}, {"language", "en"}, {"translate", false}};
  auto m = measured_call(app, std::move(req));
  auto& answer = m.answer;
  Run r;
  r.secs = m.secs;
  r.peak_kb = m.peak_kb;
  must(answer.ok(), "transcribe_whisper: " + (answer.ok() ? std::string() : answer.error()));
  r.pieces = answer->size();
  return r;
}

// whisper.cpp alone: load the model, whisper_full, read the segments, free.
Run bare(const fs::path& model, const std::optional<fs::path>& vad_model, const std::vector<float>& samples,
         int threads) {
  reset_peak();
  long before = status_kb("VmRSS");
  auto t0 = Clock::now();
  auto loaded = speech::load_backends();
  must(loaded.ok(), loaded.ok() ? "" : loaded.error());
  whisper_context_params cp = whisper_context_default_params();
  cp.use_gpu = true;
  cp.flash_attn = false;
  whisper::Context ctx(whisper_init_from_file_with_params(model.c_str(), cp));
  must(ctx != nullptr, "the model did not load");
  std::string language = "en";
  whisper_full_params p = whisper::decode_params(language, false, std::nullopt, threads);
  std::string vad_path = vad_model ? vad_model->string() : "";
  if (vad_model) {
    p.vad = true;
    p.vad_model_path = vad_path.c_str();
    p.vad_params = vad::detector_params(FLT_MAX);
  }
  must(whisper_full(ctx.get(), p, samples.data(), static_cast<int>(samples.size())) == 0, "whisper_full failed");
  Run r;
  int n = whisper_full_n_segments(ctx.get());
  size_t chars = 0;
  for (int i = 0; i < n; ++i) chars += std::strlen(whisper_full_get_segment_text(ctx.get(), i));
  r.pieces = static_cast<size_t>(n);
  if (chars == 0) std::fprintf(stderr, "the bare run decoded no text\n");
  ctx.reset();
  r.secs = std::chrono::duration<double>(Clock::now() - t0).count();
  r.peak_kb = status_kb("VmHWM") - before;
  return r;
}

long processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
}

// One busy-loop thread per processor this process may use, at nice 0, as
// other programs keeping the machine busy would be; they stop with the object.
class Load {
 public:
  explicit Load(long n) {
    for (long i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 0);
        volatile unsigned long spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
      });
  }
  ~Load() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

std::string loadavg() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
  ignore_sigpipe();
  int runs = 3;
  bool with_vad = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--vad") == 0) with_vad = true;
    else runs = std::max(1, std::atoi(argv[i]));
  }
  fs::path dir = paths::temp_dir() / "morvela-bench";
  fs::create_directories(dir);
  fs::path file = ten_minutes_of_speech(dir);

  // A data folder of its own, holding the generated model under the name
  // the command asks for; the detector's download is pointed nowhere.
  fs::path home = dir / "transcribe-home";
  fs::remove_all(home);
  fs::path models = home / "morvela-data";
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  setenv("MORVELA_VAD_MODEL_URL", "http://127.0.0.1:9/none.bin", 1);
  auto app = make_app();
  auto models_dir = get_models_dir();
  must(models_dir.ok(), "no models folder");
  fs::create_directories(*models_dir);
  fs::path model = *models_dir / "ggml-tiny.bin";
  fs::copy_file(test::tiny_whisper_model(), model, fs::copy_options::overwrite_existing);
  std::optional<fs::path> vad_model;
  if (with_vad) {
    vad_model = *models_dir / vad::kModelFile;
    fs::copy_file(test::energy_vad_model(), *vad_model, fs::copy_options::overwrite_existing);
  }

  int threads = whisper::thread_count();
  auto samples = extract_audio_samples(file.string(), 600);
  must(samples.ok(), "extraction failed");
  double samples_kb = static_cast<double>(samples->size() * sizeof(float)) / 1024;

  std::string load_before = loadavg();
  std::vector<double> ours, theirs, extraction, loaded;
  long peak_ours = 0, peak_theirs = 0;
  Run last_ours, last_theirs;
  for (int i = 0; i < runs; ++i) {
    last_ours = command(*app, file);
    last_theirs = bare(model, vad_model, *samples, threads);
    auto t0 = Clock::now();
    must(extract_audio_samples(file.string(), 600).ok(), "extraction failed");
    extraction.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    std::fprintf(stderr,
                 "run %d: transcribe_whisper %.2f s (+%ld KiB), whisper_full %.2f s (+%ld KiB), extraction alone "
                 "%.2f s\n",
                 i + 1, last_ours.secs, last_ours.peak_kb, last_theirs.secs, last_theirs.peak_kb, extraction.back());
    {
      Load load(processors());
      loaded.push_back(command(*app, file).secs);
    }
    std::fprintf(stderr, "run %d: transcribe_whisper with one busy thread per processor %.2f s; load %s\n", i + 1,
                 loaded.back(), loadavg().c_str());
    ours.push_back(last_ours.secs);
    theirs.push_back(last_theirs.secs);
    peak_ours = std::max(peak_ours, last_ours.peak_kb);
    peak_theirs = std::max(peak_theirs, last_theirs.peak_kb);
  }
  double o = median(ours), t = median(theirs), x = median(extraction), l = median(loaded);
  const char* wait = std::getenv("OMP_WAIT_POLICY");
  std::printf("10 min of speech, generated model, %s, %d thread(s) of %ld processor(s), OMP_WAIT_POLICY %s\n",
              with_vad ? "with the energy detector" : "no detector", threads, processors(), wait ? wait : "unset");
  std::printf(
      "median of %d: transcribe_whisper %.2f s (%zu words), bare whisper_full %.2f s (%zu segments): ratio "
      "%.3f (goal <= 1.10)\n",
      runs, o, last_ours.pieces, t, last_theirs.pieces, o / t);
  std::printf("with one busy-loop thread per processor: transcribe_whisper %.2f s, %.2f× the idle run (goal <= 2)\n", l,
              l / o);
  std::printf(
      "the same extraction of the samples alone takes %.2f s: against a bare program that also extracts "
      "them, ratio %.3f\n",
      x, o / (t + x));
  std::printf(
      "peak above the start: command %.1f MiB (its own samples included), bare %.1f MiB (samples held "
      "before); decoded samples %.1f MiB; command minus bare %.2f× the samples (goal: about 1)\n",
      peak_ours / 1024.0, peak_theirs / 1024.0, samples_kb / 1024, (peak_ours - peak_theirs) / samples_kb);
  std::printf("load average: %s at the start, %s at the end\n", load_before.c_str(), loadavg().c_str());
  fs::remove_all(home);
  return 0;
}
