#pragma once
// One local transcription with whisper.cpp: decoding parameters, the main
// pass with voice detection, word timing, gap recovery and clean-up.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <whisper.h>

#include "common/result.h"
#include "speech/segments.h"
#include "speech/vad.h"
#include "speech/word.h"

namespace morvela::whisper {

// A context of whisper.cpp (a model loaded) and a decoding state of one,
// each freed when its owner goes.
struct FreeContext {
  void operator()(whisper_context* ctx) const { whisper_free(ctx); }
};
struct FreeState {
  void operator()(whisper_state* state) const { whisper_free_state(state); }
};
using Context = std::unique_ptr<whisper_context, FreeContext>;
using State = std::unique_ptr<whisper_state, FreeState>;

// Logical processors available minus two, at least one; 4 when unknown.
int thread_count(std::optional<unsigned> available);
int thread_count();

// min(max(chars / 3, 56), 216) + 8 for a prompt with a non-blank character, else 0.
int prompt_context_size(const std::string& prompt);

// The decoding parameters of every pass. The language and prompt pointers
// point into the strings given, which must outlive the parameters.
whisper_full_params decode_params(const std::string& language, bool translate, const std::optional<std::string>& prompt,
                                  int threads);

// Gaps of 5 s or more that no segment covers (from 0 to the track's end).
std::vector<std::pair<double, double>> find_gaps(const std::vector<TranscribedSegment>& segments, double total);
// Seconds of detected speech inside a gap.
double speech_in_gap(const std::pair<double, double>& gap, const std::vector<vad::SpeechRange>& ranges);
// Gap-pass segments cut to their gap's end (those starting at or after it dropped).
std::vector<TranscribedSegment> clip_to_gap(std::vector<TranscribedSegment> segments, double gap_end);
// Main-pass segments followed by gap segments, stably sorted by start.
std::vector<TranscribedSegment> merge_segments(std::vector<TranscribedSegment> main,
                                               std::vector<TranscribedSegment> extra);

std::vector<TranscribedSegment> recover_gaps(whisper_context* ctx, const std::vector<float>& samples,
                                             std::vector<TranscribedSegment> segments,
                                             const std::filesystem::path& vad_model, const std::string& language,
                                             bool translate, const std::optional<std::string>& prompt, int threads);

// The samples of a run, asked for once, after the model has loaded: they may
// still be in the making meanwhile. The vector stays the source's.
using SampleSource = std::function<Result<const std::vector<float>*>()>;
Result<std::vector<TranscribedSegment>> transcribe_blocking(const std::filesystem::path& model,
                                                            const SampleSource& samples, const std::string& language,
                                                            bool translate, const std::optional<std::string>& prompt,
                                                            const std::optional<std::filesystem::path>& vad_model);
Result<std::vector<TranscribedSegment>> transcribe_blocking(const std::filesystem::path& model,
                                                            const std::vector<float>& samples,
                                                            const std::string& language, bool translate,
                                                            const std::optional<std::string>& prompt,
                                                            const std::optional<std::filesystem::path>& vad_model);

// The result words: every segment's words in order, except segments whose
// text is a bracketed tag such as "[Music]".
std::vector<Word> segment_words(const std::vector<TranscribedSegment>& segments);

// The whole local transcription of a media file with the named model,
// recorded in the usage statistics when it succeeds.
Result<std::vector<Word>> transcribe_file(const std::string& video_path, const std::string& model_name,
                                          const std::string& language, bool translate,
                                          const std::optional<std::string>& prompt);

}  // namespace morvela::whisper
