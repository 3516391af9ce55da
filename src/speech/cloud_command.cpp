// The `transcribe_cloud` command: probe, extract, send by the provider's
// route, remove the temporary audio, count the transcription.
#include <filesystem>
#include <system_error>

#include "ipc/command.h"
#include "common/text.h"
#include "language/unicode.h"
#include "media/probe.h"
#include "speech/cloud.h"
#include "workspace/usage.h"

namespace morvela::cloud {

namespace fs = std::filesystem;

namespace {

// An argument that is absent or of the wrong type ends the call at its own TRY, before any file or
// network work. The three optional ones fall back to an empty prompt, no key terms and no filler
// words.
Result<ojson> transcribe_cloud(Invocation& call) {
  TRY(std::string video_path, call.text("videoPath"));
  TRY(std::string provider, call.text("provider"));
  TRY(std::string api_key, call.text("apiKey"));
  TRY(std::string language, call.text("language"));
  TRY(std::string model, call.text("model"));
  TRY(std::optional<std::string> prompt_arg, call.opt_text("prompt"));
  TRY(std::optional<std::vector<std::string>> keyterms_arg, call.opt_text_list("keyterms"));
  TRY(std::optional<bool> filler_arg, call.opt_boolean("fillerWords"));
  const std::string prompt = prompt_arg.value_or("");
  const std::vector<std::string> keyterms = keyterms_arg.value_or(std::vector<std::string>{});
  const bool filler_words = filler_arg.value_or(false);

  // Provider and key are checked first, so a wrong name or a blank key costs no probe and no
  // ffmpeg run.
  TRY(Endpoint ep, transcription_endpoint(provider));
  if (text::trim_ws(api_key).empty()) return Err("No " + ep.display_name + " API key \u2014 add one in Settings");

  TRY(VideoInfo info, get_video_info(video_path));
  TRY(std::string audio, extract_audio(video_path));
  // extract_audio gives up the file when it succeeds, so this guard must take it over at once; it
  // covers the early return below.
  TempFiles guard;
  guard.add(audio);

  std::error_code ec;
  uintmax_t size = fs::file_size(audio, ec);
  if (ec) return Err("Failed to get file info: " + os_error_text(ec));

  Result<std::vector<Word>> words = Err("");
  // Deepgram gets the file in one request whatever its size. For the others 20971519 bytes still
  // go in one request and 20971520 are cut into chunks.
  if (provider == "deepgram") {
    words = transcribe_deepgram(audio, ep, api_key, deepgram_query(model, language, keyterms, filler_words));
  } else if (size >= kChunkThresholdBytes) {
    words = transcribe_cloud_chunked(audio, ep, api_key, language, model, prompt);
  } else {
    words = transcribe_cloud_single(audio, ep, api_key, language, model, prompt);
  }
  // Removed before the result is looked at, so success and failure both leave no audio behind.
  guard.remove(audio);
  if (!words.ok()) return words.err();

  (void)usage::record_transcription(info.duration);
  return words_to_json(*words);
}

}  // namespace

MORVELA_COMMAND(transcribe_cloud, Mode::Async);

}  // namespace morvela::cloud
