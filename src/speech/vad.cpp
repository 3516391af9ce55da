/*
 * Finds speech with whisper.cpp's detector and maps the condensed timeline of a transcription run
 * back to the original audio. detect does the model work; its segments become either sample
 * ranges, for gap recovery and stand-alone detection, or the anchors between which to_original
 * interpolates. The map fits only while the detector runs with the same settings as the
 * transcription, so both take them from detector_params.
 */
#include "speech/vad.h"

#include <whisper.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <thread>

#include "common/log.h"
#include "common/text.h"
#include "platform/runtime.h"
#include "speech/backends.h"
#include "speech/libraries.h"
#include "speech/models.h"
#include "speech/samples.h"

namespace morvela::vad {

namespace fs = std::filesystem;

void FreeContext::operator()(whisper_vad_context* ctx) const { whisper_vad_free(ctx); }
void FreeSegments::operator()(whisper_vad_segments* segments) const { whisper_vad_free_segments(segments); }

whisper_vad_params detector_params(float max_speech_s) {
  whisper_vad_params p = whisper_vad_default_params();
  p.threshold = 0.5f;
  p.min_speech_duration_ms = 250;
  p.min_silence_duration_ms = 100;
  p.max_speech_duration_s = max_speech_s;
  p.speech_pad_ms = 30;
  // In seconds: 0.1 s is 1600 samples at 16 kHz, the amount build_time_map adds to each segment
  // but the last. The two have to change together.
  p.samples_overlap = 0.1f;
  return p;
}

// Converting a double outside the integer's range is undefined behaviour, so such values stop at
// the limits and NaN gives 0. The upper test uses >= because the largest int64_t has no exact
// double and rounds up to 2^63.
static int64_t saturate_i64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// Adding 0.5 before the cut rounds non-negative values to the nearest: 150 cs give 24000 samples,
// and 1600 samples give 10 cs below.
int64_t cs_to_samples(int64_t cs) { return saturate_i64((static_cast<double>(cs) / 100.0) * kSampleRate + 0.5); }
int64_t samples_to_cs(int64_t samples) {
  return saturate_i64((static_cast<double>(samples) / kSampleRate) * 100.0 + 0.5);
}

// Interpolates between the two anchors around t and holds the first or last original time outside
// them; an empty map changes nothing. Between (200, 700) and (210, 1500), t = 205 gives 700 + 5 *
// 800 / 10 = 1100.
int64_t TimeMap::to_original(int64_t t) const {
  if (anchors.empty()) return t;
  if (t <= anchors.front().first) return anchors.front().second;
  if (t >= anchors.back().first) return anchors.back().second;
  // The range checks above leave t strictly between the first and last anchor, so the anchor found
  // always has one before it.
  auto it = std::lower_bound(anchors.begin(), anchors.end(), t,
                             [](const std::pair<int64_t, int64_t>& a, int64_t v) { return a.first < v; });
  if (it->first == t) return it->second;
  const auto& [ch, oh] = *it;
  const auto& [cl, ol] = *(it - 1);
  if (ch == cl) return ol;
  return ol + ((t - cl) * (oh - ol)) / (ch - cl);
}

// Retraces how the condensed audio is laid out, with m as the position in it: each segment but the
// last is taken with 1600 extra samples, and another 1600 separate it from the next. For 100-300
// and 500-600 cs in a long enough track, the first takes 33600 samples and covers 0 to 210, and
// the second starts at 220 and ends at 320.
TimeMap build_time_map(const std::vector<std::pair<int64_t, int64_t>>& segments, int64_t n) {
  TimeMap map;
  // Without samples there is no condensed audio to map.
  if (n <= 0) return map;
  auto& a = map.anchors;
  int64_t m = 0;
  for (size_t i = 0; i < segments.size(); i++) {
    const bool last = i + 1 == segments.size();
    const auto [t0, t1] = segments[i];
    int64_t s = std::min(cs_to_samples(t0), n - 1);
    int64_t e = cs_to_samples(t1);
    if (!last) e = e > std::numeric_limits<int64_t>::max() - 1600 ? std::numeric_limits<int64_t>::max() : e + 1600;
    e = std::min(e, n);
    int64_t len = e - s;
    // A segment with nothing left inside the track takes no room, so m must stay where it is.
    if (len <= 0) continue;
    int64_t c0 = samples_to_cs(m), c1 = samples_to_cs(m + len);
    a.emplace_back(c0, t0);
    a.emplace_back(c1, t1);
    // Stretches over one second get extra anchors every 20 cs. For 210 cs, k is 9, which puts them
    // at 20 to 180.
    if (c1 - c0 > 100) {
      int64_t d = c1 - c0;
      int64_t k = d / 20 - 1;
      for (int64_t j = 1; j <= k; j++) {
        int64_t c = c0 + 20 * j;
        if (c < c1) a.emplace_back(c, t0 + (20 * j * (t1 - t0)) / d);
      }
    }
    m += len;
    if (!last) {
      a.emplace_back(c1, t1);
      a.emplace_back(samples_to_cs(m + 1600), segments[i + 1].first);
      m += 1600;
    }
  }
  // to_original needs strictly increasing condensed times, yet neighbouring segments add the same
  // point twice. The sort is stable, so among equal times the anchor added first survives.
  std::stable_sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  a.erase(std::unique(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.first == y.first; }), a.end());
  return map;
}

static uint64_t round_samples(float cs) {
  double t = (std::isnan(cs) || cs < 0) ? 0.0 : static_cast<double>(cs);
  double v = std::round(t * kSampleRate / 100.0);
  if (v >= 1.8446744073709552e19) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(v);
}

std::vector<SpeechRange> ranges_from_segments(const std::vector<std::pair<float, float>>& segments, uint64_t n) {
  std::vector<SpeechRange> out;
  for (const auto& [t0, t1] : segments) {
    uint64_t start = round_samples(t0);
    // Cuts the end at the track; a segment that starts at or past the track's end becomes empty
    // and is dropped.
    uint64_t end = std::min(round_samples(t1), n);
    if (start < end) out.push_back({start, end});
  }
  return out;
}

// Runs the detector once over the samples and gives its segments (cs).
static Result<std::vector<std::pair<float, float>>> detect(const fs::path& model, const std::vector<float>& samples,
                                                           int n_threads, float max_speech_s) {
  std::string path = model.string();
  if (!valid_utf8(path)) return Err("VAD model path contains invalid UTF-8");
  TRY_STATUS(speech::load_backends());
  whisper_vad_context_params cp = whisper_vad_default_context_params();
  cp.n_threads = n_threads;
  cp.use_gpu = false;
  cp.gpu_device = 0;
  Context ctx(whisper_vad_init_from_file_with_params(path.c_str(), cp));
  if (!ctx) return Err("Failed to load VAD model: could not read a voice-activity model from " + path_text(model));
  Segments segs(whisper_vad_segments_from_samples(ctx.get(), detector_params(max_speech_s), samples.data(),
                                                  static_cast<int>(samples.size())));
  if (!segs) return Err("VAD failed: speech detection did not complete");
  std::vector<std::pair<float, float>> out;
  int n = whisper_vad_segments_n_segments(segs.get());
  for (int i = 0; i < n; i++)
    out.emplace_back(whisper_vad_segments_get_segment_t0(segs.get(), i),
                     whisper_vad_segments_get_segment_t1(segs.get(), i));
  return out;
}

Result<std::vector<SpeechRange>> speech_ranges(const fs::path& model, const std::vector<float>& samples,
                                               float max_speech_s) {
  if (samples.empty()) return std::vector<SpeechRange>{};
  unsigned hw = std::thread::hardware_concurrency();
  // A count of 0 means that the system could not tell; otherwise at most four threads are used.
  int threads = hw == 0 ? 4 : static_cast<int>(std::min(hw, 4u));
  TRY(auto segs, detect(model, samples, threads, max_speech_s));
  return ranges_from_segments(segs, samples.size());
}

static int64_t truncate_cs(float v) {
  if (std::isnan(v)) return 0;
  return saturate_i64(std::trunc(static_cast<double>(v)));
}

// Runs the detector again over the same samples, since the map is built from its segments. FLT_MAX
// sets no limit on speech length and must match the value transcribe_blocking gives to the run.
Result<std::optional<TimeMap>> whisper_time_map(const fs::path& model, const std::vector<float>& samples) {
  TRY(auto segs, detect(model, samples, 4, FLT_MAX));
  if (segs.empty()) return std::optional<TimeMap>();
  std::vector<std::pair<int64_t, int64_t>> cs;
  cs.reserve(segs.size());
  for (const auto& [t0, t1] : segs) cs.emplace_back(truncate_cs(t0), truncate_cs(t1));
  return std::optional<TimeMap>(build_time_map(cs, static_cast<int64_t>(samples.size())));
}

// ---------------------------------------------------------------- stand-alone detection

Result<std::vector<std::pair<double, double>>> detect_speech(const std::string& path) {
  // Before the detector is fetched or the audio decoded for nothing.
  TRY_STATUS(speech::speech_library());
  TRY(fs::path dir, get_models_dir());
  bool damaged = false;
  auto model = ensure_model(dir, &damaged);
  // ensure_model reports both cases as nullopt; the flag picks the message.
  if (!model && damaged)
    return Err(
        "The voice detector was damaged and could not be downloaded again. Check your connection and try again.");
  if (!model) return Err("The voice detector could not be downloaded. Check your connection and try again.");
  TRY(std::vector<float> samples, extract_audio_samples(path));
  TRY(std::vector<SpeechRange> ranges,
      run_blocking([&]() { return speech_ranges(*model, samples, FLT_MAX); }, "Voice detection crashed: "));
  std::vector<std::pair<double, double>> out;
  for (const auto& r : ranges)
    out.emplace_back(static_cast<double>(r.start) / kSampleRate, static_cast<double>(r.end) / kSampleRate);
  return out;
}

}  // namespace morvela::vad
