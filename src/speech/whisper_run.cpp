/*
 * Transcribes samples with whisper.cpp and looks again at long stretches the first pass left
 * empty. transcribe_blocking loads the model, takes the samples, runs whisper_full and has
 * collect_segments turn the result into timed segments. Given a detector model, recover_gaps then
 * decodes the gaps that hold speech, each on a fresh state of the same context; when detection did
 * not run, repeated segments are collapsed. segment_words flattens what is left into the
 * transcript.
 */
#include "speech/whisper_run.h"

#include <sched.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/log.h"
#include "common/text.h"
#include "common/unicode.h"
#include "platform/runtime.h"
#include "speech/backends.h"
#include "speech/model_check.h"
#include "speech/models.h"
#include "speech/samples.h"
#include "speech/word.h"

namespace morvela::whisper {

namespace fs = std::filesystem;

// Leaves two processors to the rest of the system: 8 give 6 threads, while 1, 2 or 3 give one. An
// unknown or zero count gives 4.
int thread_count(std::optional<unsigned> available) {
  if (!available || *available == 0) return 4;
  return std::max(static_cast<int>(*available) - 2, 1);
}

// Counts the processors this process is allowed to run on, which can be fewer than the machine
// has.
int thread_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return thread_count(static_cast<unsigned>(CPU_COUNT(&set)));
  return thread_count(std::nullopt);
}

// Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are skipped,
// so "é" counts once.
static size_t scalar_count(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : utf8_lossy(s))
    if ((c & 0xC0) != 0x80) n++;
  return n;
}

static bool has_non_blank(const std::string& s) { return !text::split_ws(utf8_lossy(s)).empty(); }

// Estimates the prompt's tokens as a third of its characters, between 56 and 216, plus 8. 30
// characters give 64, 300 give 108 and 900 give 224. The count is capped first so that it fits an
// int.
int prompt_context_size(const std::string& prompt) {
  if (!has_non_blank(prompt)) return 0;
  int c = static_cast<int>(std::min<size_t>(scalar_count(prompt), 1u << 30));
  return std::min(std::max(c / 3, 56), 216) + 8;
}

// The result borrows the character data of language and prompt, so both strings must stay alive
// and unchanged until the pass has ended.
whisper_full_params decode_params(const std::string& language, bool translate, const std::optional<std::string>& prompt,
                                  int threads) {
  whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_BEAM_SEARCH);
  p.strategy = WHISPER_SAMPLING_BEAM_SEARCH;
  p.beam_search.beam_size = 5;
  p.beam_search.patience = -1.0f;
  p.n_threads = std::max(threads, 1);
  // With a null language whisper.cpp detects it from the audio.
  p.language = (language.empty() || language == "auto") ? nullptr : language.c_str();
  p.translate = translate;
  p.no_context = true;
  p.single_segment = false;
  p.print_special = false;
  p.print_progress = false;
  p.print_realtime = false;
  p.print_timestamps = false;
  // collect_segments builds its word times from the token times, which are computed only with this
  // on.
  p.token_timestamps = true;
  p.max_len = 0;
  p.suppress_blank = true;
  p.suppress_nst = true;
  p.temperature = 0.0f;
  // A window that fails the entropy or probability limits below is decoded again at a temperature
  // 0.2 higher.
  p.temperature_inc = 0.2f;
  p.max_initial_ts = 1.0f;
  p.length_penalty = -1.0f;
  p.entropy_thold = 2.4f;
  p.logprob_thold = -1.0f;
  p.no_speech_thold = 0.6f;
  // Without a prompt no text is carried from one window to the next, so a repeated phrase cannot
  // feed itself. A prompt needs room in this context and gets it below.
  p.n_max_text_ctx = 0;
  p.initial_prompt = "";
  if (prompt && has_non_blank(*prompt)) {
    p.initial_prompt = prompt->c_str();
    p.n_max_text_ctx = prompt_context_size(*prompt);
  }
  return p;
}

// ---------------------------------------------------------------- gap recovery

static constexpr double kShortestGap = 5.0;
// In seconds, as above. A gap with less detected speech than this is left as it is.
static constexpr double kLeastSpeech = 2.0;

// The cursor is the furthest end so far, so a segment inside an earlier one opens no false gap.
// Segments 0-10, 4-6 and 18-30 in 33 s of audio give one gap, 10-18; the closing visit looks at
// the tail, here 3 s and too short.
std::vector<std::pair<double, double>> find_gaps(const std::vector<TranscribedSegment>& segments, double total) {
  std::vector<std::pair<double, double>> gaps;
  double cursor = 0.0;
  auto visit = [&](double start, double end) {
    if (start - cursor >= kShortestGap) gaps.emplace_back(cursor, start);
    if (!std::isnan(end)) cursor = std::max(cursor, end);
  };
  for (const auto& s : segments) visit(s.start, s.end);
  visit(total, total);
  return gaps;
}

static uint64_t to_sample(double secs) {
  double v = secs * kSampleRate;
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= 1.8446744073709552e19) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(v);
}

double speech_in_gap(const std::pair<double, double>& gap, const std::vector<vad::SpeechRange>& ranges) {
  uint64_t gs = to_sample(gap.first), ge = to_sample(gap.second);
  uint64_t sum = 0;
  for (const auto& r : ranges) {
    uint64_t lo = std::max(gs, r.start), hi = std::min(ge, r.end);
    if (hi > lo) sum += hi - lo;
  }
  return static_cast<double>(sum) / kSampleRate;
}

// whisper.cpp works in 30 s windows, so a pass over a shorter gap can report times past its end.
// With the gap ending at 42 s, a segment of 40-45 s ends at 42 and its word at 43-44 shrinks to
// 42-42; the text stays whole.
std::vector<TranscribedSegment> clip_to_gap(std::vector<TranscribedSegment> segments, double gap_end) {
  std::vector<TranscribedSegment> out;
  for (auto& s : segments) {
    // Written as a negation so that a NaN start is dropped too.
    if (!(s.start < gap_end)) continue;
    s.end = std::min(s.end, gap_end);
    for (auto& w : s.words) {
      w.start = std::min(w.start, s.end);
      w.end = std::min(w.end, s.end);
    }
    out.push_back(std::move(s));
  }
  return out;
}

// IEEE 754 total order as an integer key.
static int64_t total_order_key(double v) {
  int64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // For negative numbers this flips all bits but the sign, so that a more negative value gets a
  // smaller key. NaN gets a fixed place as well, which a sort needs: with a plain < it would break
  // the ordering rules.
  return bits ^ static_cast<int64_t>(static_cast<uint64_t>(bits >> 63) >> 1);
}

// The stable sort puts a first-pass segment ahead of a recovered one with the same start.
std::vector<TranscribedSegment> merge_segments(std::vector<TranscribedSegment> main,
                                               std::vector<TranscribedSegment> extra) {
  if (extra.empty()) return main;
  for (auto& s : extra) main.push_back(std::move(s));
  std::stable_sort(main.begin(), main.end(), [](const TranscribedSegment& a, const TranscribedSegment& b) {
    return total_order_key(a.start) < total_order_key(b.start);
  });
  return main;
}

// Works on top of a finished transcript, so failures are logged and not returned, and the first
// pass's segments are kept. The detector is loaded only if there is a gap to judge.
std::vector<TranscribedSegment> recover_gaps(whisper_context* ctx, const std::vector<float>& samples,
                                             std::vector<TranscribedSegment> segments, const fs::path& vad_model,
                                             const std::string& language, bool translate,
                                             const std::optional<std::string>& prompt, int threads) {
  double total = static_cast<double>(samples.size()) / kSampleRate;
  auto gaps = find_gaps(segments, total);
  if (gaps.empty()) return segments;
  auto ranges = vad::speech_ranges(vad_model, samples, FLT_MAX);
  if (!ranges.ok()) {
    log::warn("Gap recovery skipped, VAD failed: " + ranges.error());
    return segments;
  }
  std::vector<std::pair<double, double>> kept;
  for (const auto& g : gaps)
    if (speech_in_gap(g, *ranges) >= kLeastSpeech) kept.push_back(g);

  std::vector<TranscribedSegment> found;
  for (const auto& [gs, ge] : kept) {
    uint64_t n = samples.size();
    // Both ends are held inside the track, so the pointer and length given to the pass below stay
    // within the samples.
    uint64_t first = std::min(to_sample(gs), n), last = std::min(to_sample(ge), n);
    if (first >= last) continue;
    // A state of its own keeps this pass from overwriting the results in the context or carrying
    // over text from another gap.
    State state(whisper_init_state(ctx));
    if (!state) {
      log::warn("Gap recovery skipped, could not create state: whisper_init_state failed");
      // The next gap would need a state just the same, so the loop ends here; segments already
      // found are still merged. A failed pass, below, skips just its own gap.
      break;
    }
    whisper_full_params p = decode_params(language, translate, prompt, threads);
    int rc = whisper_full_with_state(ctx, state.get(), p, samples.data() + first, static_cast<int>(last - first));
    if (rc != 0) {
      log::warn("Gap recovery failed for " + fixed(gs, 1) + "s-" + fixed(ge, 1) +
                "s: whisper_full_with_state returned " + std::to_string(rc));
      continue;
    }
    // The gap is known to hold speech, so the stock-text test is switched off by the true. Times
    // count from the start of the slice: gs moves them to the track, and no map is needed.
    auto segs = clip_to_gap(
        collect_segments(read_state(ctx, state.get()), true, whisper_token_eot(ctx), Timing::Direct, nullptr, gs), ge);
    log::info("Gap recovery " + fixed(gs, 1) + "s-" + fixed(ge, 1) + "s: " + std::to_string(segs.size()) +
              " segment(s) recovered");
    for (auto& s : segs) found.push_back(std::move(s));
  }
  return merge_segments(std::move(segments), std::move(found));
}

// ---------------------------------------------------------------- the run

Result<std::vector<TranscribedSegment>> transcribe_blocking(const fs::path& model, const SampleSource& take_samples,
                                                            const std::string& language, bool translate,
                                                            const std::optional<std::string>& prompt,
                                                            const std::optional<fs::path>& vad_model) {
  // The model loads while the samples may still be coming; a failure of the
  // samples is told before any failure here, as when they came first.
  auto refuse = [&](const std::string& message) -> Result<std::vector<TranscribedSegment>> {
    // take_samples may run once per call, since transcribe_file's version reads a future that can
    // be read a single time. Each path either ends in refuse or goes on to the one call further
    // down.
    TRY_STATUS(take_samples());
    return Err(message);
  };
  std::string model_path = model.string();
  if (!valid_utf8(model_path)) return refuse("Model path contains invalid UTF-8");
  // whisper.cpp gets both as C strings, which would end at the first NUL and lose the rest
  // unnoticed.
  if (language.find('\0') != std::string::npos || (prompt && prompt->find('\0') != std::string::npos))
    return refuse("Transcription failed: the language or the prompt contains a NUL character");
  // The model check reads the file with ggml's type sizes.
  if (auto loaded = speech::load_backends(); !loaded.ok()) return refuse(loaded.error());
  const int threads = thread_count();
  const std::string unreadable = "Failed to load whisper model: " + path_text(model) +
                                 " is not a readable Whisper model";
  // whisper.cpp aborts the process on some damaged files instead of failing.
  if (auto checked = check_whisper_model(model); !checked.ok()) {
    log::warn("Refused the speech model " + path_text(model) + ": " + checked.error());
    return refuse(unreadable);
  }

  whisper_context_params cp = whisper_context_default_params();
  cp.use_gpu = true;
  cp.flash_attn = false;
  cp.gpu_device = 0;
  cp.dtw_token_timestamps = false;
  cp.dtw_mem_size = 128u * 1024 * 1024;
  // The context carries its own state: whisper.cpp runs voice detection only
  // inside whisper_full on such a context.
  Context ctx(whisper_init_from_file_with_params(model_path.c_str(), cp));
  if (!ctx) return refuse(unreadable);
  auto taken = take_samples();
  if (!taken.ok()) return taken.err();
  // Refers to the caller's buffer, which has to live until the gap passes are done.
  const std::vector<float>& samples = **taken;

  whisper_full_params p = decode_params(language, translate, prompt, threads);
  // Declared outside the block below because the parameters point into it until whisper_full
  // returns.
  std::string vad_path;
  bool vad_on = false;
  if (vad_model) {
    vad_path = vad_model->string();
    if (valid_utf8(vad_path)) {
      p.vad = true;
      p.vad_model_path = vad_path.c_str();
      p.vad_params = vad::detector_params(FLT_MAX);
      vad_on = true;
    }
  }

  if (samples.empty()) return Err("Transcription failed: there are no audio samples");
  // whisper_full counts samples in an int, which at 16 kHz is enough for about 37 hours.
  if (samples.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return Err("Transcription failed: the audio is too long");
  int rc = whisper_full(ctx.get(), p, samples.data(), static_cast<int>(samples.size()));
  if (rc != 0) return Err("Transcription failed: whisper_full returned " + std::to_string(rc));

  Timing timing = Timing::Direct;
  std::optional<vad::TimeMap> map;
  // With detection on, token times lie on the condensed timeline and are of no use without a map.
  // If the map fails or comes back empty, words are spread evenly over their segments, whose own
  // times need no mapping.
  if (vad_on) {
    auto m = vad::whisper_time_map(*vad_model, samples);
    if (!m.ok()) {
      log::warn("Word timings fall back to even spacing, VAD map failed: " + m.error());
      timing = Timing::Even;
    } else if (!*m) {
      timing = Timing::Even;
    } else {
      map = std::move(**m);
      timing = Timing::Mapped;
    }
  }
  auto segments = collect_segments(read_context(ctx.get()), vad_on, whisper_token_eot(ctx.get()), timing,
                                   map ? &*map : nullptr, 0.0);

  if (vad_model)
    segments = recover_gaps(ctx.get(), samples, std::move(segments), *vad_model, language, translate, prompt, threads);
  // Comes after the merge, so runs are judged in order of time. With detection on, lines repeated
  // in a row are kept as spoken.
  if (!vad_on) segments = collapse_repetition_runs(std::move(segments));
  return segments;
}

Result<std::vector<TranscribedSegment>> transcribe_blocking(const fs::path& model, const std::vector<float>& samples,
                                                            const std::string& language, bool translate,
                                                            const std::optional<std::string>& prompt,
                                                            const std::optional<fs::path>& vad_model) {
  // The samples are already there, so the source just hands out their address; it is used within
  // this call and does not outlive them.
  SampleSource given = [&samples]() -> Result<const std::vector<float>*> { return &samples; };
  return transcribe_blocking(model, given, language, translate, prompt, vad_model);
}

// ---------------------------------------------------------------- result words

std::vector<Word> segment_words(const std::vector<TranscribedSegment>& segments) {
  std::vector<Word> words;
  for (const auto& s : segments) {
    // Leaves out whole segments whose text opens with a bracket, such as "[Music]". One with a
    // bracket further in is kept with all its words.
    if (!s.text.empty() && s.text[0] == '[') continue;
    words.insert(words.end(), s.words.begin(), s.words.end());
  }
  return words;
}

}  // namespace morvela::whisper
