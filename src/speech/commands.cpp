// The speech commands: each decodes its arguments, calls the module's plain
// function and encodes the answer.
#include "common/text.h"
#include "ipc/command.h"
#include "speech/cloud.h"
#include "speech/download.h"
#include "speech/models.h"
#include "speech/models_dir.h"
#include "speech/vad.h"
#include "speech/whisper_run.h"
#include "speech/word.h"

namespace morvela {

namespace {

namespace fs = std::filesystem;

// The prompt is handed on still optional, so whisper::transcribe_file can tell a missing prompt
// from an empty one.
Result<ojson> transcribe_whisper(Invocation& call) {
  TRY(std::string video_path, call.text("videoPath"));
  TRY(std::string model_name, call.text("model"));
  TRY(std::string language, call.text("language"));
  TRY(bool translate, call.boolean("translate"));
  TRY(std::optional<std::string> prompt, call.opt_text("prompt"));
  TRY(std::vector<Word> words, whisper::transcribe_file(video_path, model_name, language, translate, prompt));
  return words_to_json(words);
}
MORVELA_COMMAND(transcribe_whisper, Mode::Async);

Result<ojson> transcribe_cloud(Invocation& call) {
  TRY(std::string video_path, call.text("videoPath"));
  TRY(std::string provider, call.text("provider"));
  TRY(std::string api_key, call.text("apiKey"));
  TRY(std::string language, call.text("language"));
  TRY(std::string model, call.text("model"));
  TRY(std::optional<std::string> prompt, call.opt_text("prompt"));
  TRY(std::optional<std::vector<std::string>> keyterms, call.opt_text_list("keyterms"));
  TRY(std::optional<bool> filler_words, call.opt_boolean("fillerWords"));
  // Here a missing prompt and an empty one become the same, as the cloud requests leave out a
  // blank prompt anyway. Missing key terms become an empty list and a missing filler flag becomes
  // false.
  TRY(std::vector<Word> words,
      cloud::transcribe_file(video_path, provider, api_key, language, model, prompt.value_or(""),
                             keyterms.value_or(std::vector<std::string>{}), filler_words.value_or(false)));
  return words_to_json(words);
}
MORVELA_COMMAND(transcribe_cloud, Mode::Async);

Result<ojson> detect_speech(Invocation& call) {
  TRY(std::string path, call.text("path"));
  TRY(auto ranges, vad::detect_speech(path));
  ojson out = ojson::array();
  // Each range becomes a two-element array, so ranges 0.5 to 2.5 and 4 to 6 are answered as
  // [[0.5,2.5],[4,6]]; no speech gives an empty array.
  for (const auto& [start, end] : ranges) out.push_back(ojson::array({start, end}));
  return out;
}
MORVELA_COMMAND(detect_speech, Mode::Async);

Result<ojson> get_installed_models(Invocation&) {
  TRY(fs::path dir, get_models_dir());
  ojson a = ojson::array();
  for (const auto& m : list_models(dir)) a.push_back(to_json(m));
  return a;
}
MORVELA_COMMAND(get_installed_models, Mode::Async);

// An already installed model answers with its message at once and sends no progress event.
Result<ojson> download_whisper_model(Invocation& call) {
  TRY(std::string name, call.text("modelName"));
  App& app = call.app();
  // The full qualification is needed: inside this unnamed namespace the plain name finds the
  // command itself, which hides the module's function. Progress goes out as events while the
  // download runs, and the command's answer carries only the final message.
  TRY(std::string message, ::morvela::download_whisper_model(name, [&app](const ojson& progress) {
        app.emit("model-download-progress", progress);
      }));
  return ojson(message);
}
MORVELA_COMMAND(download_whisper_model, Mode::Async);

Result<ojson> delete_whisper_model(Invocation& call) {
  TRY(std::string name, call.text("modelName"));
  // Qualified for the same reason as the download: the command has the same name as the function
  // it calls.
  TRY(std::string message, ::morvela::delete_whisper_model(name));
  return ojson(message);
}
MORVELA_COMMAND(delete_whisper_model, Mode::Async);

Result<ojson> get_models_directory(Invocation&) {
  TRY(fs::path dir, get_models_dir());
  // Sent as text, since a path object has no place in the JSON answer.
  return ojson(path_text(dir));
}
MORVELA_COMMAND(get_models_directory, Mode::Async);

}  // namespace

}  // namespace morvela
