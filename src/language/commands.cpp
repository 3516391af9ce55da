// The language commands: each decodes its arguments, calls the module's plain
// function and encodes the answer.
#include "ipc/command.h"
#include "language/chat.h"
#include "language/translate.h"
#include "language/transliterate.h"
#include "speech/word.h"

namespace morvela::language {

namespace {

// Reports a run's progress as the event `name` with {current, total}.
std::function<void(size_t, size_t)> progress_events(App& app, const char* name) {
  // The callback holds a reference to the app and the bare name pointer, so it must not outlive
  // either; the callers below pass string literals.
  return [&app, name](size_t current, size_t total) {
    ojson payload = ojson::object();
    payload["current"] = current;
    payload["total"] = total;
    app.emit(name, payload);
  };
}

Result<ojson> translate_words(Invocation& call) {
  // Arguments are decoded one after another and the first fault ends the command, before the model
  // is asked for anything.
  TRY(std::vector<Word> words, call.arg<std::vector<Word>>("words", words_from_json));
  TRY(LlmConfig llm, call.arg<LlmConfig>("llm", llm_config_from_json));
  TRY(std::string source, call.text("sourceLanguage"));
  TRY(std::string target, call.text("targetLanguage"));
  // The qualified name reaches the module's function from translate.h rather than this command,
  // which has the same name in the unnamed namespace.
  TRY(TranslationResult r,
      language::translate_words(words, llm, source, target, progress_events(call.app(), "translate-progress")));
  return to_json(r);
}
// The macro turns the function's name into the command's name, so renaming the function also
// changes what callers must request.
MORVELA_COMMAND(translate_words, Mode::Async);

Result<ojson> transliterate_words(Invocation& call) {
  TRY(std::vector<Word> words, call.arg<std::vector<Word>>("words", words_from_json));
  TRY(LlmConfig llm, call.arg<LlmConfig>("llm", llm_config_from_json));
  TRY(std::string lang, call.text("language"));
  TRY(TransliterationResult r,
      language::transliterate_words(words, llm, lang, progress_events(call.app(), "transliterate-progress")));
  return to_json(r);
}
MORVELA_COMMAND(transliterate_words, Mode::Async);

}  // namespace

}  // namespace morvela::language
