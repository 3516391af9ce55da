// The picture's rate when the rate its stream states cannot be the picture's:
// the rule, then recordings as browsers write them and their remuxes, beside
// files whose stated rate is their own, through both probes.
#include <chrono>
#include <cmath>

#include "media/frame_rate.h"
#include "media/helpers.h"
#include "media/packets.h"
#include "media/probe.h"
#include "support/recorder.h"

using namespace morvela;
using namespace morvela::test;

namespace {

TEST(FrameRateRule, TheSmallestCommonRateThatHoldsTheBusiestSecond) {
  const std::pair<int64_t, double> cases[] = {{0, 24},  {1, 24},  {17, 24},   {24, 24},    {25, 25},
                                              {26, 30}, {30, 30}, {31, 50},   {50, 50},    {51, 60},
                                              {60, 60}, {61, 61}, {120, 120}, {1000, 1000}};
  for (auto [frames, rate] : cases) EXPECT_EQ(rate_holding(frames), rate) << frames;
}

TEST(FrameRateRule, StatedRatesNoPictureHas) {
  struct Case {
    const char* what;
    StatedRate stated;
    bool beyond, count;
  };
  const Case cases[] = {
      {"a browser's 1 ms time base", {1000, 1000, false}, true, true},
      {"its MP4 remux", {16000, 16000, true}, true, true},
      {"above 240 in any time base", {240.5, 90000, true}, true, true},
      {"240 itself", {240, 90000, true}, false, false},
      {"one a tick above 120", {121, 121, true}, true, true},
      {"one a tick at 120", {120, 120, true}, false, false},
      {"an AVI's 1/25", {25, 25, true}, false, false},
      {"no average: a guess from the first frames", {60, 1000, false}, false, true},
      {"a constant rate with its average", {30, 1000, true}, false, false},
      {"NTSC", {30000.0 / 1001, 30000, true}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rate_beyond_a_picture(c.stated), c.beyond);
    EXPECT_EQ(rate_needs_count(c.stated), c.count);
  }
  // The count is taken where the stated rate is beyond a picture's, whatever
  // the packets' durations, and where no average is stated only when the
  // packets carry no durations either; nothing counted keeps the stated rate.
  const PictureCount busy{31, false}, timed{31, true};
  EXPECT_EQ(picture_rate({1000, 1000, false}, busy), 50);
  EXPECT_EQ(picture_rate({16000, 16000, true}, timed), 50);
  EXPECT_EQ(picture_rate({60, 1000, false}, PictureCount{18, false}), 24);
  EXPECT_EQ(picture_rate({60, 1000, false}, PictureCount{18, true}), 60);
  EXPECT_EQ(picture_rate({30, 1000, true}, busy), 30);
  EXPECT_EQ(picture_rate({1000, 1000, false}, std::nullopt), 1000);
}

TEST(FrameRateRule, TheMostFramesWithinOneSecond) {
  struct Case {
    const char* what;
    std::vector<int64_t> ticks;
    int64_t num, den, most;
  };
  std::vector<int64_t> ntsc(31), pal(26), burst;
  for (int i = 0; i < 31; ++i) ntsc[i] = i;
  for (int i = 0; i < 26; ++i) pal[i] = i * 3600;  // 25 fps at 1/90000
  for (int i = 0; i < 30; ++i) burst.push_back(i * 100 / 3);
  burst.insert(burst.end(), {2, 4, 5});  // three more 1-5 ms after frames
  const Case cases[] = {
      {"none", {}, 1, 1000, 0},
      {"one", {7}, 1, 1000, 1},
      {"999 ms apart share a second", {0, 999}, 1, 1000, 2},
      {"1000 ms apart do not", {0, 1000}, 1, 1000, 1},
      {"in any order", {1500, 0, 700, 1400}, 1, 1000, 2},
      {"a second of the timeline, not any second-long window", {700, 1400, 1500, 1900}, 1, 1000, 3},
      {"30 frames of 1001/30000 s: the 31st is 1.001 s on", ntsc, 1001, 30000, 30},
      {"25 fps at 1/90000: the 26th is 1 s on", pal, 1, 90000, 25},
      {"a burst over a 30 fps second", burst, 1, 1000, 33},
      {"times from before zero", {-1000, -400, -1, 0, 500}, 1, 1000, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(most_in_a_second(c.ticks, c.num, c.den), c.most) << c.what;
}

class RecordingRate : public IsolatedEnv {};

// What the file tells and what ffprobe reads in it, checked so that a
// fixture that stops being what its case says fails as such.
struct Told {
  std::string r_frame_rate, avg_frame_rate, duration;
};
Told ffprobe_told(const fs::path& file) {
  std::string out;
  EXPECT_EQ(run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                 "stream=r_frame_rate,avg_frame_rate:format=duration", "-of", "json", file.string()},
                &out),
            0);
  json j = json::parse(out);
  return {j["streams"][0]["r_frame_rate"], j["streams"][0]["avg_frame_rate"], j["format"].value("duration", "N/A")};
}

fs::path remux(const fs::path& from, const fs::path& to) {
  std::string err;
  EXPECT_EQ(run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", from.string(), "-c", "copy", to.string()},
                nullptr, &err),
            0)
      << err;
  return to;
}

fs::path encode(const fs::path& to, std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"});
  args.push_back(to.string());
  std::string err;
  EXPECT_EQ(run(args, nullptr, &err), 0) << err;
  return to;
}

// A browser's recording states its 1 ms time base as its rate (ffprobe reads
// 1000/1, 16000/1 once remuxed to MP4) or a guess from its first frames
// (Firefox's 60/1 at 17 frames a second); its rate is then the common rate
// that holds its busiest second, read from its packets, in the pass that
// gives it its length when it tells none. Both probes agree, and a file whose
// stated rate is its own is read as before, without reading its packets.
TEST_F(RecordingRate, ABrowsersRecordingHasItsOwnRate) {
  const fs::path vp8 = browser_recording("chromium_vp8"), vp9 = browser_recording("chromium_vp9"),
                 h264 = browser_recording("chromium_h264"), firefox = browser_recording("firefox_vp8");
  for (const auto& f : {vp8, vp9, h264, firefox}) ASSERT_FALSE(f.empty()) << "a recording could not be written";
  const std::vector<std::string> cfr = {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=2",
                                        "-f", "lavfi", "-i", "sine=duration=2"};
  auto with = [](std::vector<std::string> a, std::initializer_list<std::string> more) {
    a.insert(a.end(), more);
    return a;
  };
  struct Case {
    const char* what;
    fs::path file;
    const char* told_rate;  // ffprobe's r_frame_rate
    double fps;
    bool tells_length;  // else it is read from the packets
    bool counted;       // the picture's packets are counted
  };
  const Case cases[] = {
      {"Chromium, VP8", vp8, "1000/1", 30, false, true},
      {"Chromium, VP9", vp9, "1000/1", 30, false, true},
      {"Chromium, H.264 with a burst of 31", h264, "1000/1", 50, false, true},
      {"Firefox, 17 a second", firefox, "60/1", 24, false, true},
      {"its WebM remux", remux(vp8, root() / "fixed.webm"), "1000/1", 30, true, true},
      {"its Matroska remux", remux(vp8, root() / "fixed.mkv"), "1000/1", 30, true, true},
      {"an MP4 remux", remux(h264, root() / "fixed.mp4"), "16000/1", 50, true, true},
      {"an MP4 remux of VP9", remux(vp9, root() / "fixed9.mp4"), "16000/1", 30, true, true},
      {"AVI at 1/25", encode(root() / "pal.avi", with(cfr, {"-r", "25", "-c:v", "mpeg4"})), "25/1", 25, true, false},
      {"constant-rate WebM", encode(root() / "cfr.webm", with(cfr, {"-c:v", "libvpx", "-deadline", "realtime"})),
       "30/1", 30, true, false},
      {"constant-rate Matroska", encode(root() / "cfr.mkv", with(cfr, {"-c:v", "libx264", "-preset", "ultrafast"})),
       "30/1", 30, true, false},
      {"constant-rate MP4", encode(root() / "cfr.mp4", with(cfr, {"-c:v", "libx264", "-preset", "ultrafast"})), "30/1",
       30, true, false},
      {"a piped constant-rate WebM", media::piped_recording("webm_vp8"), "25/1", 25, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Told told = ffprobe_told(c.file);
    EXPECT_EQ(told.r_frame_rate, c.told_rate);
    EXPECT_EQ(told.duration != "N/A", c.tells_length) << told.duration;
    const PacketReads before = packet_reads();
    auto probed = get_video_info(c.file.string());
    ASSERT_TRUE(probed.ok()) << probed.error();
    auto read = read_video_info(c.file.string());
    ASSERT_TRUE(read.has_value());
    const PacketReads after = packet_reads();
    EXPECT_EQ(probed->fps, c.fps);
    EXPECT_EQ(read->fps, probed->fps);
    EXPECT_EQ(read->duration, probed->duration);
    EXPECT_EQ(probed->length_from_packets, !c.tells_length);
    if (c.tells_length) {
      EXPECT_EQ(probed->duration, std::stod(told.duration));
    }
    // One pass for both probes (the second is answered from the one kept);
    // for a rate the stream can have, none but the length's, if that.
    EXPECT_EQ(after.pictures - before.pictures, c.counted ? 1u : 0u);
    EXPECT_EQ(after.wholes - before.wholes, c.counted || !c.tells_length ? 1u : 0u);
    EXPECT_EQ(after.tails - before.tails, 0u);
    if (c.counted) {
      EXPECT_EQ(after.kept - before.kept, 1u);
    }
  }
  // The command answers the same; the count is kept by the file's path, size
  // and modification time, so a changed file is counted again.
  const fs::path copy = root() / "copy.webm";
  fs::copy_file(vp8, copy);
  auto r = invoke("get_video_info", {{"path", copy.string()}});
  ASSERT_TRUE(r.ok()) << r.out;
  EXPECT_EQ(r.answer["fps"].get<double>(), 30);
  const PacketReads before = packet_reads();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(read_video_info(copy.string())->fps, 30);
  fs::last_write_time(copy, fs::last_write_time(copy) + std::chrono::seconds(1));
  EXPECT_EQ(read_video_info(copy.string())->fps, 30);
  const PacketReads after = packet_reads();
  EXPECT_EQ(after.pictures - before.pictures, 2u);
  EXPECT_EQ(after.kept - before.kept, 1u);
}

}  // namespace
