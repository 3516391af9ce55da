#pragma once
// Model files generated at test time (none is committed):
// - a tiny random-weight Whisper model in whisper.cpp's GGML layout (n_state
//   64, one layer each side, the full 51865-token vocabulary). Its decoder's
//   position embeddings steer every 30 s window to the same token sequence:
//   <|0.00|> " sunny river stone" <|1.00|><|1.00|> " blue talking moon" <|2.00|>
//   so a window gives two segments, 0-1 s and 1-2 s of that window.
// - a voice-activity detector in the Silero GGML layout whose output follows
//   the energy of each 32 ms chunk: any chunk that is not digital silence
//   counts as speech.
#include <filesystem>
#include <string>
#include <vector>

namespace morvela::test {

void write_tiny_whisper_model(const std::filesystem::path& path);
void write_energy_vad_model(const std::filesystem::path& path);

// Cached per test process (generated once into a shared folder).
std::filesystem::path tiny_whisper_model();
std::filesystem::path energy_vad_model();

// The words every window of the tiny model decodes to.
inline const std::vector<std::string> kTinyWordsA = {"sunny", "river", "stone"};
inline const std::vector<std::string> kTinyWordsB = {"blue", "talking", "moon"};

// A 16 kHz mono 16-bit WAV file of the samples.
void write_wav16k(const std::filesystem::path& path, const std::vector<float>& samples);

}  // namespace morvela::test
