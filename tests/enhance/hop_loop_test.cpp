/*
 * Drives run_hops with in-memory streams in place of ffmpeg's pipes and checks the samples, the
 * progress reports and the errors that come back. Most tests build 32-bit float samples and pass
 * their bytes to run(), which hands them to the loop in short reads and gathers the output in a
 * Run to compare. The enhancers are built anew for a run, so no sound carries over from one to the
 * next.
 */
#include "enhance/hop_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "enhance/suppress_pass.h"

using namespace morvela;
using namespace morvela::enhance;

namespace {

struct Run {
  std::string written;
  std::vector<double> reports;
  Status status = ok_status();
  std::vector<float> samples() const {
    std::vector<float> v(written.size() / 4);
    if (!v.empty()) std::memcpy(v.data(), written.data(), v.size() * 4);
    return v;
  }
};

std::vector<std::unique_ptr<VoiceEnhancer>> enhancers(size_t channels) {
  std::vector<std::unique_ptr<VoiceEnhancer>> out;
  for (size_t c = 0; c < channels; ++c)
    out.push_back(std::move(VoiceEnhancer::create(VoiceModel{}, settings_for(Strength::Light))).value());
  return out;
}

// Feeds `input` in reads of at most `chunk` bytes (the decoder's pipe hands
// out whatever it has).
Run run(const std::string& input, size_t channels, double duration, size_t chunk = 4096, CancelFlag cancel = nullptr,
        bool refuse_writes = false) {
  Run r;
  size_t pos = 0;
  HopStreams streams;
  streams.read = [&](unsigned char* buf, size_t len) -> Result<size_t> {
    // Once pos reaches the end this gives 0, which stands for end of input. With 1000-byte chunks
    // a mono hop of 480 floats, 1920 bytes, has to be pieced together from at least two reads.
    size_t n = std::min({len, chunk, input.size() - pos});
    std::memcpy(buf, input.data() + pos, n);
    pos += n;
    return n;
  };
  streams.write = [&](const unsigned char* d, size_t len) {
    if (refuse_writes) return false;
    r.written.append(reinterpret_cast<const char*>(d), len);
    return true;
  };
  r.status = run_hops(enhancers(channels), streams, duration, cancel, [&](double p) { r.reports.push_back(p); });
  return r;
}

std::string bytes_of(const std::vector<float>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4);
}

// Interleaved frames: a 1 kHz tone at `level` on channel 0, silence on channel 1.
std::vector<float> tone(size_t frames, size_t channels, float level) {
  std::vector<float> v(frames * channels, 0.f);
  for (size_t i = 0; i < frames; ++i)
    v[i * channels] = level * float(std::sin(2 * M_PI * 1000.0 * double(i) / 48000.0));
  return v;
}

}  // namespace

TEST(HopLoop, EveryWholeFrameComesOutOnceAligned) {
  // The enhancer's delay is 2 * 480 + 480 = 1440 frames.
  struct Case {
    // The counts sit on and beside the 1440-frame delay and off the 480-frame hop (4807 = 10 * 480
    // + 7). The trailing bytes are fewer than a frame's 4 bytes per channel, so they must not come
    // out; 7 in stereo even holds one whole sample.
    size_t frames, channels, trailing_bytes;
  } cases[] = {{0, 1, 0},    {0, 2, 3},    {1, 1, 0},     {1439, 1, 2}, {1440, 2, 0},
               {1441, 1, 0}, {4807, 2, 5}, {48000, 1, 0}, {30011, 2, 7}};
  for (auto c : cases) {
    SCOPED_TRACE("frames " + std::to_string(c.frames) + ", channels " + std::to_string(c.channels));
    auto in = tone(c.frames, c.channels, 0.3f);
    auto r = run(bytes_of(in) + std::string(c.trailing_bytes, '\x7f'), c.channels, double(c.frames) / 48000.0, 1000);
    ASSERT_TRUE(r.status.ok()) << r.status.error();
    auto out = r.samples();
    ASSERT_EQ(out.size(), in.size());
    // Shorter cases check the count alone. With fewer than 4800 frames the unsigned `c.frames -
    // 4800` below would wrap to a huge number.
    if (c.frames < 24000) continue;
    // A clean tone passes at its place: the delay is dropped, channel 0 stays
    // first, and the silent channel stays silent.
    double err = 0, ref = 0, other = 0;
    for (size_t i = 4800; i < c.frames - 4800; ++i) {
      double d = out[i * c.channels] - in[i * c.channels];
      err += d * d;
      ref += double(in[i * c.channels]) * in[i * c.channels];
      if (c.channels == 2) other += std::fabs(out[i * 2 + 1]);
    }
    // Tight enough to catch a slip of one frame: at 1 kHz that is 7.5 degrees of phase and an
    // error of about 1.7 % of the tone's energy.
    EXPECT_LT(err, 0.01 * ref);
    EXPECT_EQ(other, 0.0);
  }
}

TEST(HopLoop, ClampsLoudSamples) {
  auto r = run(bytes_of(tone(9600, 1, 1.8f)), 1, 0.2);
  ASSERT_TRUE(r.status.ok());
  float peak = 0.f;
  for (float v : r.samples()) peak = std::max(peak, std::fabs(v));
  // Equality works both ways: a sample above 1 fails, and so does output turned down until it no
  // longer reaches full scale.
  EXPECT_EQ(peak, 1.f);
}

TEST(HopLoop, ReportsProgressAtLeastAPointApart) {
  auto r = run(bytes_of(tone(48000, 1, 0.3f)), 1, 1.0);
  ASSERT_FALSE(r.reports.empty());
  EXPECT_NEAR(r.reports.front(), 1.0, 0.01);  // after the first hop of 480 frames
  for (size_t i = 1; i < r.reports.size(); ++i) EXPECT_GE(r.reports[i] - r.reports[i - 1], 1.0);
  EXPECT_LE(r.reports.back(), 99.0);
  // A duration that is no use counts one frame as the whole track.
  for (double d : {0.0, -3.0, std::nan("")}) {
    // The first hop's 480 frames already overshoot a one-frame track, so it reports the cap of 99
    // and no later hop can add a full point.
    auto bad = run(bytes_of(tone(2000, 1, 0.3f)), 1, d);
    ASSERT_EQ(bad.reports.size(), 1u);
    EXPECT_EQ(bad.reports[0], 99.0);
  }
}

TEST(HopLoop, FailuresStopTheLoop) {
  auto in = bytes_of(tone(48000, 1, 0.3f));
  // The flag is set before the loop starts, so neither audio nor progress may get out.
  auto cancelled = run(in, 1, 1.0, 4096, std::make_shared<std::atomic<bool>>(true));
  EXPECT_EQ(cancelled.status.error(), "Enhancement cancelled");
  EXPECT_TRUE(cancelled.written.empty());
  EXPECT_TRUE(cancelled.reports.empty());

  auto refused = run(in, 1, 1.0, 4096, nullptr, true);
  EXPECT_EQ(refused.status.error(), "FFmpeg stopped taking the cleaned audio");

  HopStreams broken;
  broken.read = [](unsigned char*, size_t) -> Result<size_t> { return Err("Input/output error (os error 5)"); };
  broken.write = [](const unsigned char*, size_t) { return true; };
  EXPECT_EQ(run_hops(enhancers(1), broken, 1.0, nullptr, nullptr).error(), "Input/output error (os error 5)");
}
