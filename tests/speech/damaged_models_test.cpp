// Damaged speech models and voice detectors: refused with a sentence, never
// handed to whisper.cpp (which aborts the process on some of them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "speech/model_check.h"
#include "speech/model_gen.h"
#include "speech/speech_env.h"

using namespace morvela;
using namespace morvela::test;

namespace {

// A file that can't be opened gives an empty string, not an error.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Replaces earlier content. The temporary stream closes at the end of the statement, so the bytes
// are in the file before the next call reads it.
void write_all(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
// Works on its own copy, so one good model can serve as the base of many cases. The caller must
// keep at + 4 within the string; nothing here checks it.
std::string with_i32(std::string bytes, size_t at, int32_t v) {
  std::memcpy(bytes.data() + at, &v, 4);
  return bytes;
}
// The GGML magic followed by bytes that mean nothing.
std::string garbage_after_magic(size_t n) {
  // These four characters are 0x67676d6c stored low byte first, the magic that the model writer
  // puts at the start.
  std::string b = "lmgg";
  uint32_t x = 12345;
  while (b.size() < n) {
    // The arithmetic wraps at 32 bits, and the fixed start value gives the same garbage on every
    // run. The top byte is taken because the low bits of such a generator repeat quickly.
    x = x * 1103515245u + 12345u;
    b.push_back(static_cast<char>(x >> 24));
  }
  return b;
}

// One second of silence, then one second of a 440 Hz tone, 32000 samples at 16 kHz. The silence
// lets a test tell a detected range from a decode of the whole track.
std::vector<float> tone_clip() {
  std::vector<float> s(16000, 0.0f);
  for (int i = 0; i < 16000; i++) s.push_back(0.4f * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / 16000.0)));
  return s;
}

// Offsets in the generated speech model: the header's int32 fields from 4,
// the mel filters' two sizes at 48 and 52, the vocabulary's count after the
// 80 x 201 filters.
constexpr size_t kAudioLayers = 20, kTypeField = 44, kMelRows = 48, kTokenCount = 56 + 80 * 201 * 4;

}  // namespace

TEST(ModelCheck, RefusesWhatWhisperCannotLoad) {
  const std::string good = read_all(tiny_whisper_model());
  // The first tensor record follows the vocabulary (50257 tokens).
  size_t tensors = kTokenCount + 4;
  // Tokens differ in length, so the first tensor can't be found by multiplication. The walk reads
  // a 4-byte length and skips that many bytes, starting just after the count at 64376.
  for (int i = 0; i < 50257; i++) {
    int32_t len;
    std::memcpy(&len, good.data() + tensors, 4);
    tensors += 4 + static_cast<size_t>(len);
  }
  // Offsets into a tensor record follow its order: dimensions at 0, name length at 4, type at 8.
  // Cutting 1000 bytes removes the small last bias and ends inside the 16384 bytes of the weight
  // before it.
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;  // a part of the refusal's text
  } cases[] = {
      {"unknown weight type", with_i32(good, kTypeField, 5), "weight type"},
      {"type out of range", with_i32(good, kTypeField, -1), "weight type"},
      {"garbage after the magic", garbage_after_magic(64 * 1024), ""},
      {"a size that is not positive", with_i32(good, kAudioLayers, 0), "n_audio_layer"},
      {"sizes that cannot fit the file", with_i32(good, kAudioLayers, 100000), "more weights"},
      {"mel filters of another size", with_i32(good, kMelRows, 128), "mel filters"},
      {"a vocabulary past the end", with_i32(good, kTokenCount, 1 << 30), "vocabulary"},
      {"a tensor of five dimensions", with_i32(good, tensors, 5), "dimensions"},
      {"a tensor of an unknown type", with_i32(good, tensors + 8, 99), "unknown type"},
      {"cut off inside the tensors", good.substr(0, good.size() - 1000), "past the end"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    fs::path p = dir.path() / "m.bin";
    write_all(p, c.bytes);
    auto r = check_whisper_model(p);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_NE(r.error().find(c.reason), std::string::npos) << c.what << ": " << r.error();
  }
  // The undamaged file passes, so the refusals above come from the single change made in a case.
  EXPECT_TRUE(check_whisper_model(tiny_whisper_model()).ok());

  const std::string vad = read_all(energy_vad_model());
  EXPECT_TRUE(check_vad_model(energy_vad_model()).ok());
  // The last record of the detector takes 49 bytes, so cutting 100 also takes 51 from the weights
  // before it.
  for (const std::string& bytes :
       {std::string("<html>no model here</html>"), garbage_after_magic(4096), vad.substr(0, vad.size() - 100)}) {
    write_all(dir.path() / "v.bin", bytes);
    EXPECT_FALSE(check_vad_model(dir.path() / "v.bin").ok()) << bytes.substr(0, 16);
  }
}

class DamagedModels : public SpeechEnv {
 protected:
  // The base SetUp comes first, since models() and root() are used right after it.
  void SetUp() override {
    SpeechEnv::SetUp();
    fs::create_directories(models());
    clip = root() / "tone.wav";
    write_wav16k(clip, tone_clip());
  }
  // Directory order is unspecified, so the names are sorted to compare with a fixed list.
  std::vector<std::string> model_files() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(models())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path clip;
};

TEST_F(DamagedModels, TranscribeRefusesADamagedModel) {
  fs::copy_file(energy_vad_model(), models() / "ggml-silero-v6.2.0.bin");
  const std::string good = read_all(tiny_whisper_model());
  // Two thirds of the file still holds the header and the vocabulary; the cut falls in the large
  // token embedding, so only a check of the tensors notices it.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"bad type field", with_i32(good, kTypeField, 99)},
      {"garbage after the magic", garbage_after_magic(256 * 1024)},
      {"cut-off download", good.substr(0, good.size() * 2 / 3)},
  };
  const fs::path model = models() / "ggml-tiny.bin";
  for (const auto& c : cases) {
    write_all(model, c.bytes);
    auto r = invoke("transcribe_whisper",
                    {{"videoPath", clip.string()}, {"model", "tiny"}, {"language", "en"}, {"translate", false}});
    EXPECT_EQ(r.status, 1) << c.what << ": the process must answer, not die\n" << r.err.substr(0, 2000);
    EXPECT_EQ(r.error_message(), "Failed to load whisper model: " + model.string() + " is not a readable Whisper model")
        << c.what;
    // The damaged speech model stays where it is, unlike a damaged detector, which the next test
    // expects to be removed.
    EXPECT_EQ(model_files(), (std::vector<std::string>{"ggml-silero-v6.2.0.bin", "ggml-tiny.bin"})) << c.what;
  }
}

// A damaged detector counts as a missing one: removed and fetched again; when
// that fails, transcription goes on without it and detect_speech says so.
TEST_F(DamagedModels, DamagedDetectorIsFetchedAgain) {
  const fs::path detector = models() / "ggml-silero-v6.2.0.bin";
  const std::string damaged_msg =
      "The voice detector was damaged and could not be downloaded again. Check your connection and try again.";
  // The two replies fail differently: 503 fails as a download, while 200 delivers a file that is
  // itself no detector. The second shows that a fetched file is checked before it counts.
  struct Case {
    const char* what;
    std::string in_place;
    HttpReply reply;  // what the model host answers
  } cases[] = {
      {"an HTML page, host down", "<html>Rate limit exceeded</html>", HttpReply{503, {}, "busy"}},
      {"garbage, host gives garbage too", garbage_after_magic(8192), HttpReply{200, {}, garbage_after_magic(8192)}},
  };
  for (const auto& c : cases) {
    write_all(detector, c.in_place);
    // Queued before the command runs, because invoke returns only with the command's result.
    srv.push(c.reply);
    auto r = invoke("detect_speech", {{"path", clip.string()}});
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err.substr(0, 2000);
    EXPECT_EQ(r.error_message(), damaged_msg) << c.what;
    EXPECT_TRUE(model_files().empty()) << c.what;  // removed, and nothing half-fetched left
  }

  // Transcription goes on without voice detection: the whole track is decoded.
  fs::create_symlink(tiny_whisper_model(), models() / "ggml-tiny.bin");
  // The loop above left no detector behind, so a damaged one is put back. The same failed download
  // that stops detect_speech must not stop a transcription.
  write_all(detector, "<html></html>");
  srv.push(HttpReply{404, {}, ""});
  auto t = invoke("transcribe_whisper",
                  {{"videoPath", clip.string()}, {"model", "tiny"}, {"language", "en"}, {"translate", false}});
  ASSERT_TRUE(t.ok()) << t.out << t.err.substr(0, 2000);
  ASSERT_FALSE(t.answer.empty()) << t.out;
  // The tone begins at 1 s, so a first segment at 0 shows that the leading silence was decoded
  // too.
  EXPECT_DOUBLE_EQ(t.answer[0]["start"].get<double>(), 0.0) << t.out;
  EXPECT_EQ(model_files(), std::vector<std::string>{"ggml-tiny.bin"});

  // With the host back, the damaged detector is replaced and used.
  write_all(detector, garbage_after_magic(8192));
  srv.push(HttpReply{200, {}, read_all(energy_vad_model())});
  auto ok = invoke("detect_speech", {{"path", clip.string()}});
  ASSERT_TRUE(ok.ok()) << ok.out << ok.err.substr(0, 2000);
  // The clip holds one tone, hence one range.
  EXPECT_EQ(ok.answer.size(), 1u) << ok.out;
  EXPECT_EQ(read_all(detector), read_all(energy_vad_model()));
}
