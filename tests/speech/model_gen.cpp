/*
 * Builds the speech tests' input in code: a tiny Whisper model, a voice detector and WAV clips.
 * The speech model has random weights from a fixed seed, but its decoder is steered to one fixed
 * text whatever the audio; the detector's weights are set by hand to react to loudness. Both go
 * through Writer, which streams fields without names or offsets, so the order of the calls is the
 * file format. The two model getters generate a file once into a shared cache folder and return
 * its path from then on.
 */
#include "speech/model_gen.h"

#include <ggml.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace morvela::test {

namespace fs = std::filesystem;

namespace {

// Stored low byte first, this reads "lmgg" in the file.
constexpr uint32_t kMagic = 0x67676d6c;

// A SplitMix64 generator. All its state is one counter, so the same seed and the same order of
// draws give the same model file.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed) {}
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, as many as a double holds exactly. The added 0.5 keeps the result above
  // 0, so the logarithm in normal() stays finite.
  double uniform() { return (static_cast<double>(next() >> 11) + 0.5) / 9007199254740992.0; }
  // Box-Muller: two uniform draws make one normal value.
  float normal() {
    double u1 = uniform(), u2 = uniform();
    return static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * M_PI * u2));
  }
};

class Writer {
 public:
  explicit Writer(const fs::path& p) : out_(p, std::ios::binary) {
    if (!out_) throw std::runtime_error("cannot write " + p.string());
  }
  void i32(int32_t v) { out_.write(reinterpret_cast<const char*>(&v), 4); }
  void u32(uint32_t v) { out_.write(reinterpret_cast<const char*>(&v), 4); }
  void bytes(const std::string& s) { out_.write(s.data(), static_cast<std::streamsize>(s.size())); }
  void f32s(const std::vector<float>& v) {
    out_.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
  }
  // One tensor record: dims, name length, type, shape, name, data.
  void tensor(const std::string& name, const std::vector<int32_t>& ne, const std::vector<float>& data,
              bool f16 = false) {
    // The shape must multiply out to the number of values, else a reader would take the next
    // record from the wrong place. The first entry of ne is the one that runs fastest through
    // data.
    size_t n = 1;
    for (int32_t d : ne) n *= static_cast<size_t>(d);
    if (n != data.size()) throw std::runtime_error("tensor size mismatch: " + name);
    i32(static_cast<int32_t>(ne.size()));
    i32(static_cast<int32_t>(name.size()));
    // GGML's type numbers: 1 is 16-bit float, 0 is 32-bit float. It must agree with the width
    // written below.
    i32(f16 ? 1 : 0);
    for (int32_t d : ne) i32(d);
    bytes(name);
    if (f16) {
      std::vector<ggml_fp16_t> h(data.size());
      for (size_t i = 0; i < data.size(); i++) h[i] = ggml_fp32_to_fp16(data[i]);
      out_.write(reinterpret_cast<const char*>(h.data()), static_cast<std::streamsize>(h.size() * 2));
    } else {
      f32s(data);
    }
  }
  // An earlier failed write leaves the stream in a failed state, so this one check covers the
  // whole file. Leaving the closing to the destructor would lose the error.
  void close() {
    out_.close();
    if (!out_) throw std::runtime_error("write failed");
  }

 private:
  std::ofstream out_;
};

// Draws from the shared generator, so adding, resizing or moving one call changes every later
// random weight.
std::vector<float> randn(Rng& r, size_t n, float scale) {
  std::vector<float> v(n);
  for (auto& x : v) x = r.normal() * scale;
  return v;
}
std::vector<float> filled(size_t n, float value) { return std::vector<float>(n, value); }

}  // namespace

void write_tiny_whisper_model(const fs::path& path) {
  const int n_vocab = 51865, n_audio_ctx = 1500, n_state = 64, n_head = 2, n_text_ctx = 448, n_mels = 80;
  Rng rng(20261215);
  Writer w(path);
  w.u32(kMagic);
  // Eleven int32 fields, at offsets 4 to 44. The two literal 1s are the layer counts, audio at 20
  // and text at 36, and the final 0 at 44 is the weight type. damaged_models_test.cpp patches
  // these offsets.
  for (int v : {n_vocab, n_audio_ctx, n_state, n_head, 1, n_text_ctx, n_state, n_head, 1, n_mels, 0}) w.i32(v);

  // Mel filters.
  w.i32(n_mels);
  w.i32(201);
  std::vector<float> filters(static_cast<size_t>(n_mels) * 201);
  for (auto& f : filters) f = static_cast<float>(rng.uniform() * 0.02);
  w.f32s(filters);

  // Vocabulary: the 256 single bytes, the tokens the decoder is steered to,
  // then filler pieces up to the 50257 text tokens (the special tokens are
  // added by the loader).
  const std::vector<std::string> steered = {" sun", "ny", " ri", "ver", " stone", " blue", " tal", "king", " moon"};
  const int n_text_tokens = 50257;
  w.i32(n_text_tokens);
  for (int i = 0; i < n_text_tokens; i++) {
    std::string tok;
    // Ids 256 to 264 are the nine steered pieces. Fillers carry their own id, which keeps them
    // distinct: 265 becomes " q265" and 266 becomes "q266".
    if (i < 256) tok = std::string(1, static_cast<char>(i));
    else if (i < 256 + static_cast<int>(steered.size())) tok = steered[i - 256];
    else tok = (i % 2 ? " q" : "q") + std::to_string(i);
    w.u32(static_cast<uint32_t>(tok.size()));
    w.bytes(tok);
  }

  // Token ids of a multilingual vocabulary of 51865.
  const int eot = 50257, sot = 50258, lang_en = sot + 1, transcribe = 50359, beg = 50364;
  // target[pos] is the token the decoder should give after reading position pos. What isn't set
  // below stays at end of text, so decoding stops after the sentence.
  std::vector<int> target(n_text_ctx, eot);
  target[0] = lang_en;  // language detection reads position 0
  target[1] = transcribe;
  target[2] = beg;  // <|0.00|>
  int p = 3;
  for (int k = 0; k < 5; k++) target[p++] = 256 + k;  // " sunny river stone"
  target[p++] = beg + 50;                             // <|1.00|>
  // The pair closes one segment and opens the next. Timestamps step by 0.02 s, so beg + 50 is
  // 1.00. The positions run on from here: words at 10 to 13, the last timestamp at 14, end of text
  // from 15.
  target[p++] = beg + 50;                             // <|1.00|>
  for (int k = 5; k < 9; k++) target[p++] = 256 + k;  // " blue talking moon"
  target[p++] = beg + 100;                            // <|2.00|>

  // The steering rests on Whisper using this table for input and for output scores. The position
  // vector is ten times the target token's row, so it outweighs the token just read. After
  // normalisation the target scores about 64, its length squared, while unrelated rows scatter
  // around 0 by about 8.
  std::vector<float> te = randn(rng, static_cast<size_t>(n_state) * n_vocab, 1.0f);
  std::vector<float> dpe(static_cast<size_t>(n_state) * n_text_ctx);
  for (int pos = 0; pos < n_text_ctx; pos++)
    for (int d = 0; d < n_state; d++)
      dpe[static_cast<size_t>(pos) * n_state + d] = 10.0f * te[static_cast<size_t>(target[pos]) * n_state + d];

  const size_t S = n_state;
  // Writes the tensors of one layer, with a second attention for the decoder. The small 0.02
  // weights add little to the signal that passes by, which leaves the steering intact. The calls
  // also draw random numbers, so their order fixes the weights as well as the file.
  auto block = [&](const std::string& prefix, bool cross) {
    w.tensor(prefix + "mlp_ln.weight", {n_state}, filled(S, 1));
    w.tensor(prefix + "mlp_ln.bias", {n_state}, filled(S, 0));
    w.tensor(prefix + "mlp.0.weight", {n_state, 4 * n_state}, randn(rng, S * 4 * S, 0.02f));
    w.tensor(prefix + "mlp.0.bias", {4 * n_state}, filled(4 * S, 0));
    w.tensor(prefix + "mlp.2.weight", {4 * n_state, n_state}, randn(rng, S * 4 * S, 0.02f));
    w.tensor(prefix + "mlp.2.bias", {n_state}, filled(S, 0));
    std::vector<std::string> kinds = {"attn"};
    if (cross) kinds.push_back("cross_attn");
    for (const auto& k : kinds) {
      w.tensor(prefix + k + "_ln.weight", {n_state}, filled(S, 1));
      w.tensor(prefix + k + "_ln.bias", {n_state}, filled(S, 0));
      w.tensor(prefix + k + ".query.weight", {n_state, n_state}, randn(rng, S * S, 0.02f));
      w.tensor(prefix + k + ".query.bias", {n_state}, filled(S, 0));
      // Whisper's key projection has no bias, so no record follows for it.
      w.tensor(prefix + k + ".key.weight", {n_state, n_state}, randn(rng, S * S, 0.02f));
      w.tensor(prefix + k + ".value.weight", {n_state, n_state}, randn(rng, S * S, 0.02f));
      w.tensor(prefix + k + ".value.bias", {n_state}, filled(S, 0));
      w.tensor(prefix + k + ".out.weight", {n_state, n_state}, randn(rng, S * S, 0.02f));
      w.tensor(prefix + k + ".out.bias", {n_state}, filled(S, 0));
    }
  };

  w.tensor("encoder.positional_embedding", {n_state, n_audio_ctx}, randn(rng, S * n_audio_ctx, 0.02f));
  w.tensor("encoder.conv1.weight", {3, n_mels, n_state}, randn(rng, 3 * n_mels * S, 0.02f));
  w.tensor("encoder.conv1.bias", {1, n_state}, filled(S, 0));
  w.tensor("encoder.conv2.weight", {3, n_state, n_state}, randn(rng, 3 * S * S, 0.02f));
  w.tensor("encoder.conv2.bias", {1, n_state}, filled(S, 0));
  w.tensor("encoder.ln_post.weight", {n_state}, filled(S, 1));
  w.tensor("encoder.ln_post.bias", {n_state}, filled(S, 0));
  block("encoder.blocks.0.", false);
  w.tensor("decoder.positional_embedding", {n_state, n_text_ctx}, dpe);
  // The same te that dpe was built from; a fresh draw here would break the steering.
  w.tensor("decoder.token_embedding.weight", {n_state, n_vocab}, te);
  w.tensor("decoder.ln.weight", {n_state}, filled(S, 1));
  w.tensor("decoder.ln.bias", {n_state}, filled(S, 0));
  block("decoder.blocks.0.", true);
  // Throws if a write failed, before generated() can rename the file into place.
  w.close();
}

void write_energy_vad_model(const fs::path& path) {
  Writer w(path);
  w.u32(kMagic);
  const std::string type = "silero-16k";
  w.i32(static_cast<int32_t>(type.size()));
  w.bytes(type);
  for (int v : {6, 2, 0}) w.i32(v);  // version
  w.i32(512);                        // window
  w.i32(64);                         // context
  // A row holds input channels, output channels and kernel width. The output of one row is the
  // input of the next: 129, 128, 64, 64, 128.
  const int layers[4][3] = {{129, 128, 3}, {128, 64, 3}, {64, 64, 3}, {64, 128, 3}};
  w.i32(4);
  for (const auto& l : layers)
    for (int v : l) w.i32(v);
  for (int v : {128, 128, 128, 1}) w.i32(v);

  // STFT basis: Hann-windowed cosines (real part) and sines (imaginary part).
  std::vector<float> basis(256 * 258);
  // 258 rows are 129 frequencies twice: rows 0 to 128 hold cosines and 129 to 257 sines. Row 130
  // therefore has k = 1.
  for (int f = 0; f < 258; f++) {
    int k = f % 129;
    for (int n = 0; n < 256; n++) {
      // The window is 0 at n = 0 and reaches 1 at n = 128.
      double hann = 0.5 - 0.5 * std::cos(2 * M_PI * n / 256.0);
      double ang = 2 * M_PI * k * n / 256.0;
      basis[static_cast<size_t>(f) * 256 + n] = static_cast<float>(hann * (f < 129 ? std::cos(ang) : -std::sin(ang)));
    }
  }
  w.tensor("_model.stft.forward_basis_buffer", {256, 1, 258}, basis, true);

  // Each encoder layer averages into its channel 0: the mean spectral
  // magnitude of the chunk. Every other channel stays zero.
  for (int i = 0; i < 4; i++) {
    int in = layers[i][0], out = layers[i][1], k = layers[i][2];
    std::vector<float> wt(static_cast<size_t>(k) * in * out, 0.0f);
    // The first layer averages all 129 bins over 3 steps, 387 weights of 1/387. Later layers read
    // channel 0 alone, 3 weights of 1/3. The index t + k * c stays in the block of output channel
    // 0, so the others remain zero.
    int ins = i == 0 ? in : 1;
    for (int c = 0; c < ins; c++)
      for (int t = 0; t < k; t++) wt[static_cast<size_t>(t) + k * c] = 1.0f / static_cast<float>(ins * k);
    w.tensor("_model.encoder." + std::to_string(i) + ".reparam_conv.weight", {k, in, out}, wt, true);
    w.tensor("_model.encoder." + std::to_string(i) + ".reparam_conv.bias", {out}, filled(out, 0));
  }

  // LSTM without memory: unit 0 follows tanh(50 * energy - 0.5).
  std::vector<float> ih(128 * 512, 0.0f), bih(512, 0.0f);
  bih[0] = 10.0f;     // input gate open
  bih[128] = -10.0f;  // forget gate shut
  // Row 256, column 0: the cell input of unit 0 reads channel 0, where the encoder put the mean
  // magnitude.
  ih[256 * 128] = 50.0f;
  bih[256] = -0.5f;  // cell input
  bih[384] = 10.0f;  // output gate open
  w.tensor("_model.decoder.rnn.weight_ih", {128, 512}, ih);
  // Zero weights from the previous state, so together with the shut forget gate a chunk is judged
  // on its own.
  w.tensor("_model.decoder.rnn.weight_hh", {128, 512}, filled(128 * 512, 0));
  w.tensor("_model.decoder.rnn.bias_ih", {512}, bih);
  w.tensor("_model.decoder.rnn.bias_hh", {512}, filled(512, 0));
  std::vector<float> fc(128, 0.0f);
  // The speech probability is the sigmoid of 20 times unit 0 minus 5. Silence stays below 0.01;
  // one half is reached when unit 0 is 0.25, at a mean magnitude of about 0.015.
  fc[0] = 20.0f;
  w.tensor("_model.decoder.decoder.2.weight", {128, 1}, fc, true);
  w.tensor("_model.decoder.decoder.2.bias", {1}, filled(1, -5.0f));
  w.close();
}

// Generated once into a folder shared by test processes (not a test's own
// temporary folder, which goes away with the test); written under a private
// name and renamed, so parallel test processes never see half a file.
static fs::path generated(const std::string& name, void (*gen)(const fs::path&)) {
  const char* base = std::getenv("MORVELA_FIXTURE_CACHE");
  fs::path dir = base ? fs::path(base) : fs::path("/tmp") / ("morvela-fixtures-" + std::to_string(getuid()));
  fs::create_directories(dir);
  fs::path out = dir / name;
  // An existing file is returned without a look at its content, so changed generator code has no
  // effect until the name changes or the cache is emptied.
  if (fs::exists(out)) return out;
  fs::path part = dir / (std::to_string(getpid()) + ".part." + name);
  gen(part);
  // The private file sits in the same folder, which lets the rename replace the name in one step.
  // If two processes generate at once, the later rename puts equal bytes in place. A generator
  // that throws never gets here.
  fs::rename(part, out);
  return out;
}

fs::path tiny_whisper_model() {
  // The static runs the lookup once per process, even with several threads.
  static const fs::path p = generated("ggml-tiny-random-v1.bin", write_tiny_whisper_model);
  return p;
}

fs::path energy_vad_model() {
  static const fs::path p = generated("ggml-energy-vad-v1.bin", write_energy_vad_model);
  return p;
}

void write_wav16k(const fs::path& path, const std::vector<float>& samples) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  // Two bytes per sample: a clip of 32000 samples has 64000 data bytes.
  uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // Counts what follows this field: 36 more header bytes and the data, 64036 for that clip.
  u32(36 + data);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  // Mono 16-bit samples: 16000 per second make 32000 bytes per second, and one sample frame is 2
  // bytes.
  u32(16000);
  u32(32000);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(data);
  for (float s : samples) {
    // Values beyond 1 are clamped first, since scaled they wouldn't fit 16 bits: 1.5 becomes 32767
    // and -1 becomes -32767.
    float c = std::max(-1.0f, std::min(1.0f, s));
    int16_t v = static_cast<int16_t>(std::lrint(c * 32767.0f));
    out.write(reinterpret_cast<const char*>(&v), 2);
  }
}

}  // namespace morvela::test
