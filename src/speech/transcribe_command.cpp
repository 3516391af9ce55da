// The command `transcribe_whisper`: probe, models, samples, the decoding run
// on the blocking pool, words, usage statistics.
#include <cstdio>

#include "ipc/command.h"
#include "media/probe.h"
#include "platform/runtime.h"
#include "speech/models.h"
#include "speech/samples.h"
#include "speech/vad.h"
#include "speech/whisper_run.h"
#include "workspace/usage.h"

namespace morvela::whisper {

namespace fs = std::filesystem;

// Each TRY returns at the first failure, so the arguments and both model lookups are settled
// before the audio is decoded. A voice detector that cannot be had is no failure: vad_model stays
// empty and the run goes without it.
static Result<ojson> transcribe_whisper(Invocation& call) {
  TRY(std::string video_path, call.text("videoPath"));
  TRY(std::string model_name, call.text("model"));
  TRY(std::string language, call.text("language"));
  TRY(bool translate, call.boolean("translate"));
  TRY(std::optional<std::string> prompt, call.opt_text("prompt"));

  TRY(VideoInfo info, get_video_info(video_path));
  TRY(fs::path model, find_model_path(model_name));
  TRY(fs::path models_dir, get_models_dir());
  std::optional<fs::path> vad_model = vad::ensure_model(models_dir);
  TRY(std::vector<float> samples, extract_audio_samples(video_path, info.duration));

  // The task borrows this function's locals by reference, so the function must not return before
  // fut.get() has waited for it.
  auto fut = Runtime::instance().spawn_blocking(
      [&]() { return transcribe_blocking(model, samples, language, translate, prompt, vad_model); });
  Result<std::vector<TranscribedSegment>> segments = Err("");
  try {
    // An exception from the task comes out here and becomes an error message; an ordinary failure
    // arrives inside the Result and is passed on unchanged below.
    segments = fut.get();
  } catch (const std::exception& e) {
    return Err(std::string("Whisper task panicked: ") + e.what());
  } catch (...) {
    return Err("Whisper task panicked: unknown failure");
  }
  if (!segments.ok()) return segments.err();
  std::vector<Word> words = segment_words(*segments);
  (void)usage::record_transcription(info.duration);
  return words_to_json(words);
}
MORVELA_COMMAND(transcribe_whisper, Mode::Async);

}  // namespace morvela::whisper
