#include "enhance/suppressor.h"

#include <archive.h>
#include <archive_entry.h>
#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <sstream>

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
    auto b = line.find_first_not_of(" \t\r");
    if (b == std::string::npos) continue;
    line = line.substr(b);
    line.erase(line.find_last_not_of(" \t\r") + 1);
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string k = line.substr(0, eq), v = line.substr(eq + 1);
    k.erase(k.find_last_not_of(" \t") + 1);
    v.erase(0, v.find_first_not_of(" \t"));
    out[section + "." + k] = v;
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
  if (m.hop_size <= 0 || m.fft_size != 2 * m.hop_size || m.fft_size > (1 << 16) || m.lookahead < 0 ||
      m.lookahead > 16)
    return Err("the model's frame parameters are not usable");
  return m;
}

constexpr int kWarmup = 12;  // frames (about 0.12 s)

struct VoiceEnhancer::Impl {
  VoiceModel model;
  VoiceEnhanceSettings settings;
  int H = 480, F = 960, L = 2, bins = 481;
  kiss_fftr_cfg fwd = nullptr, inv = nullptr;
  std::vector<float> window;     // analysis and synthesis window
  std::vector<float> frame_in;   // last F input samples
  std::vector<float> ola;        // overlap-add accumulator (F samples)
  std::vector<float> time_buf;
  std::vector<kiss_fft_cpx> spec;

  // Noise tracking per band.
  std::vector<int> band_of;  // bin → band
  std::vector<std::pair<int, int>> bands;
  std::vector<float> S, Smin, Stmp, p, lambda;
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
    // Noise bands: about 400 Hz wide (at least 8 bins), so a steady tone never
    // fills a band and a low percentile of its bins follows the noise floor.
    double hz_per_bin = static_cast<double>(model.sample_rate) / F;
    int width = std::max(8, static_cast<int>(std::round(400.0 / hz_per_bin)));
    band_of.assign(bins, 0);
    for (int start = 0; start < bins; start += width) {
      int end = std::min(bins, start + width);
      if (end - start < width / 2 && !bands.empty()) {
        bands.back().second = end;
      } else {
        bands.emplace_back(start, end);
      }
    }
    for (size_t b = 0; b < bands.size(); ++b)
      for (int k = bands[b].first; k < bands[b].second; ++k) band_of[k] = static_cast<int>(b);
    size_t nb = bands.size();
    S.assign(nb, 0.f);
    Smin.assign(nb, 0.f);
    Stmp.assign(nb, 0.f);
    p.assign(nb, 0.f);
    lambda.assign(nb, 0.f);
    prev_clean_pow.assign(bins, 0.f);
    // Minimum search over about 0.8 s, in windows.
    min_window = std::max(4, static_cast<int>(0.8 * model.sample_rate / H));
  }

  // The noise floor estimate of one band from this frame's bin powers.
  float band_floor(const std::vector<float>& pow, int b) {
    auto [s, e] = bands[b];
    std::vector<float> v(pow.begin() + s, pow.begin() + e);
    size_t q = v.size() / 4;
    std::nth_element(v.begin(), v.begin() + q, v.end());
    // The 25th percentile of exponentially distributed powers is ln(4/3) of the mean.
    return v[q] / 0.28768207f;
  }

  float analyse(std::vector<float>& gain) {
    std::vector<float> pow(bins);
    for (int k = 0; k < bins; ++k) pow[k] = spec[k].r * spec[k].r + spec[k].i * spec[k].i;
    const float eps = 1e-12f;
    // Noise tracking (minimum-controlled recursive averaging) per band.
    for (size_t b = 0; b < bands.size(); ++b) {
      float q = band_floor(pow, static_cast<int>(b)) + eps;
      if (frames_seen < kWarmup) {
        // The first frames are taken as noise: their mean seeds the tracker.
        lambda[b] = (lambda[b] * frames_seen + q) / (frames_seen + 1);
        S[b] = Smin[b] = Stmp[b] = lambda[b];
        continue;
      }
      {
        S[b] = 0.8f * S[b] + 0.2f * q;
        Smin[b] = std::min(Smin[b], S[b]);
        Stmp[b] = std::min(Stmp[b], S[b]);
      }
      float ratio = S[b] / std::max(Smin[b], eps);
      float present = ratio > 5.f ? 1.f : 0.f;
      p[b] = 0.2f * p[b] + 0.8f * present;
      float ad = 0.95f + 0.05f * p[b];
      lambda[b] = ad * lambda[b] + (1.f - ad) * q;
    }
    if (frames_seen >= kWarmup && frames_seen % min_window == 0) {
      for (size_t b = 0; b < bands.size(); ++b) {
        Smin[b] = std::min(Stmp[b], S[b]);
        Stmp[b] = S[b];
      }
    }
    ++frames_seen;
    // Local SNR of the frame.
    double sig = 0, noise = 0;
    for (int k = 0; k < bins; ++k) {
      float lam = lambda[band_of[k]];
      sig += std::max(pow[k] - lam, 0.f);
      noise += lam;
    }
    float lsnr = static_cast<float>(10.0 * std::log10((sig + 1e-12) / (noise + 1e-12)));
    lsnr = std::clamp(lsnr, -30.f, 60.f);
    // Decision-directed a-priori SNR and Wiener gain.
    std::vector<float> xi(bins);
    for (int k = 0; k < bins; ++k) {
      float lam = std::max(lambda[band_of[k]], eps);
      float gamma = pow[k] / lam;
      float x = 0.98f * prev_clean_pow[k] / lam + 0.02f * std::max(gamma - 1.f, 0.f);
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

Result<std::unique_ptr<VoiceEnhancer>> VoiceEnhancer::create(const VoiceModel& model, const VoiceEnhanceSettings& settings) {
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
