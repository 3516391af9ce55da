// Cloud transcription of a media file: probe, extract, send by the
// provider's route, remove the temporary audio, count the transcription.
#include <filesystem>
#include <system_error>

#include "common/text.h"
#include "common/unicode.h"
#include "media/probe.h"
#include "speech/cloud.h"
#include "workspace/usage.h"

namespace morvela::cloud {

namespace fs = std::filesystem;

// `keyterms` and `filler_words` matter only on the Deepgram route, and `prompt` only on the other
// two.
Result<std::vector<Word>> transcribe_file(const std::string& video_path, const std::string& provider,
                                          const std::string& api_key, const std::string& language,
                                          const std::string& model, const std::string& prompt,
                                          const std::vector<std::string>& keyterms, bool filler_words) {
  // Both checks need no file access, so a bad provider or key is reported before the media is
  // touched.
  TRY(Endpoint ep, transcription_endpoint(provider));
  if (text::trim_white_space(api_key).empty())
    return Err("No " + ep.display_name + " API key \u2014 add one in Settings");

  // The probe supplies the duration for the usage count at the end, and its failure stops the call
  // before a temporary file exists.
  TRY(VideoInfo info, get_video_info(video_path));
  TRY(std::string audio, extract_audio(video_path));
  TempFiles guard;
  guard.add(audio);

  std::error_code ec;
  uintmax_t size = fs::file_size(audio, ec);
  if (ec) return Err("Failed to get file info: " + os_error_text(ec));

  Result<std::vector<Word>> words = Err("");
  // Size decides only between the two OpenAI-style routes: at 20 MiB or more the audio is chunked,
  // below that it is sent whole.
  if (provider == "deepgram") {
    words = transcribe_deepgram(audio, ep, api_key, deepgram_query(model, language, keyterms, filler_words));
  } else if (size >= kChunkThresholdBytes) {
    words = transcribe_cloud_chunked(audio, ep, api_key, language, model, prompt);
  } else {
    words = transcribe_cloud_single(audio, ep, api_key, language, model, prompt);
  }
  // The upload is over at this point, so the audio can go before either return; the guard then
  // holds nothing more.
  guard.remove(audio);
  if (!words.ok()) return words.err();

  (void)usage::record_transcription(info.duration);
  return words;
}

}  // namespace morvela::cloud
