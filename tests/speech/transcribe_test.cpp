// Voice detection and whole transcriptions with the generated models.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "speech/model_gen.h"
#include "speech/samples.h"
#include "speech/speech_env.h"
#include "speech/whisper_run.h"
#include "support/http_server.h"
#include "support/support.h"

using namespace morvela;
using namespace morvela::test;

namespace {

std::vector<float> silence(double secs) { return std::vector<float>(static_cast<size_t>(secs * 16000), 0.0f); }
void append(std::vector<float>& a, const std::vector<float>& b) { a.insert(a.end(), b.begin(), b.end()); }
std::vector<float> tone(size_t n) {
  std::vector<float> t(n);
  for (size_t i = 0; i < n; i++) t[i] = 0.4f * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / 16000.0));
  return t;
}

// espeak-ng speech, resampled to 16 kHz, repeated to about `secs` seconds.
std::vector<float> speech(double secs) {
  auto s = extract_audio_samples(
      media::speech_wav("The quick brown fox jumps over the lazy dog near the river bank.").string());
  EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
  std::vector<float> out;
  while (s.ok() && !s->empty() && out.size() < secs * 16000) append(out, *s);
  out.resize(static_cast<size_t>(secs * 16000));
  return out;
}

// Six seconds of silence, then six of speech.
std::vector<float> late_speech() {
  auto s = silence(6.0);
  append(s, speech(6.0));
  return s;
}

void expect_well_formed(const json& words, double duration) {
  ASSERT_TRUE(words.is_array());
  for (const auto& w : words) {
    ASSERT_EQ(w.size(), 4u);
    std::string text = w["text"];
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find(' '), std::string::npos) << text;
    double s = w["start"], e = w["end"], c = w["confidence"];
    EXPECT_LE(0.0, s);
    EXPECT_LE(s, e);
    EXPECT_LE(e, duration + 0.5);
    EXPECT_LE(0.0, c);
    EXPECT_LE(c, 1.0);
  }
}

class SpeechRun : public SpeechEnv {
 protected:
  void SetUp() override {
    SpeechEnv::SetUp();
    fs::create_directories(models());
  }
  void install_whisper() { fs::create_symlink(tiny_whisper_model(), models() / "ggml-tiny.bin"); }
  void install_vad() { fs::copy_file(energy_vad_model(), models() / "ggml-silero-v6.2.0.bin"); }
  fs::path wav(const std::string& name, const std::vector<float>& s) {
    fs::path p = root() / name;
    write_wav16k(p, s);
    return p;
  }
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(SpeechRun, DetectSpeechFindsTheTones) {
  install_vad();
  // Tones at 1.024-2.048 s and 3.072-4.608 s (on 32 ms chunk boundaries).
  auto s = silence(1.024);
  append(s, tone(16384));
  append(s, silence(1.024));
  append(s, tone(24576));
  append(s, silence(1.0));
  auto r = invoke("detect_speech", {{"path", wav("tones.wav", s).string()}});
  ASSERT_TRUE(r.ok()) << r.out << r.err;
  ASSERT_EQ(r.answer.size(), 2u) << r.out;
  const double want[2][2] = {{1.024, 2.048}, {3.072, 4.608}};
  for (int i = 0; i < 2; i++) {
    EXPECT_NEAR(r.answer[i][0].get<double>(), want[i][0], 0.05) << r.out;
    EXPECT_NEAR(r.answer[i][1].get<double>(), want[i][1], 0.05) << r.out;
  }
  EXPECT_EQ(srv.request_count(), 0u);  // the model was there already

  // No samples at all: an empty answer.
  auto empty = invoke("detect_speech", {{"path", wav("empty.wav", {}).string()}});
  ASSERT_TRUE(empty.ok()) << empty.out;
  EXPECT_EQ(empty.answer, json::array());

  // A named pipe is refused before ffmpeg would wait on it.
  fs::path pipe = root() / "pipe.wav";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(invoke("detect_speech", {{"path", pipe.string()}}).error_message(),
            "Audio extraction failed: " + pipe.string() + " is not a media file");

  // No sound stream: the extraction's message.
  auto mute = invoke("detect_speech", {{"path", media::video_no_audio().string()}});
  EXPECT_EQ(mute.error_message(), "This file has no sound to transcribe.");

  // Any other failure: ffmpeg's last lines, never its banner.
  fs::path cut = media::not_media();
  auto broken = invoke("detect_speech", {{"path", cut.string()}});
  EXPECT_EQ(broken.status, 1);
  const std::string m = broken.error_message();
  EXPECT_EQ(m.rfind("Audio extraction failed: ", 0), 0u) << m;
  EXPECT_NE(m.find(cut.string()), std::string::npos) << m;
  EXPECT_EQ(m.find("configuration:"), std::string::npos) << m;
  EXPECT_EQ(m.find("ffmpeg version"), std::string::npos) << m;
  EXPECT_LT(m.size(), 400u) << m;
}

TEST_F(SpeechRun, DetectorIsDownloadedOnFirstUse) {
  std::string model = read_all(energy_vad_model());
  srv.push({404, {}, "gone"});
  srv.push({200, {}, "<html>no model here</html>"});
  srv.push({200, {}, model});
  auto s = silence(0.5);
  append(s, tone(16000));
  fs::path clip = wav("tone.wav", s);
  const std::string unavailable = "The voice detector could not be downloaded. Check your connection and try again.";
  EXPECT_EQ(invoke("detect_speech", {{"path", clip.string()}}).error_message(), unavailable);
  EXPECT_EQ(invoke("detect_speech", {{"path", clip.string()}}).error_message(), unavailable);
  EXPECT_FALSE(fs::exists(models() / "ggml-silero-v6.2.0.bin"));
  EXPECT_FALSE(fs::exists(models() / "ggml-silero-v6.2.0.bin.part"));
  auto r = invoke("detect_speech", {{"path", clip.string()}});
  ASSERT_TRUE(r.ok()) << r.out;
  EXPECT_EQ(r.answer.size(), 1u);
  EXPECT_EQ(read_all(models() / "ggml-silero-v6.2.0.bin"), model);
  EXPECT_EQ(srv.request_count(), 3u);
  EXPECT_EQ(srv.requests()[2].path(), "/vad/ggml-silero-v6.2.0.bin");
  // Present now: no further request.
  ASSERT_TRUE(invoke("detect_speech", {{"path", clip.string()}}).ok());
  EXPECT_EQ(srv.request_count(), 3u);
}

TEST_F(SpeechRun, TranscribeWithVoiceDetection) {
  install_whisper();
  install_vad();
  auto r = invoke("transcribe_whisper", {{"videoPath", wav("late.wav", late_speech()).string()},
                                         {"model", "tiny"},
                                         {"language", "en"},
                                         {"translate", false}});
  ASSERT_TRUE(r.ok()) << r.out << r.err;
  ASSERT_FALSE(r.answer.empty()) << r.out;
  expect_well_formed(r.answer, 12.0);
  // Detection really ran in the main pass: whisper.cpp decoded only the
  // speech, so no word lies in the silent first six seconds (skipping the
  // detection puts the first words at 0 s).
  for (const auto& w : r.answer) EXPECT_GE(w["start"].get<double>(), 5.5) << r.out;
  EXPECT_EQ(r.answer[0]["text"], kTinyWordsA[0]);
  EXPECT_EQ(r.out.substr(0, 10), "[{\"text\":\"");

  // The transcription is counted in today's statistics.
  auto h = invoke("get_usage_history", {{"days", 1}});
  ASSERT_TRUE(h.ok()) << h.out;
  ASSERT_EQ(h.answer.size(), 1u) << h.out;
  EXPECT_EQ(h.answer[0]["videos_processed"], 1) << h.out;
}

TEST_F(SpeechRun, TranscribeWithoutDetectorAndOffline) {
  install_whisper();
  env_overrides.clear();
  setenv("MORVELA_VAD_MODEL_URL", "http://127.0.0.1:1/ggml-silero-v6.2.0.bin", 1);
  auto r = invoke("transcribe_whisper", {{"videoPath", wav("late.wav", late_speech()).string()},
                                         {"model", "tiny"},
                                         {"language", "auto"},
                                         {"translate", false},
                                         {"prompt", nullptr}});
  ASSERT_TRUE(r.ok()) << r.out << r.err;
  expect_well_formed(r.answer, 12.0);
  ASSERT_EQ(r.answer.size(), kTinyWordsA.size() + kTinyWordsB.size()) << r.out;
  EXPECT_DOUBLE_EQ(r.answer[0]["start"].get<double>(), 0.0);  // the whole track was decoded
}

TEST_F(SpeechRun, TranscribeFailures) {
  install_vad();
  fs::path clip = wav("s.wav", speech(2.0));
  auto missing = invoke("transcribe_whisper",
                        {{"videoPath", clip.string()}, {"model", "medium"}, {"language", "en"}, {"translate", false}});
  EXPECT_EQ(missing.error_message(), "Model medium not found. Please download it first.");
  auto sneaky = invoke(
      "transcribe_whisper",
      {{"videoPath", clip.string()}, {"model", "../models/ggml-tiny"}, {"language", "en"}, {"translate", false}});
  EXPECT_EQ(sneaky.error_message(), "Model ../models/ggml-tiny not found. Please download it first.");

  install_whisper();
  auto mute = invoke(
      "transcribe_whisper",
      {{"videoPath", media::video_no_audio().string()}, {"model", "tiny"}, {"language", "en"}, {"translate", false}});
  EXPECT_EQ(mute.status, 1);
  EXPECT_EQ(mute.error_message(), "This file has no sound to transcribe.");

  auto no_translate = invoke("transcribe_whisper",
                             {{"videoPath", clip.string()}, {"model", "tiny"}, {"language", "en"}});
  EXPECT_EQ(no_translate.error_message(),
            "invalid args `translate` for command `transcribe_whisper`: command transcribe_whisper missing required "
            "key translate");

  std::ofstream(models() / "ggml-base.bin") << "not a model";
  auto broken = invoke("transcribe_whisper",
                       {{"videoPath", clip.string()}, {"model", "base"}, {"language", "en"}, {"translate", false}});
  EXPECT_EQ(broken.error_message().rfind("Failed to load whisper model: ", 0), 0u) << broken.error_message();
}

// ggml's and whisper.cpp's own lines go through the process log: none on a
// quiet run, each with its level when MORVELA_LOG asks for them.
TEST_F(SpeechRun, LibraryLinesFollowTheLogSetting) {
  install_whisper();
  install_vad();
  fs::path clip = wav("s.wav", speech(2.0));
  EnvRestore restore("MORVELA_LOG");
  struct Case {
    const char* value;                // nullptr: unset
    std::vector<std::string> levels;  // those that may appear
    bool library_info;                // ggml's back-end line and whisper.cpp's model lines appear
  } cases[] = {
      {nullptr, {}, false},
      {"off", {}, false},
      {"1", {"info", "warn", "error"}, true},
      {"warn", {"warn", "error"}, false},
      {"debug", {"debug", "info", "warn", "error"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value) setenv("MORVELA_LOG", c.value, 1);
    else unsetenv("MORVELA_LOG");
    auto r = invoke("transcribe_whisper",
                    {{"videoPath", clip.string()}, {"model", "tiny"}, {"language", "en"}, {"translate", false}});
    ASSERT_TRUE(r.ok()) << r.out << r.err;
    std::istringstream lines(r.err);
    std::string line;
    bool backend = false, model = false;
    while (std::getline(lines, line)) {
      if (line.rfind("{\"event\":", 0) == 0) continue;  // the harness prints events here
      size_t close = line.find("] ");
      ASSERT_TRUE(line.rfind("[", 0) == 0 && close != std::string::npos) << line;
      std::string level = line.substr(1, close - 1);
      EXPECT_NE(std::find(c.levels.begin(), c.levels.end(), level), c.levels.end()) << line;
      backend |= line.rfind("[info] load_backend: ", 0) == 0;
      model |= line.rfind("[info] whisper_", 0) == 0;
    }
    EXPECT_EQ(backend, c.library_info) << r.err;
    EXPECT_EQ(model, c.library_info) << r.err;
  }
}

// The real-window runs' model tool: what it writes under a chosen name is a
// model transcribe_whisper loads, with a detector that needs no download.
TEST_F(SpeechRun, ModelToolWritesModelsTheTranscriptionLoads) {
  std::string err;
  EXPECT_EQ(run({MORVELA_TEST_MODELS, models().string(), "../tiny"}, nullptr, &err), 2);
  EXPECT_EQ(err.find("not a model name"), 0u) << err;
  fs::remove_all(models());  // the tool makes the folder
  ASSERT_EQ(run({MORVELA_TEST_MODELS, models().string(), "e2e-small"}, nullptr, &err), 0) << err;
  EXPECT_EQ(std::distance(fs::directory_iterator(models()), fs::directory_iterator()), 2);  // no part file left
  auto r = invoke("transcribe_whisper", {{"videoPath", wav("late.wav", late_speech()).string()},
                                         {"model", "e2e-small"},
                                         {"language", "en"},
                                         {"translate", false}});
  ASSERT_TRUE(r.ok()) << r.out << r.err;
  expect_well_formed(r.answer, 12.0);
  EXPECT_EQ(r.answer[0]["text"], kTinyWordsA[0]);
  for (const auto& w : r.answer) EXPECT_GE(w["start"].get<double>(), 5.5) << r.out;  // the detector ran
  EXPECT_EQ(srv.request_count(), 0u);                                                // and nothing was downloaded
}

// ggml's OpenMP threads sleep while they wait in every program that links
// the speech module, with nothing set by whoever starts it; a policy the
// starter did set is kept. libgomp prints what it took when it loads (its
// spin count tells: the policy line reads PASSIVE even when nothing was set),
// which is at the first use of speech recognition, not at the start.
TEST_F(SpeechRun, OpenMpThreadsWaitPassivelyUnlessTold) {
  install_vad();
  fs::path clip = wav("tone.wav", tone(16384));
  const char* old = std::getenv("OMP_WAIT_POLICY");
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("OMP_DISPLAY_ENV", "VERBOSE", 1);
  unsetenv("OMP_WAIT_POLICY");
  std::string err;
  EXPECT_EQ(run({invoke_path(), "--script", "/dev/null"}, nullptr, &err), 0) << err;
  EXPECT_EQ(err.find("OPENMP DISPLAY ENVIRONMENT"), std::string::npos) << err;
  for (auto [given, taken] : std::vector<std::pair<const char*, std::string>>{
           {nullptr, "GOMP_SPINCOUNT = '0'"}, {"active", "OMP_WAIT_POLICY = 'ACTIVE'"}}) {
    if (given) setenv("OMP_WAIT_POLICY", given, 1);
    else unsetenv("OMP_WAIT_POLICY");
    auto r = invoke("detect_speech", {{"path", clip.string()}});
    EXPECT_TRUE(r.ok()) << r.out << r.err;
    EXPECT_NE(r.err.find(taken), std::string::npos) << (given ? given : "unset") << "\n" << r.err;
  }
  unsetenv("OMP_DISPLAY_ENV");
  if (saved) setenv("OMP_WAIT_POLICY", saved->c_str(), 1);
  else unsetenv("OMP_WAIT_POLICY");
}

// The decoding run itself, in process.
TEST(DecodingRun, GapRecoveryAndRepetitionRules) {
  auto model = tiny_whisper_model();
  auto vad = energy_vad_model();
  auto s = speech(12.0);
  // With a detector: the main pass covers 0-2 s of the condensed audio; the
  // rest is a long gap full of speech, decoded again on its own.
  auto with = whisper::transcribe_blocking(model, s, "en", false, std::nullopt, vad);
  ASSERT_TRUE(with.ok()) << with.error();
  ASSERT_GE(with->size(), 4u);
  EXPECT_LT((*with)[0].start, 0.5);
  EXPECT_GE((*with)[2].start, 1.9);  // recovered from the gap
  for (size_t i = 1; i < with->size(); i++) EXPECT_LE((*with)[i - 1].start, (*with)[i].start);
  for (const auto& seg : *with)
    for (const auto& w : seg.words) {
      EXPECT_GE(w.start, seg.start - 1e-9);
      EXPECT_LE(w.end, seg.end + 1e-9);
    }
  // Without: one pass, no gap recovery.
  auto without = whisper::transcribe_blocking(model, s, "en", false, std::nullopt, std::nullopt);
  ASSERT_TRUE(without.ok()) << without.error();
  EXPECT_EQ(without->size(), 2u);

  auto empty = whisper::transcribe_blocking(model, std::vector<float>{}, "en", false, std::nullopt, std::nullopt);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().rfind("Transcription failed: ", 0), 0u);
  auto nul = whisper::transcribe_blocking(model, s, std::string("e\0n", 3), false, std::nullopt, std::nullopt);
  EXPECT_FALSE(nul.ok());
  // Samples that fail once the model has loaded: their error is told, and
  // the context goes with the run (the sanitizers' leak check sees it).
  whisper::SampleSource failing = []() -> Result<const std::vector<float>*> { return Err("the sound is gone"); };
  auto gone = whisper::transcribe_blocking(model, failing, "en", false, std::nullopt, std::nullopt);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "the sound is gone");
  // All silence with a detector: nothing is said, nothing comes back.
  auto quiet = whisper::transcribe_blocking(model, silence(8.0), "en", false, std::nullopt, vad);
  ASSERT_TRUE(quiet.ok()) << quiet.error();
  EXPECT_TRUE(quiet->empty());
  // A prompt of spaces decodes exactly like none.
  auto spaces = whisper::transcribe_blocking(model, s, "en", false, std::string("   "), std::nullopt);
  ASSERT_TRUE(spaces.ok());
  ASSERT_EQ(spaces->size(), without->size());
  for (size_t i = 0; i < spaces->size(); i++) EXPECT_EQ((*spaces)[i].text, (*without)[i].text);
}
