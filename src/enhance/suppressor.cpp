#include "enhance/suppressor.h"

#include <archive.h>
#include <archive_entry.h>
#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <sstream>
#include <string_view>

#include "common/text.h"

namespace morvela::enhance {

namespace {

// config.ini → section.key → value
std::map<std::string, std::string> parse_ini(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    auto hash = line.find_first_of("#;");
    if (hash != std::string::npos) line = line.substr(0, hash);
    std::string_view kept = trim_ascii_space(line);
    if (kept.empty()) continue;
    if (kept.front() == '[' && kept.back() == ']') {
      section = kept.substr(1, kept.size() - 2);
      continue;
    }
    auto eq = kept.find('=');
    if (eq == std::string_view::npos) continue;
    out[section + "." + std::string(trim_ascii_space(kept.substr(0, eq)))] = trim_ascii_space(kept.substr(eq + 1));
  }
  return out;
}

}  // namespace

Result<VoiceModel> load_voice_model(const std::optional<std::filesystem::path>& archive_path) {
  VoiceModel m;
  if (!archive_path) return m;
  struct archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  if (archive_read_open_filename(a, archive_path->c_str(), 1 << 16) != ARCHIVE_OK) {
    std::string e = archive_error_string(a) ? archive_error_string(a) : "cannot open the archive";
    archive_read_free(a);
    return Err(e);
  }
  std::string config;
  bool have_config = false;
  int networks = 0;
  struct archive_entry* entry;
  int rc;
  while ((rc = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
    std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    std::string base = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    if (base == "enc.onnx" || base == "erb_dec.onnx" || base == "df_dec.onnx") ++networks;
    if (base == "config.ini" && archive_entry_size(entry) < (1 << 20)) {
      char buf[8192];
      la_ssize_t n;
      while ((n = archive_read_data(a, buf, sizeof buf)) > 0) config.append(buf, static_cast<size_t>(n));
      have_config = n == 0;
    } else {
      archive_read_data_skip(a);
    }
  }
  std::string err = (rc != ARCHIVE_EOF && archive_error_string(a)) ? archive_error_string(a) : "";
  archive_read_free(a);
  if (!err.empty()) return Err(err);
  if (!have_config) return Err("the archive holds no config.ini");
  if (networks < 3) return Err("the archive is missing its networks");
  auto ini = parse_ini(config);
  auto get = [&](const char* key, int fallback) {
    auto it = ini.find(key);
    if (it == ini.end()) return fallback;
    try {
      return std::stoi(it->second);
    } catch (...) {
      return fallback;
    }
  };
  m.sample_rate = get("df.sr", 48000);
  m.fft_size = get("df.fft_size", 960);
  m.hop_size = get("df.hop_size", 480);
  m.lookahead = std::max(get("deepfilternet.conv_lookahead", 2), get("df.df_lookahead", 2));
  if (m.sample_rate != 48000) return Err("the model works at " + std::to_string(m.sample_rate) + " Hz, not 48000 Hz");
  if (m.hop_size <= 0 || m.fft_size != 2 * m.hop_size || m.fft_size > (1 << 16) || m.lookahead < 0 || m.lookahead > 16)
    return Err("the model's frame parameters are not usable");
  return m;
}

constexpr int kWarmup = 12;  // frames (about 0.12 s)
// Half the width, in bins, of the median that keeps steady tones out of the
// noise estimate (8 bins = 400 Hz at 48 kHz and a 960-point FFT).
constexpr int kToneWidth = 8;
// The tracker's estimate sits a little above the floor while weak speech goes
// on; taking it lower keeps that speech, which costs more when removed than the
// residual noise the lower estimate leaves.
constexpr float kNoiseScale = 0.9f;

struct VoiceEnhancer::Impl {
  VoiceModel model;
  VoiceEnhanceSettings settings;
  int H = 480, F = 960, L = 2, bins = 481;
  kiss_fftr_cfg fwd = nullptr, inv = nullptr;
  std::vector<float> window;    // analysis and synthesis window
  std::vector<float> frame_in;  // last F input samples
  std::vector<float> ola;       // overlap-add accumulator (F samples)
  std::vector<float> time_buf;
  std::vector<kiss_fft_cpx> spec;

  // Noise tracking per bin.
  std::vector<float> S, Smin, Stmp, p, lambda, noise;
  std::vector<float> pow, smooth, window_vals;
  int frames_seen = 0;
  int min_window = 0;  // frames per minimum-search window

  // Per-bin a-priori state.
  std::vector<float> prev_clean_pow;

  // Frames waiting for their look-ahead: spectrum and raw gains.
  struct Pending {
    std::vector<kiss_fft_cpx> spec;
    std::vector<float> gain;
    float lsnr;
  };
  std::deque<Pending> queue;
  std::vector<float> out_hop;  // ready output samples

  ~Impl() {
    if (fwd) kiss_fftr_free(fwd);
    if (inv) kiss_fftr_free(inv);
  }

  void init() {
    H = model.hop_size;
    F = model.fft_size;
    L = model.lookahead;
    bins = F / 2 + 1;
    fwd = kiss_fftr_alloc(F, 0, nullptr, nullptr);
    inv = kiss_fftr_alloc(F, 1, nullptr, nullptr);
    window.resize(F);
    // A Vorbis window: at 50 % overlap its square sums to one, so analysis
    // and synthesis with it reconstruct the input exactly.
    for (int n = 0; n < F; ++n) {
      double s = std::sin(M_PI * (n + 0.5) / F);
      window[n] = static_cast<float>(std::sin(M_PI / 2 * s * s));
    }
    frame_in.assign(F, 0.f);
    ola.assign(F, 0.f);
    time_buf.assign(F, 0.f);
    spec.assign(bins, {0, 0});
    for (auto* v : {&S, &Smin, &Stmp, &p, &lambda, &noise, &pow, &smooth}) v->assign(bins, 0.f);
    prev_clean_pow.assign(bins, 0.f);
    // Minimum search over about 0.8 s, in windows.
    min_window = std::max(4, static_cast<int>(0.8 * model.sample_rate / H));
  }

  // Minimum-controlled recursive averaging per bin: the smoothed power's
  // running minimum tells speech from noise, and the noise estimate follows
  // the power only where no speech is present. The estimate is then taken as
  // the median of the neighbouring bins' estimates: a median over a window
  // centred on the bin keeps any monotonic slope of the noise floor (pink and
  // brown noise fall steeply in the low bins) but drops a steady tone, which
  // fills only a few bins of the window.
  void track_noise() {
    const float eps = 1e-12f;
    for (int k = 0; k < bins; ++k)
      smooth[k] = 0.25f * pow[std::max(k - 1, 0)] + 0.5f * pow[k] + 0.25f * pow[std::min(k + 1, bins - 1)] + eps;
    if (frames_seen < kWarmup) {
      // The first frames are taken as noise: their mean seeds the tracker.
      for (int k = 0; k < bins; ++k) {
        lambda[k] = (lambda[k] * frames_seen + smooth[k]) / (frames_seen + 1);
        S[k] = Smin[k] = Stmp[k] = lambda[k];
      }
    } else {
      for (int k = 0; k < bins; ++k) {
        S[k] = 0.8f * S[k] + 0.2f * smooth[k];
        Smin[k] = std::min(Smin[k], S[k]);
        Stmp[k] = std::min(Stmp[k], S[k]);
        float present = S[k] > 4.f * Smin[k] ? 1.f : 0.f;
        p[k] = 0.2f * p[k] + 0.8f * present;
        float ad = 0.95f + 0.05f * p[k];
        lambda[k] = ad * lambda[k] + (1.f - ad) * (pow[k] + eps);
      }
      if (frames_seen % min_window == 0) {
        for (int k = 0; k < bins; ++k) {
          Smin[k] = std::min(Stmp[k], S[k]);
          Stmp[k] = S[k];
        }
      }
    }
    for (int k = 0; k < bins; ++k) {
      int half = std::min({kToneWidth, k, bins - 1 - k});
      window_vals.assign(lambda.begin() + (k - half), lambda.begin() + (k + half + 1));
      std::nth_element(window_vals.begin(), window_vals.begin() + half, window_vals.end());
      noise[k] = kNoiseScale * window_vals[static_cast<size_t>(half)];
    }
  }

  float analyse(std::vector<float>& gain) {
    for (int k = 0; k < bins; ++k) pow[k] = spec[k].r * spec[k].r + spec[k].i * spec[k].i;
    const float eps = 1e-12f;
    track_noise();
    ++frames_seen;
    // Local SNR of the frame.
    double sig = 0, floor = 0;
    for (int k = 0; k < bins; ++k) {
      sig += std::max(pow[k] - noise[k], 0.f);
      floor += noise[k];
    }
    float lsnr = static_cast<float>(10.0 * std::log10((sig + 1e-12) / (floor + 1e-12)));
    lsnr = std::clamp(lsnr, -30.f, 60.f);
    // Decision-directed a-priori SNR and Wiener gain. Where the tracker sees
    // no speech the estimate leans on the last frame's, which keeps the noise
    // floor's gain steady (no musical noise); where speech is present it
    // follows this frame more closely, so weak speech is not smeared away.
    std::vector<float> xi(bins);
    for (int k = 0; k < bins; ++k) {
      float lam = std::max(noise[k], eps);
      float gamma = pow[k] / lam;
      float keep = 0.98f - 0.18f * p[k];
      float x = keep * prev_clean_pow[k] / lam + (1.f - keep) * std::max(gamma - 1.f, 0.f);
      xi[k] = std::max(x, 1e-4f);
    }
    // Smooth the SNR over neighbouring bins (a narrow band-like kernel).
    std::vector<float> xs(bins);
    for (int k = 0; k < bins; ++k) {
      float a = xi[std::max(k - 1, 0)], c = xi[std::min(k + 1, bins - 1)];
      xs[k] = 0.25f * a + 0.5f * xi[k] + 0.25f * c;
      xs[k] = std::max(xs[k], xi[k] * 0.5f);
    }
    gain.resize(bins);
    for (int k = 0; k < bins; ++k) {
      float g = xs[k] / (1.f + xs[k]);
      gain[k] = g;
      prev_clean_pow[k] = g * g * pow[k];
    }
    // Local-SNR thresholds: below the lower one the frame is noise; above the
    // upper one it is clean speech and passes unchanged.
    if (lsnr < settings.min_snr_db) {
      std::fill(gain.begin(), gain.end(), 0.f);
    } else if (lsnr > settings.erb_stage_max_snr_db) {
      std::fill(gain.begin(), gain.end(), 1.f);
    }
    return lsnr;
  }

  float process(const float* in, float* out) {
    // Slide the input frame by one hop.
    std::move(frame_in.begin() + H, frame_in.end(), frame_in.begin());
    std::copy(in, in + H, frame_in.end() - H);
    for (int n = 0; n < F; ++n) time_buf[n] = frame_in[n] * window[n];
    kiss_fftr(fwd, time_buf.data(), spec.data());
    Pending pend;
    pend.lsnr = analyse(pend.gain);
    pend.spec = spec;
    queue.push_back(std::move(pend));
    float lsnr_out = 0.f;
    std::fill(time_buf.begin(), time_buf.end(), 0.f);
    bool have_frame = static_cast<int>(queue.size()) > L;
    if (have_frame) {
      Pending& cur = queue.front();
      lsnr_out = cur.lsnr;
      // Look-ahead: a bin keeps the largest gain of this frame and the next L,
      // so speech onsets are not clipped.
      std::vector<float> g = cur.gain;
      for (size_t j = 1; j < queue.size(); ++j)
        for (int k = 0; k < bins; ++k) g[k] = std::max(g[k], queue[j].gain[k] * (j == 1 ? 0.5f : 0.25f));
      float lim = 0.f;
      if (settings.attenuation_limit_db < 100.f) lim = std::pow(10.f, -settings.attenuation_limit_db / 20.f);
      std::vector<kiss_fft_cpx> y(bins);
      for (int k = 0; k < bins; ++k) {
        float gk = std::min(g[k], 1.f) * (1.f - lim) + lim;
        y[k].r = cur.spec[k].r * gk;
        y[k].i = cur.spec[k].i * gk;
      }
      kiss_fftri(inv, y.data(), time_buf.data());
      float scale = 1.f / F;
      for (int n = 0; n < F; ++n) time_buf[n] *= scale * window[n];
      queue.pop_front();
    }
    // Overlap-add: the first H samples of the accumulator are complete.
    for (int n = 0; n < F; ++n) ola[n] += time_buf[n];
    std::copy(ola.begin(), ola.begin() + H, out);
    std::move(ola.begin() + H, ola.end(), ola.begin());
    std::fill(ola.end() - H, ola.end(), 0.f);
    return lsnr_out;
  }
};

VoiceEnhancer::VoiceEnhancer() : impl_(std::make_unique<Impl>()) {}
VoiceEnhancer::~VoiceEnhancer() = default;

Result<std::unique_ptr<VoiceEnhancer>> VoiceEnhancer::create(const VoiceModel& model,
                                                             const VoiceEnhanceSettings& settings) {
  if (settings.channels != 1) return Err("an enhancer cleans exactly one channel");
  std::unique_ptr<VoiceEnhancer> e(new VoiceEnhancer());
  e->impl_->model = model;
  e->impl_->settings = settings;
  e->impl_->init();
  if (!e->impl_->fwd || !e->impl_->inv) return Err("the FFT could not be set up");
  return e;
}

int VoiceEnhancer::hop_size() const { return impl_->H; }
int VoiceEnhancer::fft_size() const { return impl_->F; }
int VoiceEnhancer::lookahead() const { return impl_->L; }

Result<float> VoiceEnhancer::process_hop(const float* in, float* out) { return impl_->process(in, out); }

}  // namespace morvela::enhance
