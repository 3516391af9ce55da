// Speech recognition on a machine whose whisper.cpp library cannot be loaded:
// each speech command answers why, nothing is fetched for it, and the program
// goes on.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/library.h"
#include "speech/libraries.h"
#include "speech/model_gen.h"
#include "speech/speech_env.h"
#include "support/http_server.h"
#include "support/support.h"

using namespace morvela;
using namespace morvela::test;

namespace {

class SpeechLibrary : public SpeechEnv {
 protected:
  void SetUp() override {
    env_overrides["MORVELA_WHISPER_LIBRARY"] = "libwhisper.so.1";  // restored after the test
    SpeechEnv::SetUp();
    fs::create_directories(models());
    fs::create_symlink(tiny_whisper_model(), models() / "ggml-tiny.bin");
    fs::copy_file(energy_vad_model(), models() / "ggml-silero-v6.2.0.bin");
  }

  // Answers by id, in one run of the harness: a transcription, a voice
  // detection, a download of a model not yet there, and a command that has
  // nothing to do with speech.
  std::map<std::string, json> run_commands(const fs::path& media) {
    std::map<std::string, json> answers;
    for (const auto& line : invoke_script({
             {{"cmd", "transcribe_whisper"},
              {"args", {{"videoPath", media.string()}, {"model", "tiny"}, {"language", "en"}, {"translate", false}}},
              {"id", "transcribe"}},
             {{"cmd", "detect_speech"}, {"args", {{"path", media.string()}}}, {"id", "detect"}},
             {{"cmd", "download_whisper_model"}, {"args", {{"modelName", "base"}}}, {"id", "download"}},
             {{"cmd", "get_installed_models"}, {"id", "models"}},
         })) {
      if (line.contains("event")) answers["event " + line["event"].get<std::string>()] = line["payload"];
      if (line.contains("id")) answers[line["id"]] = line;
    }
    return answers;
  }
};

bool installed(const json& models, const std::string& name) {
  for (const auto& m : models)
    if (m["name"] == name) return m["is_installed"].get<bool>();
  return false;
}

}  // namespace

TEST_F(SpeechLibrary, WithoutItEachSpeechCommandSaysWhyAndNothingIsFetched) {
  struct Case {
    std::string library;
    std::string reason;  // part of the loader's reason
  };
  const Case cases[] = {
      {(root() / "nowhere" / "libwhisper.so.1").string(),
       (root() / "nowhere" / "libwhisper.so.1").string() + ": cannot open shared object file"},
      // A library that is there but is not whisper.cpp's.
      {"libz.so.1", "undefined symbol: whisper_context_default_params"},
  };
  const fs::path wav = media::sine_wav(1.0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    setenv("MORVELA_WHISPER_LIBRARY", c.library.c_str(), 1);
    auto answers = run_commands(wav);
    for (const char* id : {"transcribe", "detect", "download"}) {
      ASSERT_TRUE(answers[id].contains("error")) << id << ": " << answers[id];
      const std::string error = answers[id]["error"];
      EXPECT_EQ(error.rfind("Speech recognition is not installed: ", 0), 0u) << id << ": " << error;
      EXPECT_NE(error.find(c.reason), std::string::npos) << id << ": " << error;
    }
    // The harness answered every line after them: the program went on.
    ASSERT_TRUE(answers["models"].contains("ok")) << answers["models"];
    EXPECT_TRUE(installed(answers["models"]["ok"], "tiny"));
    EXPECT_FALSE(answers.count("event model-download-progress"));
    EXPECT_EQ(srv.request_count(), 0u);
    EXPECT_FALSE(fs::exists(models() / "ggml-base.tmp"));
    // The detector in place could not be checked; it is not taken for a
    // damaged one and removed.
    EXPECT_TRUE(fs::exists(models() / "ggml-silero-v6.2.0.bin"));
  }
}

TEST_F(SpeechLibrary, TheLibraryNamedByPathIsUsed) {
  // The library the test itself runs on, named by its path.
  Dl_info where{};
  ASSERT_TRUE(speech::speech_library().ok());
  void* fn = library_symbol(open_library("libwhisper.so.1").value(), "whisper_full").value();
  ASSERT_NE(dladdr(fn, &where), 0);
  setenv("MORVELA_WHISPER_LIBRARY", where.dli_fname, 1);
  srv.push(HttpReply{404, {}, ""});

  auto answers = run_commands(media::sine_wav(1.0));
  // A steady tone, which the generated detector takes for speech.
  EXPECT_TRUE(answers["transcribe"].contains("ok")) << answers["transcribe"];
  ASSERT_TRUE(answers["detect"].contains("ok")) << answers["detect"];
  EXPECT_FALSE(answers["detect"]["ok"].empty());
  // The download went as far as the host.
  EXPECT_EQ(answers["download"]["error"], "Download failed with status: 404 Not Found");
  EXPECT_EQ(srv.request_count(), 1u);
}
