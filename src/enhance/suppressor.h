#pragma once
// The speech-enhancement runtime: a streaming spectral noise suppressor with
// the interface of a frame-based enhancer (hop H, FFT size F, look-ahead L
// hops; output lags input by L*H + (F-H) samples). Noise is tracked per bin
// with minimum-controlled recursive averaging and a median across neighbouring
// bins (which follows sloping floors such as pink and brown noise yet ignores
// steady tones), the gain is a Wiener gain on a
// decision-directed a-priori SNR, smoothed across neighbouring bins and over
// the look-ahead frames, with local-SNR thresholds and attenuation-limit mixing.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace morvela::enhance {

enum class MaskReduction { None = 0, Max = 1, Mean = 2 };

struct VoiceEnhanceSettings {
  uint64_t channels = 1;
  float post_filter_factor = 0.02f;
  float attenuation_limit_db = 100.f;
  float min_snr_db = -15.f;
  float erb_stage_max_snr_db = 35.f;
  float df_stage_max_snr_db = 35.f;
  MaskReduction mask_reduction = MaskReduction::Mean;
  bool post_filter = false;
};

// Frame parameters of a loaded model.
struct VoiceModel {
  int sample_rate = 48000;
  int hop_size = 480;
  int fft_size = 960;
  int lookahead = 2;
};

// Loads the frame parameters from a model archive (a gzip-compressed tar with
// config.ini); members are read in memory, never unpacked to disk. Without an
// archive, the suppressor's own parameters are used.
Result<VoiceModel> load_voice_model(const std::optional<std::filesystem::path>& archive);

class VoiceEnhancer {
 public:
  static Result<std::unique_ptr<VoiceEnhancer>> create(const VoiceModel& model, const VoiceEnhanceSettings& settings);
  ~VoiceEnhancer();
  int hop_size() const;
  int fft_size() const;
  int lookahead() const;
  // Processes one hop of `hop_size()` samples; returns the local SNR (dB) of
  // the frame whose output this hop completes.
  Result<float> process_hop(const float* in, float* out);

 private:
  VoiceEnhancer();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvela::enhance
