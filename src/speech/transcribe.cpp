// Local transcription of a media file: probe, models, samples, the decoding
// run on the blocking pool, words, usage statistics.
#include <cstdio>
#include <future>

#include "media/probe.h"
#include "platform/runtime.h"
#include "speech/libraries.h"
#include "speech/models.h"
#include "speech/samples.h"
#include "speech/vad.h"
#include "speech/whisper_run.h"
#include "workspace/usage.h"

namespace morvela::whisper {

namespace fs = std::filesystem;

Result<std::vector<Word>> transcribe_file(const std::string& video_path, const std::string& model_name,
                                          const std::string& language, bool translate,
                                          const std::optional<std::string>& prompt) {
  // Before the voice detector is fetched or the audio decoded for nothing.
  TRY_STATUS(speech::speech_library());
  TRY(VideoInfo info, get_video_info(video_path));
  TRY(fs::path model, find_model_path(model_name));
  TRY(fs::path models_dir, get_models_dir());
  // ffmpeg decodes the samples while the voice model is fetched and the
  // speech model loads; the run takes them when it needs them.
  std::future<Result<std::vector<float>>> extraction = std::async(
      std::launch::async, [&video_path, secs = info.duration] { return extract_audio_samples(video_path, secs); });
  std::optional<fs::path> vad_model = vad::ensure_model(models_dir);
  std::optional<Result<std::vector<float>>> samples;
  SampleSource take = [&]() -> Result<const std::vector<float>*> {
    samples.emplace(extraction.get());
    if (!samples->ok()) return samples->err();
    return &samples->value();
  };

  TRY(std::vector<TranscribedSegment> segments,
      run_blocking([&]() { return transcribe_blocking(model, take, language, translate, prompt, vad_model); },
                   "Whisper task panicked: "));
  std::vector<Word> words = segment_words(segments);
  (void)usage::record_transcription(info.duration);
  return words;
}

}  // namespace morvela::whisper
