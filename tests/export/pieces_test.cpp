// Partial names, the encoder's failures, batch parsing, progress lines and the frame writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "common/text.h"
#include "export/batch.h"
#include "export/channel.h"
#include "export/partial.h"
#include "export/progress.h"
#include "export/tools.h"
#include "export/writer.h"
#include "media/ffmpeg_log.h"
#include "support/deflate.h"
#include "support/support.h"

using namespace morvela;
using namespace morvela::exporting;
namespace fs = std::filesystem;
using morvela::test::deflate_raw;

TEST(ExportPartial, PartNames) {
  struct Case {
    const char* out;
    OutputFormat f;
    const char* part;
  } cases[] = {
      {"/x/clip.mp4", OutputFormat::Mp4, "/x/clip.part.mp4"},
      {"/x/clip.MOV", OutputFormat::Prores, "/x/clip.part.MOV"},
      {"/x/clip", OutputFormat::Prores, "/x/clip.part.mov"},
      {"/x/clip", OutputFormat::Webm, "/x/clip.part.webm"},
      {"/x/my.talk.final.mp4", OutputFormat::Mp4, "/x/my.talk.final.part.mp4"},
      {"/x/.hidden", OutputFormat::Mp4, "/x/.hidden.part.mp4"},
      {"/x/name.", OutputFormat::Mp4, "/x/name.part."},
      {"clip.mp4", OutputFormat::Mp4, "clip.part.mp4"},
      {"/x/clip.mp4/", OutputFormat::Mp4, "/x/clip.part.mp4"},
      {"/", OutputFormat::Mp4, "/export.part.mp4"},
      {"/x/frames", OutputFormat::Png, "/x/frames.part"},
      {"/x/frames.png", OutputFormat::Png, "/x/frames.png.part"},
      {"/x/\xff\xfe.mp4", OutputFormat::Mp4, "/x/export.part.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(part_of(c.out, c.f).native(), c.part) << c.out;
  EXPECT_EQ(graph_file_of("/x/clip.part.mp4").native(), "/x/clip.part.ffgraph");
  EXPECT_EQ(graph_file_of("/x/frames.part").native(), "/x/frames.ffgraph");
}

// What ffmpeg wrote before it failed: its banner, the stream listing, a
// statistics line redrawn with carriage returns, the errors, its closing
// summaries.
const char* kFullDiskLog =
    "ffmpeg version 5.1.8-0+deb12u1 Copyright (c) 2000-2025 the FFmpeg developers\n"
    "  built with gcc 12 (Debian 12.2.0-14+deb12u1)\n"
    "  libavutil      57. 28.100 / 57. 28.100\n"
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip.mp4':\n"
    "  Duration: 00:00:12.00, start: 0.000000, bitrate: 886 kb/s\n"
    "Stream mapping:\n"
    "  Stream #0:0 -> #0:0 (h264 (native) -> h264 (libx264))\n"
    "Press [q] to stop, [?] for help\n"
    "[libx264 @ 0x5610f595b780] using cpu capabilities: MMX2 SSE2Fast SSSE3 SSE4.2 AVX FMA3 BMI2 AVX2\n"
    "Output #0, mp4, to 'out.part.mp4':\n"
    "frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.23 bitrate=   1.7kbits/s speed=13.1x    \r"
    "av_interleaved_write_frame(): No space left on device\n"
    "    Last message repeated 10 times\n"
    "Error writing trailer of out.part.mp4: No space left on device\n"
    "frame=   84 fps=0.0 q=-1.0 Lsize=       0kB time=00:00:03.04 bitrate=   0.1kbits/s speed=34.9x    \n"
    "video:259kB audio:26kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: unknown\n"
    "Error closing file out.part.mp4: No space left on device\n"
    "[libx264 @ 0x55b401d60380] frame I:1     Avg QP:20.00  size:  8047\n"
    "[aac @ 0x55b401d76540] Qavg: 106.132\n"
    "Conversion failed!\n";

TEST(ExportProgress, EncoderFailureSaysWhy) {
  ProcessOutput exited;
  exited.exited = true;
  exited.status = 1;
  ProcessOutput succeeded;
  succeeded.exited = true;
  succeeded.status = 0;
  ProcessOutput killed;
  killed.signal = 9;
  struct Case {
    const ProcessOutput& exit;
    std::string log;
    std::string message;
  } cases[] = {
      {exited, kFullDiskLog, "FFmpeg failed: Error closing file out.part.mp4: No space left on device"},
      // ffmpeg exits with 0 when only its trailer could not be written.
      {succeeded, "Error writing trailer of o.mp4: File too large\nError closing file o.mp4: File too large\n",
       "FFmpeg failed: Error closing file o.mp4: File too large"},
      // A cause named by a component, the address dropped.
      {exited,
       "[libx264 @ 0x55d0c4e2a0c0] width not divisible by 2 (321x240)\nError initializing output stream 0:0 -- "
       "Error while opening encoder for output stream #0:0\nConversion failed!\n",
       "FFmpeg failed: Error initializing output stream 0:0 -- Error while opening encoder for output stream #0:0"},
      {exited, "[mp4 @ 0x5a] muxer gave up\n", "FFmpeg failed: mp4: muxer gave up"},
      {exited, "", "FFmpeg failed: it gave no reason (exit status 1)"},
      {exited, "ffmpeg version 5.1\n  built with gcc\nConversion failed!\n",
       "FFmpeg failed: it gave no reason (exit status 1)"},
      // A signal is the reason, whatever the log says last.
      {killed, kFullDiskLog, "FFmpeg failed: Killed (signal 9)"},
  };
  for (const auto& c : cases) EXPECT_EQ(encoder_failure(c.exit, c.log), c.message) << c.log;

  EXPECT_TRUE(ffmpeg_output_failed(kFullDiskLog));
  EXPECT_TRUE(ffmpeg_output_failed("Error closing file o.mp4: File too large\n"));
  EXPECT_FALSE(ffmpeg_output_failed(
      "[h264 @ 0x5] Error splitting the input into NAL units.\nError while decoding stream #0:0\n"));
}

TEST(ExportProgress, ShortPicture) {
  ExpectedLength whole{12.0, 12.0, 30, {}, true};
  // Cuts keep [0, 2] and [5, 12]: 9 s of output over the 12 s source.
  ExpectedLength cut{9.0, 12.0, 30, {{0, 2}, {5, 12}}, true};
  ExpectedLength slow{12.0, 12.0, 2, {}, true};
  // A picture of 2 s the source streams, and one generated for a caption layer.
  ExpectedLength two{2.0, 2.0, 25, {}, true};
  ExpectedLength layer{2.0, 2.0, 25, {}, false};
  const char* damaged = "The video could only be read up to 0:02.4 of 0:12.0. The file may be damaged.";
  struct Case {
    const ExpectedLength& expected;
    double written;
    std::optional<double> captions_end;
    std::optional<std::string> message;
  } cases[] = {
      {whole, 12.004717, std::nullopt, std::nullopt},  // a hair longer
      {whole, 11.966667, std::nullopt, std::nullopt},  // a frame short
      {whole, 11.75, std::nullopt, std::nullopt},      // a quarter second short
      {whole, 11.7, std::nullopt, "The video could only be read up to 0:11.7 of 0:12.0. The file may be damaged."},
      {whole, 2.466667, std::nullopt, damaged},
      {whole, 0, std::nullopt, "The video could only be read up to 0:00.0 of 0:12.0. The file may be damaged."},
      {slow, 10.6, std::nullopt, std::nullopt},  // three frames at 2 fps are 1.5 s
      {slow, 10.4, std::nullopt, "The video could only be read up to 0:10.4 of 0:12.0. The file may be damaged."},
      // Where the source stopped, on its own timeline: 3.0 s of output is 6.0 s in.
      {cut, 3.0, std::nullopt, "The video could only be read up to 0:06.0 of 0:12.0. The file may be damaged."},
      {cut, 8.99, std::nullopt, std::nullopt},
      // The picture stopped where the captions did: they are the reason.
      {two, 1.24, 1.2, "The captions ended at 0:01.2 of 0:02.0. Try the export again."},
      {two, 0.04, 0.0, "The captions ended at 0:00.0 of 0:02.0. Try the export again."},
      {two, 1.96, 1.96, std::nullopt},  // a frame short is whole
      // Captions that ran on past where the picture stopped: the source did.
      {whole, 2.466667, 12.0, damaged},
      {whole, 2.466667, 5.0, damaged},
      // A generated picture stops early only with its captions.
      {layer, 1.0, std::nullopt, "The captions ended at 0:01.0 of 0:02.0. Try the export again."},
      {layer, 2.0, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(short_picture(c.expected, c.written, c.captions_end), c.message)
        << c.written << " " << c.captions_end.value_or(-1);

  EXPECT_EQ(clock_text(3725.46, false), "1:02:05.5");
  EXPECT_EQ(clock_text(59.99, false), "1:00.0");
  EXPECT_EQ(clock_text(59.99, true), "0:59.9");
  EXPECT_EQ(clock_text(-1, true), "0:00.0");
}

TEST(ExportPartial, DiscardAndLeftoverFrames) {
  test::TempDir dir;
  fs::path frames = dir.path() / "f.part";
  fs::create_directories(frames);
  std::ofstream(frames / "000001.png") << "x";
  std::ofstream(frames / "000002.png") << "x";
  EXPECT_TRUE(holds_only_frames(frames));
  std::ofstream(frames / "notes.txt") << "mine";
  EXPECT_FALSE(holds_only_frames(frames));
  fs::path file = dir.path() / "f.part.mp4";
  std::ofstream(file) << "x";
  EXPECT_FALSE(holds_only_frames(file));
  fs::path target = dir.path() / "target.mp4";
  std::ofstream(target) << "keep";
  fs::path link = dir.path() / "link.part.mp4";
  fs::create_symlink(target, link);
  discard(link);
  discard(frames);
  discard(file);
  discard(dir.path() / "missing");
  EXPECT_FALSE(fs::exists(frames));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(target));
}

TEST(ExportBatch, Parse) {
  // Three blank frames, one 4×2 patch at (100, 900), five repeats: 59 bytes.
  std::vector<uint8_t> b = {0, 3, 0, 0, 0, 2, 100, 0, 0, 0, 0x84, 3, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0};
  for (int i = 0; i < 32; ++i) b.push_back(static_cast<uint8_t>(i));
  for (uint8_t c : {1, 5, 0, 0, 0}) b.push_back(c);
  ASSERT_EQ(b.size(), 59u);
  auto r = parse_batch(b);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].kind, Msg::Kind::Blank);
  EXPECT_EQ((*r)[0].count, 3u);
  EXPECT_EQ((*r)[1].kind, Msg::Kind::Patch);
  EXPECT_EQ((*r)[1].x, 100u);
  EXPECT_EQ((*r)[1].y, 900u);
  EXPECT_EQ((*r)[1].w, 4u);
  EXPECT_EQ((*r)[1].h, 2u);
  EXPECT_EQ((*r)[1].pixels.size(), 32u);
  EXPECT_EQ((*r)[1].pixels[31], 31);
  EXPECT_EQ((*r)[2].kind, Msg::Kind::Repeat);
  EXPECT_EQ((*r)[2].count, 5u);
  EXPECT_TRUE(parse_batch(std::vector<uint8_t>{}).ok());

  std::vector<uint8_t> zero_patch = {2, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0};
  ASSERT_TRUE(parse_batch(zero_patch).ok());

  struct Bad {
    std::vector<uint8_t> bytes;
    std::string message;
  } bad[] = {
      {{0, 1, 0}, "a caption batch was cut short"},
      {{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "a caption batch was cut short"},
      {{2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 9, 9, 9}, "a caption frame was cut short"},
      {{2, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "a caption frame was cut short"},
      {{9}, "unknown caption record 9"},
      {{0, 1, 0, 0, 0, 7, 0, 0, 0, 0}, "unknown caption record 7"},
  };
  for (const auto& c : bad) {
    auto e = parse_batch(c.bytes);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error(), c.message);
  }
}

TEST(ExportBatch, InflateRaw) {
  std::vector<uint8_t> big(300000, 0);
  big[1234] = 7;
  auto packed = deflate_raw(big);
  auto r = inflate_raw(packed.data(), packed.size());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, big);
  auto cut = inflate_raw(packed.data(), packed.size() / 2);
  EXPECT_FALSE(cut.ok());
  std::vector<uint8_t> junk = {0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(inflate_raw(junk.data(), junk.size()).ok());

  // The intake's entry: inflated only when the body says so, parse errors unchanged.
  std::vector<uint8_t> runs = {0, 3, 0, 0, 0, 1, 5, 0, 0, 0};
  auto packed_runs = deflate_raw(runs);
  auto read = read_batch(packed_runs.data(), packed_runs.size(), true);
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read->size(), 1u);  // a blank run and the repeats after it: eight blank frames
  EXPECT_EQ((*read)[0].count, 8u);
  EXPECT_EQ(read_batch(runs.data(), runs.size(), false)->size(), 1u);
  EXPECT_EQ(read_batch(junk.data(), junk.size(), true).error().rfind("a caption batch could not be read: ", 0), 0u);
  std::vector<uint8_t> short_runs = {0, 1, 0};
  auto packed_cut = deflate_raw(short_runs);
  EXPECT_EQ(read_batch(packed_cut.data(), packed_cut.size(), true).error(), "a caption batch was cut short");
}

// A body is read against the job's band as it inflates: a patch outside the
// band, or more records than one batch holds, is refused before it is held;
// runs are merged as they are read.
TEST(ExportBatch, TakenAgainstTheBand) {
  const Band band{10, 20, 4, 3};
  const BatchRules rules = batch_rules(band);
  auto patch = [](uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = {2};
    for (uint32_t v : {x, y, w, h})
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    b.resize(b.size() + size_t(w) * h * 4, 0x55);
    return b;
  };
  auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  auto runs = [](uint8_t kind, uint32_t count, size_t n) {
    std::vector<uint8_t> b;
    for (size_t i = 0; i < n; ++i) b.insert(b.end(), {kind, uint8_t(count), 0, 0, 0});
    return b;
  };
  std::vector<uint8_t> claims_more = patch(10, 20, 3000, 3000);  // 36 MB of pixels for a 4×3 band
  struct Refused {
    const char* what;
    std::vector<uint8_t> body;
    std::string message;
  } refused[] = {
      {"a patch far larger than the band", claims_more, kOutsideBand},
      {"a patch one pixel past the band", patch(11, 20, 4, 3), kOutsideBand},
      {"more than one batch of runs", runs(0, 1, 8u * 1024 * 1024 / 5 + 100), "a caption batch was too large"},
      {"cut short after a good patch",
       [&] {
         auto b = patch(10, 20, 4, 3);
         b.push_back(1);
         return b;
       }(),
       "a caption batch was cut short"},
  };
  for (const auto& c : refused) {
    for (bool deflated : {false, true}) {
      auto body = deflated ? deflate_raw(c.body) : c.body;
      auto r = take_batch(body.data(), body.size(), deflated, rules);
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(r.error(), c.message) << c.what << (deflated ? " (deflated)" : "");
    }
  }

  // One patch of the whole band beyond 8 MiB of records is still one batch.
  auto full = runs(1, 0, 8u * 1024 * 1024 / 5);
  auto edge = patch(10, 20, 4, 3);
  full.insert(full.end(), edge.begin(), edge.end());
  auto packed = deflate_raw(full);
  auto taken = read_batch(packed.data(), packed.size(), true, rules);
  ASSERT_TRUE(taken.ok()) << taken.error();
  ASSERT_EQ(taken->size(), 2u);  // the runs, merged, and the patch
  EXPECT_EQ((*taken)[0].kind, Msg::Kind::Repeat);
  EXPECT_EQ((*taken)[0].count, 0u);

  // Merging keeps the frames: a blank run with the runs after it is one blank
  // run; a repeat run before a blank run stays apart; a patch without area is a
  // blank frame.
  std::vector<uint8_t> mixed = cat({runs(0, 2, 1), runs(1, 3, 1), patch(12, 21, 0, 2), runs(0, 0, 1),
                                    patch(10, 20, 1, 1), runs(1, 2, 2), runs(0, 1, 1)});
  auto m = read_batch(mixed.data(), mixed.size(), false, rules);
  ASSERT_TRUE(m.ok()) << m.error();
  ASSERT_EQ(m->size(), 4u);
  EXPECT_EQ((*m)[0].kind, Msg::Kind::Blank);
  EXPECT_EQ((*m)[0].count, 6u);
  EXPECT_EQ((*m)[1].kind, Msg::Kind::Patch);
  EXPECT_EQ((*m)[2].kind, Msg::Kind::Repeat);
  EXPECT_EQ((*m)[2].count, 4u);
  EXPECT_EQ((*m)[3].kind, Msg::Kind::Blank);
  EXPECT_EQ((*m)[3].count, 1u);
  // Counts that add up past 32 bits are split.
  std::vector<uint8_t> big = cat({{1, 0xff, 0xff, 0xff, 0xff}, {1, 0xff, 0xff, 0xff, 0xff}});
  auto split = read_batch(big.data(), big.size(), false, rules);
  ASSERT_TRUE(split.ok());
  ASSERT_EQ(split->size(), 2u);
  EXPECT_EQ(uint64_t((*split)[0].count) + (*split)[1].count, 2ull * 0xffffffffu);
}

TEST(ExportProgress, Lines) {
  EXPECT_EQ(progress_value("out_time_us=1500000"), 1500000);
  EXPECT_EQ(progress_value("out_time_ms= +42 "), 42);
  EXPECT_EQ(progress_value("out_time_ms=\xC2\xA0"
                           "42\xE3\x80\x80"),
            42);
  EXPECT_EQ(progress_value("out_time_us=-5"), -5);
  EXPECT_EQ(progress_value("out_time_us=9223372036854775807"), INT64_MAX);
  for (const char* l : {"out_time_us=N/A", "out_time_us=", "out_time_us=1.5", "out_time_us=9223372036854775808",
                        " out_time_us=5", "out_time=00:00:01", "out_time_us=1 2", "out_time_us=+-5", "OUT_TIME_US=5",
                        "out_time_us=5\xC2 ", "out_time_us=5\x80\xA0"})
    EXPECT_FALSE(progress_value(l)) << l;

  // 10 s of export: events at 0, 0.6 and 1.2 only.
  double last = -1;
  std::vector<double> sent;
  for (int64_t v : {0, 0, 40000, 60000, 100000, 110000, 120000}) {
    auto s = progress_step(v, 10000000.0, last);
    if (s.send) sent.push_back(s.percent);
  }
  EXPECT_EQ(sent, (std::vector<double>{0, 0.6, 1.2}));
  last = -1;
  EXPECT_EQ(progress_step(20000000, 10000000.0, last).percent, 99);
  EXPECT_FALSE(progress_step(30000000, 10000000.0, last).send);
  last = -1;
  auto neg = progress_step(-5, 1, last);
  EXPECT_TRUE(neg.send);
  EXPECT_EQ(neg.percent, 0);
  EXPECT_EQ(progress_payload(12.5, 1.25, 10, "j-1").dump(),
            R"({"percent":12.5,"current_time":1.25,"total_duration":10.0,"job":"j-1"})");
}

TEST(ExportTools, FfmpegMajor) {
  EXPECT_EQ(parse_ffmpeg_major("ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000"), 5);
  EXPECT_EQ(parse_ffmpeg_major("ffmpeg version n7.1 Copyright"), 7);
  EXPECT_EQ(parse_ffmpeg_major("ffmpeg version N-118000-gabc"), 0);
  EXPECT_EQ(parse_ffmpeg_major("nonsense"), 0);
  EXPECT_EQ(ffmpeg_major(), 5);  // the machine's ffmpeg
}

namespace {

// Runs the writer's drawing on messages and keeps every frame it sends, with
// its index; `frames()` spreads them over the output frames they show on, as
// the encoder's overlay does.
struct WriterRun : FrameOut {
  std::shared_ptr<ErrorSlot> error = std::make_shared<ErrorSlot>();
  std::vector<std::pair<uint64_t, std::string>> sent;
  bool send(const uint8_t* frame, size_t size, uint64_t index) override {
    sent.emplace_back(index, std::string(reinterpret_cast<const char*>(frame), size));
    return true;
  }
  uint64_t covered = 0;
  void run(Band band, std::vector<Msg> msgs, uint64_t limit = 0) {
    auto [tx, rx] = Channel<Msg>::make(24);
    auto canvas = make_canvas(band);
    ASSERT_TRUE(canvas.ok());
    std::thread writer([this, rx = std::move(rx), band, limit, c = std::move(*canvas)]() mutable {
      covered = draw_frames(std::move(rx), *this, band, error, std::move(c), limit);
    });
    for (auto& m : msgs) ASSERT_TRUE(tx.send(std::move(m)));
    { auto done = std::move(tx); }
    writer.join();
  }
  std::vector<uint64_t> indexes() const {
    std::vector<uint64_t> out;
    for (auto& [i, f] : sent) out.push_back(i);
    return out;
  }
  std::string frames() const {
    std::string out;
    for (size_t k = 0; k < sent.size(); ++k) {
      uint64_t until = k + 1 < sent.size() ? sent[k + 1].first : sent[k].first + 1;
      for (uint64_t i = sent[k].first; i < until; ++i) out += sent[k].second;
    }
    return out;
  }
};

std::vector<uint8_t> solid(uint32_t w, uint32_t h, uint8_t v) { return std::vector<uint8_t>(size_t(w) * h * 4, v); }

}  // namespace

TEST(ExportWriter, DrawsClearsAndRepeats) {
  Band band{10, 20, 4, 3};
  size_t frame = 4 * 3 * 4;
  WriterRun w;
  w.run(band, {Msg::repeat(1), Msg::patch(10, 20, 4, 3, solid(4, 3, 0xAA)), Msg::patch(12, 21, 2, 2, solid(2, 2, 0x55)),
               Msg::repeat(3), Msg::blank(2), Msg::blank(0), Msg::repeat(0), Msg::patch(13, 22, 0, 0, {})});
  ASSERT_FALSE(w.error->get());
  // Only frames that change are sent, and the last output frame: repeats,
  // blanks after a blank and an empty patch over a transparent band are not.
  EXPECT_EQ(w.indexes(), (std::vector<uint64_t>{0, 1, 2, 6, 8}));
  std::string bytes = w.frames();
  ASSERT_EQ(bytes.size(), frame * 9);
  auto px = [&](size_t f, uint32_t x, uint32_t y) { return static_cast<uint8_t>(bytes[f * frame + (y * 4 + x) * 4]); };
  EXPECT_EQ(px(0, 0, 0), 0);     // a repeat first shows a transparent frame
  EXPECT_EQ(px(1, 0, 0), 0xAA);  // the full-band patch
  EXPECT_EQ(px(2, 0, 0), 0);     // the first patch is gone outside the second
  EXPECT_EQ(px(2, 2, 1), 0x55);
  EXPECT_EQ(px(5, 3, 2), 0x55);  // three repeats
  EXPECT_EQ(px(6, 2, 1), 0);     // blanks
  EXPECT_EQ(px(8, 2, 1), 0);     // the empty patch clears and shows one frame
}

TEST(ExportWriter, ClearsOfNoFrameShowOnTheNextFrame) {
  Band band{0, 0, 2, 2};
  struct Case {
    const char* name;
    std::vector<Msg> msgs;
    std::vector<uint64_t> sent;
    std::string shown;  // per output frame: P the patch, . transparent
  };
  auto p = [] { return Msg::patch(0, 0, 2, 2, solid(2, 2, 7)); };
  std::vector<Case> cases;
  cases.push_back({"blank of none, then repeats", {}, {0, 1, 2}, "P.."});
  cases.back().msgs.push_back(p());
  cases.back().msgs.push_back(Msg::blank(0));
  cases.back().msgs.push_back(Msg::repeat(2));
  cases.push_back({"blank of none at the end", {}, {0, 3}, "PPPP"});
  cases.back().msgs.push_back(p());
  cases.back().msgs.push_back(Msg::repeat(3));
  cases.back().msgs.push_back(Msg::blank(0));
  cases.push_back({"the same patch again", {}, {0, 1, 3}, "PPPP"});
  cases.back().msgs.push_back(p());
  cases.back().msgs.push_back(p());
  cases.back().msgs.push_back(Msg::repeat(2));
  cases.push_back({"blank first", {}, {0, 4}, "....P"});
  cases.back().msgs.push_back(Msg::blank(4));
  cases.back().msgs.push_back(p());
  for (auto& c : cases) {
    WriterRun w;
    w.run(band, std::move(c.msgs));
    EXPECT_EQ(w.indexes(), c.sent) << c.name;
    std::string shown;
    std::string bytes = w.frames();
    for (size_t f = 0; f < bytes.size() / 16; ++f) shown += bytes[f * 16] ? 'P' : '.';
    EXPECT_EQ(shown, c.shown) << c.name;
  }
}

TEST(ExportWriter, FramesPastTheOutputAreDropped) {
  Band band{0, 0, 2, 2};
  struct Case {
    const char* name;
    uint64_t limit;
    std::vector<Msg> msgs;
    std::vector<uint64_t> sent;
    uint64_t covered;
  };
  auto p = [] { return Msg::patch(0, 0, 2, 2, solid(2, 2, 7)); };
  std::vector<Case> cases;
  // The longest run a record can ask for ends at the output's last frame.
  cases.push_back({"longest repeat", 50, {}, {0, 49}, 50});
  cases.back().msgs.push_back(p());
  cases.back().msgs.push_back(Msg::repeat(4294967295u));
  cases.push_back({"patch past the end", 6, {}, {0, 3, 5}, 6});
  cases.back().msgs.push_back(Msg::blank(3));
  cases.back().msgs.push_back(p());
  cases.back().msgs.push_back(Msg::repeat(10));
  cases.back().msgs.push_back(Msg::blank(1));  // past the end: the last frame still shows the patch
  cases.back().msgs.push_back(Msg::patch(0, 0, 1, 1, solid(1, 1, 9)));
  cases.push_back({"short of the limit", 100, {}, {0, 2}, 3});
  cases.back().msgs.push_back(p());
  cases.back().msgs.push_back(Msg::repeat(2));
  // Without a known length nothing is clipped, and the count does not wrap.
  cases.push_back({"no limit", 0, {}, {0, 4294967295u}, 4294967296u});
  cases.back().msgs.push_back(p());
  cases.back().msgs.push_back(Msg::repeat(4294967295u));
  for (auto& c : cases) {
    WriterRun w;
    w.run(band, std::move(c.msgs), c.limit);
    EXPECT_FALSE(w.error->get()) << c.name;
    EXPECT_EQ(w.indexes(), c.sent) << c.name;
    EXPECT_EQ(w.covered, c.covered) << c.name;
    ASSERT_FALSE(w.sent.empty());
    EXPECT_EQ(w.sent.back().second, std::string(16, 7)) << c.name;
  }
}

TEST(ExportWriter, PatchOutsideTheBandFailsAndDiscardsTheRest) {
  Band band{10, 20, 4, 3};
  for (auto bad : {Msg::patch(9, 20, 1, 1, solid(1, 1, 1)), Msg::patch(10, 19, 1, 1, solid(1, 1, 1)),
                   Msg::patch(11, 20, 4, 1, solid(4, 1, 1)), Msg::patch(10, 21, 1, 3, solid(1, 3, 1)),
                   Msg::patch(10, 20, 2, 2, solid(1, 1, 1))}) {
    WriterRun w;
    w.run(band, {Msg::blank(1), std::move(bad), Msg::repeat(5)});
    EXPECT_EQ(w.error->get().value_or(""), kOutsideBand);
    EXPECT_EQ(w.frames().size(), 48u);  // only the first frame
  }
  WriterRun edge;
  edge.run(band, {Msg::patch(12, 21, 2, 2, solid(2, 2, 9))});
  EXPECT_FALSE(edge.error->get());
  WriterRun none;
  none.run(band, {});
  EXPECT_TRUE(none.sent.empty());
}

TEST(ExportWriter, PatchWithoutWidthShowsATransparentFrame) {
  // A patch of width 0 but some height, as parsed from its 17 bytes: no pixel
  // buffer at all. It clears the patch before it and shows one transparent
  // frame, on the band's right edge too (the sanitizer build once caught a
  // copy from the empty buffer here).
  Band band{10, 20, 4, 3};
  auto parsed = parse_batch(std::vector<uint8_t>{2, 12, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0});
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  ASSERT_EQ(parsed->size(), 1u);
  WriterRun w;
  std::vector<Msg> msgs;
  msgs.push_back(Msg::patch(10, 20, 4, 3, solid(4, 3, 0xAA)));
  msgs.push_back(std::move((*parsed)[0]));
  msgs.push_back(Msg::patch(14, 21, 0, 2, {}));
  w.run(band, std::move(msgs));
  ASSERT_FALSE(w.error->get());
  std::string bytes = w.frames();
  ASSERT_EQ(bytes.size(), 48u * 3);
  EXPECT_EQ(bytes.substr(48), std::string(96, '\0'));
}

TEST(ExportWriter, ClosedEncoderInputIsStoppedReading) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ::close(fds[0]);
  signal(SIGPIPE, SIG_IGN);
  Band band{0, 0, 8, 8};
  auto err = std::make_shared<ErrorSlot>();
  auto [tx, rx] = Channel<Msg>::make(24);
  auto canvas = make_canvas(band);
  ASSERT_TRUE(canvas.ok());
  std::thread writer([rx = std::move(rx), fd = fds[1], band, err, c = std::move(*canvas)]() mutable {
    write_frames(std::move(rx), fd, band, 30, err, std::move(c));
  });
  // Sends keep succeeding after the failure: the writer discards what follows.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(tx.send(Msg::repeat(2)));
  { auto done = std::move(tx); }
  writer.join();
  EXPECT_EQ(err->get().value_or(""), kStoppedReading);
  EXPECT_FALSE(make_canvas(Band{0, 0, 4000000000u, 4000000000u}).ok());
  EXPECT_EQ(make_canvas(Band{0, 0, 1u << 30, 1u << 30}).error(), "The caption band is too large to export.");
}
