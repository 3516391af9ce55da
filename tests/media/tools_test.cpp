// Encoder detection, the filmstrip and the waveform with the real ffmpeg and
// with fake programs, and the command surface's edge cases on these commands.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "media/helpers.h"
#include "media/waveform.h"

using namespace morvela;
using namespace morvela::test;

namespace {

class Tools : public IsolatedEnv {};

// ---------------------------------------------------------------- encoder detection

const json kCpu = {{"available", false}, {"encoder", "libx264"}, {"name", "CPU"}};

// The answer is compared as text, so key order, missing blanks and the closing newline count as
// well as the values. It holds only where neither hardware encoder passes its trial on the machine
// running the test.
TEST_F(Tools, DetectGpuAnswersTheSoftwareEncoderHere) {
  auto r = invoke("detect_gpu");
  ASSERT_TRUE(r.ok()) << r.out;
  EXPECT_EQ(r.out, "{\"available\":false,\"encoder\":\"libx264\",\"name\":\"CPU\"}\n");
}

TEST_F(Tools, DetectGpuWithFakeEncoders) {
  struct Case {
    const char* what;
    std::string body;  // "" = a file that cannot be started
    json answer;
  };
  // Both encoders are tried, at the same time; NVENC wins when both work.
  const std::vector<std::string> test_lines = {"-f lavfi -i nullsrc=s=256x256:d=1 -c:v h264_nvenc -f null -",
                                               "-f lavfi -i nullsrc=s=256x256:d=1 -c:v h264_qsv -f null -"};
  const json nvenc = {{"available", true}, {"encoder", "h264_nvenc"}, {"name", "NVIDIA NVENC"}};
  // Each script tells the two trials apart by looking for the encoder's name in "$*", its
  // arguments joined by blanks. An encoder counts as working by the exit status alone, and being
  // killed by a signal counts the same as failing.
  const Case cases[] = {
      {"NVENC works", "case \"$*\" in *h264_nvenc*) exit 0;; esac; exit 1", nvenc},
      {"both work", "exit 0", nvenc},
      {"only QSV works",
       "case \"$*\" in *h264_qsv*) exit 0;; esac; exit 1",
       {{"available", true}, {"encoder", "h264_qsv"}, {"name", "Intel QuickSync"}}},
      {"neither works", "echo 'Unknown encoder' >&2; exit 1", kCpu},
      {"killed", "kill -9 $$", kCpu},
      {"cannot start", "", kCpu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory for each case gives it its own run log, so trials of an earlier case
    // cannot be counted here.
    TempDir dir;
    FakeTools tools(dir.path());
    if (c.body.empty()) tools.not_executable("ffmpeg");
    else tools.script("ffmpeg", c.body);
    auto r = tools.invoke("detect_gpu");
    ASSERT_TRUE(r.ok()) << r.out;
    EXPECT_EQ(r.answer, c.answer);
    auto runs = tools.runs("ffmpeg");
    // The two trials run side by side and may be logged in either order. Sorting puts h264_nvenc
    // before h264_qsv, as in test_lines.
    std::sort(runs.begin(), runs.end());
    // Both lines are expected even when NVENC works, since the trials do not wait for each other.
    // A program that cannot start logs nothing.
    EXPECT_EQ(runs, c.body.empty() ? std::vector<std::string>{} : test_lines);
  }
}

// A driver that hangs must not hold the export start: the test encode is
// killed at the time limit and counts as failed.
TEST_F(Tools, DetectGpuGivesUpOnAHungEncoder) {
  FakeTools tools(root() / "bin");
  // With exec, sleep takes over the shell's own process, so killing that process ends the sleep
  // too. As a child of the shell it could live on after the kill. The other trial succeeds at
  // once, so QSV must win.
  tools.script("ffmpeg", "case \"$*\" in *h264_nvenc*) exec sleep 600;; esac; exit 0");
  setenv("MORVELA_ENCODER_TEST_TIMEOUT_SECS", "0.5", 1);
  auto r = tools.invoke("detect_gpu");
  // Unset before the first ASSERT, which leaves the test when it fails and would otherwise pass
  // the short limit on to later tests in this process.
  unsetenv("MORVELA_ENCODER_TEST_TIMEOUT_SECS");
  ASSERT_TRUE(r.ok()) << r.out;
  EXPECT_EQ(r.answer["encoder"], "h264_qsv");
  // The hung trial is counted as well, because the fake program logs its run before it goes to
  // sleep.
  EXPECT_EQ(tools.runs("ffmpeg").size(), 2u);
}

// ---------------------------------------------------------------- filmstrip

struct Image {
  // The zeros and the empty codec stay when the answer cannot be decoded, so the caller's own
  // comparisons then fail too.
  int width = 0, height = 0;
  std::string codec;
};

// Decodes the Base64 answer and asks ffprobe what picture it is.
Image decode_strip(const json& answer, const fs::path& scratch) {
  Image img;
  if (!answer.is_string()) return img;
  auto bytes = base64_decode(answer.get<std::string>());
  EXPECT_GE(bytes.size(), 4u);
  // EXPECT_GE only records a failure and goes on, and ASSERT cannot be used in a function that
  // returns a value. This return keeps the reads of bytes[0] and bytes[1] within the buffer.
  if (bytes.size() < 4) return img;
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);  // JPEG start of image
  {
    // The stream has a block of its own so that it is flushed and closed before ffprobe opens the
    // file.
    std::ofstream f(scratch, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string out;
  // With -count_frames ffprobe decodes the stream to fill nb_read_frames, so the picture must be
  // decodable and not merely have a good header.
  run({"ffprobe", "-v", "error", "-count_frames", "-show_entries", "stream=codec_name,width,height,nb_read_frames",
       "-of", "csv=p=0", scratch.string()},
      &out);
  // "mjpeg,1280,36,1"
  char codec[32] = {0};
  int frames = 0;
  // %31 leaves room for the closing zero in codec[32]. All four fields must match: if the frame
  // count were N/A, sscanf would return 3 and the codec would stay empty, although width and
  // height were already stored.
  if (std::sscanf(out.c_str(), "%31[^,],%d,%d,%d", codec, &img.width, &img.height, &frames) == 4) {
    img.codec = codec;
    EXPECT_EQ(frames, 1);
  }
  return img;
}

TEST_F(Tools, FilmstripOfATenSecondClip) {
  // Twenty tiles of 64x36 in one row give the 1280x36 expected below.
  auto r = invoke("get_video_filmstrip", {{"path", media::video_h264_aac(10.0).string()}, {"count", 20}});
  ASSERT_TRUE(r.ok()) << r.out;
  Image img = decode_strip(r.answer, root() / "strip.jpg");
  EXPECT_EQ(img.codec, "mjpeg");
  EXPECT_EQ(img.width, 1280);
  EXPECT_EQ(img.height, 36);
  EXPECT_TRUE(files_with_prefix(temp_dir(), "morvela_strip_").empty());
}

TEST_F(Tools, FilmstripTileCountIsClamped) {
  // At 64 pixels a tile the widths show the count held between 4 and 120: 1 becomes 4 and gives
  // 256, 7 is kept and gives 448, 1000 becomes 120 and gives 7680.
  const std::pair<uint32_t, int> cases[] = {{0, 256}, {1, 256}, {4, 256}, {7, 448}, {120, 7680}, {1000, 7680}};
  for (auto [count, width] : cases) {
    SCOPED_TRACE(count);
    auto r = invoke("get_video_filmstrip", {{"path", media::video_h264_aac(2.0).string()}, {"count", count}});
    ASSERT_TRUE(r.ok()) << r.out;
    Image img = decode_strip(r.answer, root() / "strip.jpg");
    EXPECT_EQ(img.width, width);
    EXPECT_EQ(img.height, 36);
  }
  EXPECT_TRUE(files_with_prefix(temp_dir(), "morvela_strip_").empty());
}

TEST_F(Tools, FilmstripOfSoundOnlyFails) {
  // A WAV has a duration, so it gets past the probe and fails only in ffmpeg. The wording after
  // the prefix is ffmpeg's own, so the test asks only that there is some.
  auto r = invoke("get_video_filmstrip", {{"path", media::sine_wav(2.0).string()}, {"count", 20}});
  ASSERT_FALSE(r.ok());
  const std::string prefix = "Filmstrip generation failed: ";
  EXPECT_EQ(r.error_message().rfind(prefix, 0), 0u) << r.error_message();
  EXPECT_GT(r.error_message().size(), prefix.size());
  EXPECT_TRUE(files_with_prefix(temp_dir(), "morvela_strip_").empty());

  // These two stop at the probe, before any strip is attempted, and a missing file gives the same
  // message as one that is not media.
  r = invoke("get_video_filmstrip", {{"path", media::not_media().string()}, {"count", 20}});
  EXPECT_EQ(r.error_message(), "Could not read video duration");
  r = invoke("get_video_filmstrip", {{"path", (root() / "missing.mp4").string()}, {"count", 20}});
  EXPECT_EQ(r.error_message(), "Could not read video duration");
}

// A recording written to a pipe, whose length ffprobe tells as N/A, gets a
// strip over the length the probe reads from its packets: red for its first
// 2.5 s, blue after.
TEST_F(Tools, FilmstripOfARecordingThatTellsNoLength) {
  // Six tiles over 6 s is one a second. Those for 0, 1 and 2 s lie before the change at 2.5 s and
  // those for 3, 4 and 5 s after it, so a wrongly read length would move the change to another
  // tile.
  auto r = invoke("get_video_filmstrip", {{"path", media::piped_recording("webm_halves").string()}, {"count", 6}});
  ASSERT_TRUE(r.ok()) << r.out;
  auto bytes = base64_decode(r.answer.get<std::string>());
  const fs::path jpeg = root() / "strip.jpg";
  // The unnamed stream is destroyed at the end of this statement, which closes the file before
  // ffmpeg reads it.
  std::ofstream(jpeg, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::string rgb;
  ASSERT_EQ(run({"ffmpeg", "-v", "error", "-i", jpeg.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}, &rgb), 0);
  // 384 x 36 pixels of three bytes make 41472. The check must stop the test, as the loop below
  // indexes into rgb without looking at its size.
  ASSERT_EQ(rgb.size(), size_t(6 * 64) * 36 * 3);
  std::string tiles;
  for (size_t i = 0; i < 6; ++i) {
    // Row 18 starts at pixel 18 * 384 = 6912. For tile 1 the centre is 6912 + 64 + 32 = 7008, and
    // its red byte is at 21024.
    size_t at = (18 * 6 * 64 + i * 64 + 32) * 3;  // each tile's centre
    // char may be signed, so without the cast a strong colour such as 254 could read as -2. Green,
    // at at + 1, is not looked at.
    int red = uint8_t(rgb[at]), blue = uint8_t(rgb[at + 2]);
    // The wide limits leave room for JPEG's colour loss. A tile that is neither colour becomes '?'
    // and so shows its place in the failure message.
    tiles += red > 150 && blue < 100 ? 'r' : blue > 150 && red < 100 ? 'b' : '?';
  }
  EXPECT_EQ(tiles, "rrrbbb");
}

TEST_F(Tools, FilmstripWithFakeTools) {
  // The loop walks the arguments and leaves the final one in $last, which is the output path. The
  // scripts that use it depend on the command putting that path at the end.
  const std::string write_last = "for a; do last=$a; done; ";
  struct Case {
    const char* what;
    std::string ffprobe, ffmpeg;  // "" = cannot be started
    std::string error;
    // Zero both when the probe stops the command early and when ffmpeg cannot start, since only a
    // started script logs a run.
    size_t ffmpeg_runs;
  };
  // The cases follow the command's steps: start ffprobe, read a length, refuse one that is not
  // above zero, start ffmpeg, read the image. ffmpeg's error text is passed on with its newline.
  // An exit status of 0 is not enough without an image, and mkdir puts a directory in the image's
  // place so that the file exists but reading it fails.
  const Case cases[] = {
      {"ffprobe cannot start", "", "exit 0", "Failed to run ffprobe: Permission denied (os error 13)", 0},
      {"no duration", "echo N/A", "exit 0", "Could not read video duration", 0},
      {"empty output, failed probe", "exit 1", "exit 0", "Could not read video duration", 0},
      {"zero duration", "echo 0.000000", "exit 0", "Video has no duration", 0},
      {"negative duration", "echo ' -1 '", "exit 0", "Video has no duration", 0},
      {"ffmpeg cannot start", "echo 10", "", "Failed to run ffmpeg: Permission denied (os error 13)", 0},
      {"ffmpeg fails after writing", "echo 10", write_last + "echo partial > \"$last\"; printf 'boom\\n' >&2; exit 1",
       "Filmstrip generation failed: boom\n", 1},
      {"ffmpeg succeeds without an image", "echo 10", "echo quiet >&2; exit 0", "Filmstrip generation failed: quiet\n",
       1},
      {"image cannot be read", "echo 10", write_last + "mkdir \"$last\"; exit 0",
       "Failed to read filmstrip: Is a directory (os error 21)", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FakeTools tools(dir.path());
    if (c.ffprobe.empty()) tools.not_executable("ffprobe");
    else tools.script("ffprobe", c.ffprobe);
    if (c.ffmpeg.empty()) tools.not_executable("ffmpeg");
    else tools.script("ffmpeg", c.ffmpeg);
    auto r = tools.invoke("get_video_filmstrip", {{"path", "clip.mp4"}, {"count", 20}});
    EXPECT_EQ(r.error_message(), c.error);
    EXPECT_EQ(tools.runs("ffmpeg").size(), c.ffmpeg_runs);
    // The partial image and even the directory made in the image's place must be gone, so cleaning
    // up is needed on the failing paths too.
    EXPECT_TRUE(files_with_prefix(temp_dir(), "morvela_strip_").empty()) << "left in " << temp_dir();
  }

  // The exact command lines, with the sampling rate written to six places.
  FakeTools tools(root() / "bin");
  // Ten seconds for 20 tiles gives the fps=2.000000 in the command line below.
  tools.script("ffprobe", "echo 10.0");
  tools.script("ffmpeg", write_last + "printf 'jpeg' > \"$last\"");
  auto r = tools.invoke("get_video_filmstrip", {{"path", "clip.mp4"}, {"count", 20}});
  ASSERT_TRUE(r.ok()) << r.out;
  // This is Base64 for the four bytes "jpeg". The command hands on what ffmpeg wrote without
  // checking that it is a picture.
  EXPECT_EQ(r.answer, "anBlZw==");
  // The command was given a relative path, yet both programs must receive it made absolute against
  // the current directory.
  const std::string input = (fs::current_path() / "clip.mp4").string();
  ASSERT_EQ(tools.runs("ffprobe").size(), 1u);
  EXPECT_EQ(tools.runs("ffprobe")[0],
            "-v error -show_entries format=duration -of default=noprint_wrappers=1:nokey=1 " + input);
  auto runs = tools.runs("ffmpeg");
  ASSERT_EQ(runs.size(), 1u);
  const std::string head = "-hide_banner -loglevel error -i " + input +
                           " -vf fps=2.000000,scale=64:36:force_original_aspect_ratio=increase,crop=64:36,tile=20x1"
                           " -frames:v 1 -q:v 4 -y " +
                           temp_dir().string() + "/morvela_strip_";
  // Searching backwards from position 0 can match only at the very start, so this is a test for a
  // prefix. The random part of the file name comes after it.
  EXPECT_EQ(runs[0].rfind(head, 0), 0u) << runs[0];
  EXPECT_EQ(runs[0].size(), head.size() + 36 + 4) << runs[0];  // a UUID and ".jpg"
  EXPECT_TRUE(files_with_prefix(temp_dir(), "morvela_strip_").empty());
}

// ---------------------------------------------------------------- waveform

std::vector<float> floats(const json& a) {
  // JSON numbers are held as doubles. Narrowing them to float lets the tests compare them with
  // float values such as 1.0f exactly.
  std::vector<float> v;
  for (const auto& x : a) v.push_back(x.get<float>());
  return v;
}

TEST_F(Tools, WaveformOfAHalfScaleSine) {
  // ffmpeg is asked for 8000 samples a second, so 4 s make 32000 and each of the 100 buckets
  // covers 320. Each bucket's peak should therefore lie just under the sine's 0.5.
  auto raw = invoke("get_audio_waveform",
                    {{"path", media::sine_wav(4.0, 0.5, 8000).string()}, {"buckets", 100}, {"raw", true}});
  ASSERT_TRUE(raw.ok()) << raw.out;
  auto peaks = floats(raw.answer);
  ASSERT_EQ(peaks.size(), 100u);
  for (float p : peaks) {
    EXPECT_LE(p, 0.5f);
    EXPECT_GT(p, 0.45f);
  }
  auto scaled = invoke("get_audio_waveform", {{"path", media::sine_wav(4.0, 0.5, 8000).string()}, {"buckets", 100}});
  auto s = floats(scaled.answer);
  ASSERT_EQ(s.size(), 100u);
  // Exact equality is right here, because the loudest bucket is divided by itself.
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 1.0f);
  for (size_t k = 0; k < s.size(); ++k)
    EXPECT_NEAR(s[k], peaks[k] / *std::max_element(peaks.begin(), peaks.end()), 1e-6);
}

TEST_F(Tools, WaveformBucketsAndEmptyCases) {
  const std::string sine = media::sine_wav(2.0, 0.5).string();
  struct Case {
    const char* what;
    std::string path;
    uint32_t buckets;
    size_t size;
    bool zeros;
  };
  // 10 buckets are raised to 32 and 10000 cut to 4000, which the 16000 samples of a 2 s file can
  // still fill. A source without readable sound gives an empty array and no error, while silence
  // gives all its buckets as zeros.
  const Case cases[] = {
      {"10 buckets", sine, 10, 32, false},
      {"10000 buckets", sine, 10000, 4000, false},
      {"video with sound", media::video_h264_aac(2.0).string(), 50, 50, false},
      {"video without sound", media::video_no_audio().string(), 50, 0, false},
      {"not media", media::not_media().string(), 50, 0, false},
      {"missing", (root() / "missing.wav").string(), 50, 0, false},
      {"silence", media::sine_wav(1.0, 0.0).string(), 64, 64, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = invoke("get_audio_waveform", {{"path", c.path}, {"buckets", c.buckets}});
    ASSERT_TRUE(r.ok()) << r.out;
    ASSERT_TRUE(r.answer.is_array());
    // The size has to be checked apart from the values, since the loop below passes without a
    // single check on an empty array.
    EXPECT_EQ(r.answer.size(), c.size);
    for (const auto& v : r.answer) {
      if (c.zeros) {
        EXPECT_EQ(v, 0.0);
      }
      EXPECT_GE(v.get<double>(), 0.0);
      EXPECT_LE(v.get<double>(), 1.0);
    }
  }
}

// The waveform of a piped recording covers the length its probe reads: quiet
// for the first 2.5 s of 6, loud after.
TEST_F(Tools, WaveformOfARecordingThatTellsNoLength) {
  auto r = invoke("get_audio_waveform", {{"path", media::piped_recording("webm_halves").string()}, {"buckets", 60}});
  ASSERT_TRUE(r.ok()) << r.out;
  auto peaks = floats(r.answer);
  ASSERT_EQ(peaks.size(), 60u);
  // Each bucket covers 0.1 s, so the change at 2.5 s falls at bucket 25. Buckets 24 to 26 are left
  // unchecked, as the sound may be blurred there.
  for (size_t k = 0; k < 60; ++k) {
    SCOPED_TRACE(k);
    if (k < 24) {
      EXPECT_LT(peaks[k], 0.05f);
    }
    if (k > 26) {
      EXPECT_GT(peaks[k], 0.5f);
    }
  }
}

TEST_F(Tools, WaveformWithFakeTools) {
  FakeTools tools(root() / "bin");
  // A program that cannot start is an error, whereas one that runs and fails, as in the next step,
  // answers with an empty waveform.
  tools.not_executable("ffmpeg");
  EXPECT_EQ(tools.invoke("get_audio_waveform", {{"path", "a.wav"}, {"buckets", 32}}).error_message(),
            "Failed to run ffmpeg: Permission denied (os error 13)");
  // Samples written before a failure still count as no sound.
  tools.script("ffmpeg", "printf 'abcdefgh'; exit 1");
  auto r = tools.invoke("get_audio_waveform", {{"path", "a.wav"}, {"buckets", 32}});
  EXPECT_EQ(r.out, "[]\n");
  tools.script("ffmpeg", "printf 'abc'");  // one sample and a stray byte
  // The sample "ab" is 0x6261, far from quiet, so the empty answer comes from there being too few
  // samples and not from their level.
  EXPECT_EQ(tools.invoke("get_audio_waveform", {{"path", "a.wav"}, {"buckets", 32}}).out, "[]\n");
  // Two samples, 0x4000 and -0x8000, raw: bucket 0 is 0.5, bucket 1 is 1.
  tools.script("ffmpeg", "printf '\\000\\100\\000\\200'");
  r = tools.invoke("get_audio_waveform", {{"path", "a.wav"}, {"buckets", 32}, {"raw", true}});
  ASSERT_TRUE(r.ok()) << r.out;
  EXPECT_EQ(r.out.substr(0, 14), "[0.5,1.0,0.0,0");
  // The log gathers the runs of all the scripts above, so only the last entry belongs to the raw
  // call. Its s16le output is why two bytes make one sample.
  auto runs = tools.runs("ffmpeg");
  EXPECT_EQ(runs.back(), "-hide_banner -loglevel error -i " + (fs::current_path() / "a.wav").string() +
                             " -vn -ac 1 -ar 8000 -f s16le -");
}

// The bucket arithmetic on sample buffers of known shape.
std::vector<uint8_t> pcm(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b;
  for (int16_t v : s) {
    // Low byte first, as in ffmpeg's s16le: -2 becomes 0xFE, 0xFF.
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF));
  }
  return b;
}

TEST(WaveformPeaks, BucketArithmetic) {
  // Ten samples, 32 buckets: step 1, the samples' magnitudes then zeros.
  std::vector<int16_t> ten = {100, -200, 300, -400, 500, -600, 700, -800, 900, -32768};
  auto b = pcm(ten);
  auto v = waveform_peaks(b.data(), b.size(), 32, true);
  ASSERT_EQ(v.size(), 32u);
  // The magnitude is taken as an int because 32768 does not fit in int16_t. So -32768 gives
  // exactly 1.0, the top of the range.
  for (size_t k = 0; k < 10; ++k) EXPECT_EQ(v[k], std::abs(int(ten[k])) / 32768.0f) << k;
  EXPECT_EQ(v[9], 1.0f);
  for (size_t k = 10; k < 32; ++k) EXPECT_EQ(v[k], 0.0f);

  // One second at 8 kHz with 4000 buckets: each bucket covers two samples.
  std::vector<int16_t> sec(8000, 0);
  // Even samples are 0 and odd ones their own index, so bucket k, over samples 2k and 2k + 1, must
  // peak at 2k + 1. Bounds off by one sample would give another value.
  for (size_t i = 0; i < sec.size(); ++i) sec[i] = static_cast<int16_t>(i % 2 ? i : 0);
  b = pcm(sec);
  v = waveform_peaks(b.data(), b.size(), 4000, true);
  // ASSERT stops at the first wrong bucket instead of reporting up to 4000 of them.
  for (size_t k = 0; k < 4000; ++k) ASSERT_EQ(v[k], float(2 * k + 1) / 32768.0f) << k;

  // Uneven steps: 10 samples in 4 buckets, bounds 0,2,5,7,10.
  std::vector<int16_t> ramp = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // The bounds are k * 10 / 4 rounded down, and each peak is the last sample before the next
  // bound: 2, 5, 7 and 10. Four buckets are accepted here, so the minimum of 32 is applied outside
  // waveform_peaks.
  b = pcm(ramp);
  b.push_back(0x7F);  // a trailing odd byte is ignored
  v = waveform_peaks(b.data(), b.size(), 4, true);
  EXPECT_EQ(v, (std::vector<float>{2 / 32768.0f, 5 / 32768.0f, 7 / 32768.0f, 10 / 32768.0f}));

  // Scaled: the loudest bucket becomes 1; very quiet sound stays as it is.
  v = waveform_peaks(b.data(), b.size(), 4, false);
  // Each raw peak is divided by the largest, 10/32768, which leaves 2/10, 5/10, 7/10 and 1.
  EXPECT_EQ(v, (std::vector<float>{0.2f, 0.5f, 0.7f, 1.0f}));
  std::vector<int16_t> quiet = {3, -3, 2, 1};  // 3/32768 < 0.0001
  b = pcm(quiet);
  v = waveform_peaks(b.data(), b.size(), 32, false);
  // 3/32768 is about 0.00009, so the peak is not scaled, and near silence is not drawn as loud
  // sound.
  EXPECT_EQ(v[0], 3 / 32768.0f);
  std::vector<int16_t> audible = {4, -2};  // 4/32768 > 0.0001
  b = pcm(audible);
  v = waveform_peaks(b.data(), b.size(), 32, false);
  // 4/32768 is about 0.00012, just over the limit, so scaling sets in: 4/4 is 1 and 2/4 is 0.5.
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 0.5f);
}

// ---------------------------------------------------------------- command surface

// Argument decoding on these commands: each case runs the real command, with
// fake tools that record whether anything was started.
TEST_F(Tools, DispatcherEdgeCases) {
  FakeTools tools(root() / "bin");
  tools.script("ffmpeg", "printf '\\000\\040\\000\\100'");  // samples 0x2000 and 0x4000
  // The stream has no size, frame rate or duration, so the get_video_info case below shows what is
  // filled in for them: 1080x1920, 30 fps and 0.0.
  tools.script("ffprobe", "echo '{\"streams\":[{\"codec_type\":\"audio\",\"codec_name\":\"aac\"}]}'");
  struct Case {
    const char* what;
    const char* cmd;
    json args;
    std::string answer;  // the printed answer line, or the error message when `fails`
    bool fails;
    bool starts_tool;
  };
  std::string zeros;
  // Two samples fill two of the 32 buckets and the other 30 are padded with zeros.
  for (int k = 0; k < 30; ++k) zeros += ",0.0";
  const std::string scaled = "[0.5,1.0" + zeros + "]";
  const std::string rawline = "[0.25,0.5" + zeros + "]";
  // An absent or null raw means false, but text is refused. 4294967296 is one more than a u32 can
  // hold. With both path and count wrong, path is the one reported. A "count" of the wrong type
  // does no harm to get_video_info, which takes no such argument, and command names must match in
  // case.
  const Case cases[] = {
      {"raw absent", "get_audio_waveform", {{"path", "a"}, {"buckets", 32}}, scaled, false, true},
      {"raw null", "get_audio_waveform", {{"path", "a"}, {"buckets", 32}, {"raw", nullptr}}, scaled, false, true},
      {"raw false", "get_audio_waveform", {{"path", "a"}, {"buckets", 32}, {"raw", false}}, scaled, false, true},
      {"raw true", "get_audio_waveform", {{"path", "a"}, {"buckets", 32}, {"raw", true}}, rawline, false, true},
      {"raw as text",
       "get_audio_waveform",
       {{"path", "a"}, {"buckets", 32}, {"raw", "yes"}},
       "invalid args `raw` for command `get_audio_waveform`: invalid type: string \"yes\", expected a boolean",
       true,
       false},
      {"buckets missing",
       "get_audio_waveform",
       {{"path", "a"}},
       "invalid args `buckets` for command `get_audio_waveform`: command get_audio_waveform missing required key "
       "buckets",
       true,
       false},
      {"count 12.5",
       "get_video_filmstrip",
       {{"path", "a"}, {"count", 12.5}},
       "invalid args `count` for command `get_video_filmstrip`: invalid type: floating point `12.5`, expected u32",
       true,
       false},
      {"count -1",
       "get_video_filmstrip",
       {{"path", "a"}, {"count", -1}},
       "invalid args `count` for command `get_video_filmstrip`: invalid value: integer `-1`, expected u32",
       true,
       false},
      {"count too large",
       "get_video_filmstrip",
       {{"path", "a"}, {"count", 4294967296}},
       "invalid args `count` for command `get_video_filmstrip`: invalid value: integer `4294967296`, expected u32",
       true,
       false},
      {"path checked first",
       "get_video_filmstrip",
       {{"count", -1}},
       "invalid args `path` for command `get_video_filmstrip`: command get_video_filmstrip missing required key path",
       true,
       false},
      {"extra keys ignored",
       "get_video_info",
       {{"path", "a.m4a"}, {"uiOnly", {{"x", 1}}}, {"count", "many"}},
       "{\"path\":\"a.m4a\",\"filename\":\"a.m4a\",\"width\":1080,\"height\":1920,\"duration\":0.0,"
       "\"file_size_mb\":0.0,\"fps\":30.0,\"codec\":\"aac\",\"audio_only\":true,\"has_audio\":true}",
       false,
       true},
      {"path null",
       "get_video_info",
       {{"path", nullptr}},
       "invalid args `path` for command `get_video_info`: invalid type: null, expected a string",
       true,
       false},
      {"path null, waveform",
       "get_audio_waveform",
       {{"path", nullptr}, {"buckets", 32}},
       "invalid args `path` for command `get_audio_waveform`: invalid type: null, expected a string",
       true,
       false},
      {"detect_gpu ignores arguments",
       "detect_gpu",
       {{"anything", 1}},
       "{\"available\":true,\"encoder\":\"h264_nvenc\",\"name\":\"NVIDIA NVENC\"}",
       false,
       true},
      {"capitals", "Get_Video_Info", {{"path", "a"}}, "Command Get_Video_Info not found", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One set of fake tools serves all the cases, so the logs must go before each call or an
    // earlier run would count as this one's. Removing a log that does not exist is no error.
    fs::remove(tools.dir / "ffmpeg.log");
    fs::remove(tools.dir / "ffprobe.log");
    auto r = tools.invoke(c.cmd, c.args);
    EXPECT_EQ(!r.ok(), c.fails) << r.out;
    if (c.fails) EXPECT_EQ(r.error_message(), c.answer);
    else EXPECT_EQ(r.out, c.answer + "\n");
    // Either program counts. For the refused calls this shows that arguments are checked before
    // anything is started.
    EXPECT_EQ(!tools.runs("ffmpeg").empty() || !tools.runs("ffprobe").empty(), c.starts_tool);
  }
}

}  // namespace
