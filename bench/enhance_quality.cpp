// Noise suppression quality: the scale-invariant signal-to-distortion ratio
// (SI-SDR) gained by each strength of the suppressor, against ffmpeg's
// afftdn, on generated speech mixed with white, pink and brown noise at 0, 5
// and 10 dB; then what each strength does to the clean speech alone.
//
//   build/bench_enhance_quality [AFFTDN_FILTER]
//
// The speech is a few sentences from several espeak-ng voices at 48 kHz. Every
// output is aligned to the clean speech (the lag of the best correlation within
// 50 ms) before it is measured. See bench/README.md.
#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "enhance/hop_loop.h"
#include "enhance/suppress_pass.h"
#include "platform/paths.h"
#include "platform/process.h"

using namespace morvela;
using namespace morvela::enhance;
namespace fs = std::filesystem;

namespace {

// Sample counts such as the pauses and the alignment range derive from this rate, but the ffmpeg
// arguments spell out 48000 themselves, so the two must change together.
constexpr int kRate = 48000;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_enhance_quality: %s\n", what.c_str());
  std::exit(1);
}

// Copies raw 32-bit floats out of a byte string. The division drops one to three leftover bytes,
// and an empty string skips the copy and gives an empty vector.
std::vector<float> floats_of(const std::string& bytes) {
  std::vector<float> v(bytes.size() / 4);
  if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * 4);
  return v;
}

// Runs ffmpeg and returns its standard output as 48 kHz mono floats.
std::vector<float> ffmpeg_floats(std::vector<std::string> args) {
  std::vector<std::string> full = {"-hide_banner", "-loglevel", "error", "-nostdin"};
  full.insert(full.end(), args.begin(), args.end());
  // These come after the caller's arguments, and so after its -i, because ffmpeg applies options
  // to the file that follows them: here the output, headerless floats on standard output.
  for (const char* a : {"-ar", "48000", "-ac", "1", "-f", "f32le", "-"}) full.push_back(a);
  auto r = run_process("ffmpeg", full);
  if (!r.ok() || !r->success()) die("ffmpeg failed: " + (r.ok() ? r->err : r.error()));
  return floats_of(r->out);
}

// The file has no header, so whoever reads it must be told the format, rate and channel count, as
// main does for ffmpeg.
void write_floats(const fs::path& p, const std::vector<float>& v) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * 4));
}

// A few sentences in different voices with short pauses between them.
std::vector<float> make_speech(const fs::path& dir) {
  const std::pair<const char*, const char*> lines[] = {
      {"en-us", "The quick brown fox jumps over the lazy dog, and then it runs back home before the rain."},
      {"en+f3", "Please turn the volume down a little, the microphone is picking up the fan in the corner."},
      {"en-gb-scotland+m3", "We will meet again on Thursday at half past seven, near the old railway station."},
      {"en-us+f2", "Captions make a video easier to follow when the room around the speaker is noisy."},
  };
  // A quarter of a second of silence, 12000 samples, comes before the first voice.
  std::vector<float> speech(kRate / 4, 0.f);
  int i = 0;
  for (auto [voice, text] : lines) {
    fs::path wav = dir / ("voice" + std::to_string(i++) + ".wav");
    auto r = run_process("espeak-ng", {"-v", voice, "-s", "165", "-w", wav.string(), text});
    if (!r.ok() || !r->success()) die("espeak-ng failed: " + (r.ok() ? r->err : r.error()));
    auto s = ffmpeg_floats({"-i", wav.string()});
    speech.insert(speech.end(), s.begin(), s.end());
    speech.insert(speech.end(), kRate / 3, 0.f);
  }
  float peak = 0.f;
  for (float v : speech) peak = std::max(peak, std::fabs(v));
  // Scales the loudest sample to 0.3, which leaves headroom for the noise added later: a peak of
  // 0.6 halves every sample.
  for (float& v : speech) v *= 0.3f / peak;
  return speech;
}

double energy(const std::vector<float>& v) {
  double e = 0;
  for (float x : v) e += double(x) * x;
  return e;
}

// Cross-correlation of `a` against `b` by FFT; returns the lag (within
// ±max_lag) at which a[i + lag] best matches b[i].
long best_lag(const std::vector<float>& a, const std::vector<float>& b, long max_lag) {
  // The correlation by FFT is circular, so both signals are padded with zeros to at least twice
  // the longer length plus the lag range. Without that, one signal's end would wrap onto the
  // other's start and could give a false peak.
  size_t n = std::max(a.size(), b.size()) + size_t(max_lag) + 1;
  int nfft = kiss_fftr_next_fast_size_real(int(2 * n));
  kiss_fftr_cfg fwd = kiss_fftr_alloc(nfft, 0, nullptr, nullptr), inv = kiss_fftr_alloc(nfft, 1, nullptr, nullptr);
  std::vector<float> ta(nfft, 0.f), tb(nfft, 0.f), r(nfft);
  std::copy(a.begin(), a.end(), ta.begin());
  std::copy(b.begin(), b.end(), tb.begin());
  std::vector<kiss_fft_cpx> fa(nfft / 2 + 1), fb(nfft / 2 + 1);
  kiss_fftr(fwd, ta.data(), fa.data());
  kiss_fftr(fwd, tb.data(), fb.data());
  for (size_t k = 0; k < fa.size(); ++k) {
    // Multiplies a's spectrum by the conjugate of b's, which is correlation rather than
    // convolution. Swapping the two would flip the sign of the lag.
    float re = fa[k].r * fb[k].r + fa[k].i * fb[k].i, im = fa[k].i * fb[k].r - fa[k].r * fb[k].i;
    fa[k] = {re, im};
  }
  // kissfft leaves the inverse unscaled, so the values are nfft times too large; only their order
  // matters here.
  kiss_fftri(inv, fa.data(), r.data());
  kiss_fftr_free(fwd);
  kiss_fftr_free(inv);
  long best = 0;
  float top = -1e30f;
  for (long lag = -max_lag; lag <= max_lag; ++lag) {
    // Negative lags sit at the end of the circular result: with nfft 100800, lag -3 reads index
    // 100797.
    float v = r[size_t((lag + nfft) % nfft)];
    if (v > top) top = v, best = lag;
  }
  return best;
}

// `est` shifted onto `ref` by the best lag, the same length as `ref`.
std::vector<float> aligned(const std::vector<float>& est, const std::vector<float>& ref) {
  // 48000 / 20 is 2400 samples, the 50 ms searched in either direction.
  long lag = best_lag(est, ref, kRate / 20);
  std::vector<float> out(ref.size(), 0.f);
  for (size_t i = 0; i < ref.size(); ++i) {
    // A positive lag means est runs late: with lag 100, out[0] takes est[100]. Positions that fall
    // outside est stay zero and count as error in the measure.
    long j = long(i) + lag;
    if (j >= 0 && size_t(j) < est.size()) out[i] = est[size_t(j)];
  }
  return out;
}

// Projects est onto ref and compares the energy of that part with the energy of the rest, so a
// plain change of level costs nothing. With ref {1, 0} and est {2, 1}, a is 2, target 4 and resid
// 1, which gives 6.02 dB. est must be at least as long as ref; the floor of 1e-30 keeps a perfect
// match finite.
double si_sdr(const std::vector<float>& est, const std::vector<float>& ref) {
  double dot = 0, rr = 0;
  for (size_t i = 0; i < ref.size(); ++i) dot += double(est[i]) * ref[i], rr += double(ref[i]) * ref[i];
  double a = dot / rr, target = 0, resid = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    double t = a * ref[i];
    target += t * t;
    resid += (est[i] - t) * (est[i] - t);
  }
  return 10 * std::log10(target / std::max(resid, 1e-30));
}

// The whole pass's hop loop over samples held in memory.
std::vector<float> suppress(const std::vector<float>& in, Strength strength) {
  auto model = load_voice_model(std::nullopt);
  std::vector<std::unique_ptr<VoiceEnhancer>> enhancers;
  // A new enhancer is made for each call, so nothing it adapted to in one mix or strength carries
  // over to the next.
  enhancers.push_back(std::move(VoiceEnhancer::create(*model, settings_for(strength))).value());
  size_t pos = 0;
  std::string out;
  HopStreams streams;
  streams.read = [&](unsigned char* buf, size_t len) -> Result<size_t> {
    // pos counts bytes, not samples. Once the input is used up n is 0, which marks its end.
    size_t n = std::min(len, in.size() * 4 - pos);
    std::memcpy(buf, reinterpret_cast<const unsigned char*>(in.data()) + pos, n);
    pos += n;
    return n;
  };
  streams.write = [&](const unsigned char* d, size_t len) {
    out.append(reinterpret_cast<const char*>(d), len);
    return true;
  };
  auto st = run_hops(enhancers, streams, double(in.size()) / kRate, nullptr, nullptr);
  if (!st.ok()) die(st.error());
  return floats_of(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string afftdn = argc > 1 ? argv[1] : "afftdn=nr=24:nf=-25:tn=1";
  fs::path dir = paths::temp_dir() / "morvela-bench-enhance";
  fs::create_directories(dir);
  std::vector<float> speech = make_speech(dir);
  const double seconds = double(speech.size()) / kRate;
  std::printf("speech: %.1f s, 4 espeak-ng voices; afftdn as \"%s\"\n", seconds, afftdn.c_str());
  std::printf("SI-SDR improvement, dB (input SI-SDR in brackets)\n");
  std::printf("%-6s %5s %9s %7s %7s %7s %7s\n", "noise", "SNR", "input", "light", "medium", "strong", "afftdn");
  const Strength strengths[] = {Strength::Light, Strength::Medium, Strength::Strong};
  for (const char* colour : {"white", "pink", "brown"}) {
    // The fixed seed repeats the same noise on each run, so figures from different runs can be
    // compared.
    auto noise = ffmpeg_floats(
        {"-f", "lavfi", "-i",
         std::string("anoisesrc=color=") + colour +
             ":sample_rate=48000:amplitude=0.5:seed=11:duration=" + std::to_string(seconds + 1)});
    // The noise was asked for one second longer than the speech, so this cuts it and does not pad
    // it with silence, which would lower its energy.
    noise.resize(speech.size());
    for (int snr : {0, 5, 10}) {
      // Scales the noise to the wanted ratio of energies over the whole signal, pauses included.
      // With equal energies and 10 dB the gain is sqrt(1 / 10), about 0.316.
      double gain = std::sqrt(energy(speech) / energy(noise) / std::pow(10.0, snr / 10.0));
      std::vector<float> mix(speech.size());
      for (size_t i = 0; i < mix.size(); ++i) mix[i] = speech[i] + float(gain * noise[i]);
      // The mix needs no alignment, since it is built sample by sample on the speech.
      double base = si_sdr(mix, speech);
      std::printf("%-6s %5d %9s", colour, snr, ("(" + std::to_string(int(std::lround(base))) + ")").c_str());
      for (Strength s : strengths) std::printf(" %+7.2f", si_sdr(aligned(suppress(mix, s), speech), speech) - base);
      fs::path raw = dir / "mix.f32";
      write_floats(raw, mix);
      // The format, rate and channels stand before -i because the raw file cannot state them; the
      // filter string goes to ffmpeg unparsed.
      auto theirs = ffmpeg_floats({"-f", "f32le", "-ar", "48000", "-ac", "1", "-i", raw.string(), "-af", afftdn});
      std::printf(" %+7.2f\n", si_sdr(aligned(theirs, speech), speech) - base);
      std::fflush(stdout);
    }
  }
  std::printf("clean speech: level change, dB (SI-SDR against the input in brackets)\n");
  for (Strength s : strengths) {
    auto out = aligned(suppress(speech, s), speech);
    // The energy ratio shows what SI-SDR ignores: an output at half the amplitude reads -6.02 dB
    // here, while its SI-SDR stays high.
    std::printf("  %-6s %+6.2f (%.1f)\n", strength_name(s), 10 * std::log10(energy(out) / energy(speech)),
                si_sdr(out, speech));
  }
  fs::remove_all(dir);
  return 0;
}
