#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "enhance/suppressor.h"

using namespace morvela::enhance;

namespace {

// Runs a whole signal through one enhancer and drops its start-up delay.
std::vector<float> enhance_signal(const std::vector<float>& in, float limit_db) {
  VoiceModel model;
  VoiceEnhanceSettings s;
  s.attenuation_limit_db = limit_db;
  auto e = VoiceEnhancer::create(model, s);
  EXPECT_TRUE(e.ok());
  const int H = (*e)->hop_size();
  const size_t D = static_cast<size_t>((*e)->lookahead() * H + ((*e)->fft_size() - H));
  std::vector<float> out;
  std::vector<float> hop_in(H), hop_out(H);
  for (size_t pos = 0; out.size() < in.size() + D; pos += H) {
    for (int i = 0; i < H; ++i) hop_in[i] = pos + i < in.size() ? in[pos + i] : 0.f;
    EXPECT_TRUE((*e)->process_hop(hop_in.data(), hop_out.data()).ok());
    out.insert(out.end(), hop_out.begin(), hop_out.end());
  }
  return std::vector<float>(out.begin() + static_cast<long>(D), out.begin() + static_cast<long>(D + in.size()));
}

double rms(const std::vector<float>& v, size_t from, size_t to) {
  double s = 0;
  for (size_t i = from; i < to; ++i) s += double(v[i]) * v[i];
  return std::sqrt(s / double(to - from));
}

// Power of the signal's second difference: a 440 Hz tone drops by about 50 dB
// while broadband noise stays, so this measures the noise under the tone.
double noise_power(const std::vector<float>& v, size_t from, size_t to, double) {
  double p = 0;
  for (size_t i = from; i < to; ++i) {
    double d = double(v[i]) - 2.0 * v[i - 1] + v[i - 2];
    p += d * d;
  }
  return p / double(to - from);
}

}  // namespace

TEST(Suppressor, FrameParametersAndDelay) {
  auto e = VoiceEnhancer::create(VoiceModel{}, VoiceEnhanceSettings{});
  ASSERT_TRUE(e.ok());
  EXPECT_EQ((*e)->hop_size(), 480);
  EXPECT_EQ((*e)->fft_size(), 960);
  EXPECT_EQ((*e)->lookahead(), 2);
  VoiceEnhanceSettings two;
  two.channels = 2;
  EXPECT_FALSE(VoiceEnhancer::create(VoiceModel{}, two).ok());
}

TEST(Suppressor, ACleanSignalPassesAndStaysAligned) {
  // A click over a quiet tone lands on the same sample after the delay.
  std::vector<float> in(48000 * 2);
  for (size_t i = 0; i < in.size(); ++i) in[i] = 0.3f * std::sin(2 * M_PI * 1000.0 * double(i) / 48000.0);
  const size_t click = 48000 + 1234;
  in[click] += 0.6f;
  auto out = enhance_signal(in, 12.f);
  ASSERT_EQ(out.size(), in.size());
  // The click makes the lag unambiguous: correlation peaks at lag 0.
  int best_lag = 99;
  double best = -1e300;
  for (int lag = -8; lag <= 8; ++lag) {
    double c = 0;
    for (size_t i = 24000; i + 24000 < in.size(); ++i) c += double(out[i]) * in[static_cast<size_t>(long(i) + lag)];
    if (c > best) {
      best = c;
      best_lag = lag;
    }
  }
  EXPECT_EQ(best_lag, 0);
  EXPECT_GT(out[click] - 0.3 * std::sin(2 * M_PI * 1000.0 * double(click) / 48000.0), 0.2);
  // The tone itself comes through nearly unchanged.
  EXPECT_NEAR(rms(out, 24000, 90000), rms(in, 24000, 90000), 0.05 * rms(in, 24000, 90000));
}

TEST(Suppressor, NoiseUnderAToneIsAttenuatedByTheLimit) {
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.f, 0.05f);
  std::vector<float> in(48000 * 4);
  for (size_t i = 0; i < in.size(); ++i) in[i] = 0.3f * std::sin(2 * M_PI * 440.0 * double(i) / 48000.0) + noise(rng);
  const size_t from = 48000, to = in.size();  // after the noise tracker has settled
  double before = noise_power(in, from, to, 440.0);
  auto db = [&](float limit) {
    return 10 * std::log10(before / noise_power(enhance_signal(in, limit), from, to, 440.0));
  };
  double light = db(12.f), medium = db(24.f), strong = db(100.f);
  EXPECT_NEAR(light, 12.0, 2.5);
  EXPECT_NEAR(medium, 24.0, 4.0);
  EXPECT_GE(strong, medium - 0.5);
  // The tone survives.
  auto out = enhance_signal(in, 24.f);
  double tone_in = rms(in, from, to), tone_out = rms(out, from, to);
  EXPECT_GT(tone_out, 0.8 * std::sqrt(tone_in * tone_in - before));
}
