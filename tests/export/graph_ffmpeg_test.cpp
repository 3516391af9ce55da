// Generated filter graphs and command lines accepted by the real ffmpeg.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "export/plan.h"
#include "export/readback.h"
#include "export/tools.h"
#include "export/writer.h"
#include "media/probe.h"
#include "support/support.h"

using namespace morvela;
using namespace morvela::exporting;
using namespace morvela::test;

namespace {

struct Named {
  std::string name;
  ExportPlan plan;
  std::string pixels = "rgba";  // of the caption frames
};

std::vector<Named> plans() {
  std::string video = media::video_h264_aac(1.0).string();  // 320x240 with sound
  std::string silent = media::video_no_audio(1.0).string();
  std::string sound = media::sine_wav(1.0).string();
  auto base = [&] {
    ExportPlan p;
    p.video_path = video;
    p.fps = 25;
    p.has_audio = true;
    p.sound_codecs = {"aac"};
    return p;
  };
  std::vector<Named> out;
  {
    ExportPlan p = base();
    p.band = Band{0, 160, 320, 80};
    out.push_back({"band", p});
  }
  {
    ExportPlan p = base();
    p.backdrop = Backdrop::video(Crop{80, 0, 136, 240});
    p.scale = std::make_pair(270u, 480u);
    p.band = Band{0, 300, 270, 120};
    p.glass = Glass{12, 0.7};
    p.keep = std::vector<Range>{{0, 0.4}, {0.5, 0.9}};
    p.bleeps = std::vector<Range>{{0.1, 0.2}};
    out.push_back({"everything", p});
  }
  {
    ExportPlan p = base();
    p.bleeps = std::vector<Range>{{0, 0.3}, {0.6, 0.7}};
    out.push_back({"bleeps alone", p});
  }
  {
    ExportPlan p = base();
    p.keep = std::vector<Range>{{0.2, 0.8}};
    out.push_back({"one cut", p});
  }
  {
    ExportPlan p = base();
    p.video_path = silent;
    p.has_audio = false;
    p.keep = std::vector<Range>{{0, 0.3}, {0.5, 1}};
    p.bleeps = std::vector<Range>{{0.1, 0.2}};
    out.push_back({"silent cuts", p});
  }
  {
    ExportPlan p = base();
    p.audio_file = sound;
    p.keep = std::vector<Range>{{0, 0.5}, {0.6, 1}};
    p.bleeps = std::vector<Range>{{0.1, 0.2}};
    p.band = Band{0, 0, 320, 40};
    out.push_back({"sound file", p});
  }
  {
    ExportPlan p = base();
    p.scale = std::make_pair(160u, 120u);
    out.push_back({"scale", p});
  }
  {
    ExportPlan p = base();
    p.backdrop = Backdrop::video(Crop{0, 0, 160, 120});
    out.push_back({"crop", p});
  }
  {
    ExportPlan p = base();
    p.video_path = sound;
    p.backdrop = Backdrop::colour("1a2B3c", 1, 128, 128);
    p.keep = std::vector<Range>{{0, 0.3}, {0.4, 0.9}};
    out.push_back({"colour cuts", p});
  }
  {
    ExportPlan p = base();
    p.video_path = sound;
    p.backdrop = Backdrop::colour("000000", 1, 128, 128);
    p.band = Band{0, 64, 128, 64};
    p.bleeps = std::vector<Range>{{0.5, 0.6}};
    out.push_back({"colour band bleep", p});
  }
  // MP4 caption bands fed as yuva420p, glass included.
  for (size_t i = 0, n = out.size(); i < n; ++i) {
    if (!out[i].plan.band) continue;
    Named yuva = out[i];
    yuva.name += " (yuva420p)";
    yuva.pixels = "yuva420p";
    out.push_back(yuva);
  }
  for (auto f : {OutputFormat::Prores, OutputFormat::Webm, OutputFormat::Png}) {
    ExportPlan p = base();
    p.format = f;
    p.backdrop = Backdrop::transparent(1, 320, 240);
    p.band = Band{0, 160, 320, 80};
    out.push_back({format_name(f), p});
  }
  return out;
}

}  // namespace

TEST(ExportGraphFfmpeg, GeneratedGraphsRun) {
  TempDir dir;
  int major = ffmpeg_major();
  for (auto& [name, plan, pixels] : plans()) {
    fs::path graph_file = dir.path() / "g.ffgraph";
    std::optional<fs::path> gf;
    if (auto g = plan.graph()) {
      std::ofstream(graph_file) << *g;
      gf = graph_file;
    }
    fs::path part = dir.path() / (plan.format == OutputFormat::Png ? "frames.part" : "o.part.mkv");
    auto args = plan.args(part, gf, major);
    // The caption input comes from a generated half-transparent picture
    // instead of the pipe, and nothing is written.
    std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "nut" && i > 0 && args[i - 1] == "-f") {
        std::string size = std::to_string(plan.band->w) + "x" + std::to_string(plan.band->h);
        argv.insert(argv.end(), {"lavfi", "-i", "color=c=red@0.5:s=" + size + ":r=25:d=1,format=" + pixels});
        i += 2;  // nut -i pipe:0
        continue;
      }
      argv.push_back(args[i]);
    }
    argv.pop_back();  // the output
    argv.insert(argv.end(), {"-f", "null", "-"});
    std::string out, err;
    int rc = run(argv, &out, &err);
    EXPECT_EQ(rc, 0) << name << ": " << err << "\n" << plan.graph().value_or("(no graph)");
  }
}

namespace {

// A caption frame as the interface draws one: a white disc with a soft edge
// inside a dark outline, a half-transparent shadow and a translucent box.
std::vector<uint8_t> caption_frame(uint32_t w, uint32_t h) {
  std::vector<uint8_t> px(size_t(w) * h * 4, 0);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      double d = std::hypot(x - 60.0, y - 40.0);
      double fill = std::clamp(26.0 - d, 0.0, 1.0), ring = std::clamp(32.0 - d, 0.0, 1.0);
      double shadow = std::clamp(34.0 - std::hypot(x - 64.0, y - 44.0), 0.0, 1.0) * 0.5;
      double a = ring + shadow * (1 - ring);
      if (a > 0) {
        uint8_t v = static_cast<uint8_t>(std::lround(255 * fill / std::max(a, 1e-9)));
        p[0] = p[1] = p[2] = v;
        p[3] = static_cast<uint8_t>(std::lround(255 * a));
      }
      if (x >= 150 && x < 300 && y >= 10 && y < 70) p[0] = p[1] = p[2] = 40, p[3] = 110;
    }
  }
  return px;
}

// The frame writer's stream for one patch and one repeat, written to a file;
// gives the two frames it shows, as ffmpeg reads them.
std::string written_frames(const fs::path& file, Band band, bool yuva, const std::vector<uint8_t>& pixels) {
  auto canvas = make_canvas(band, yuva);
  EXPECT_TRUE(canvas.ok());
  EXPECT_EQ(bool(canvas->yuva), yuva);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  auto [tx, rx] = Channel<Msg>::make(24);
  std::thread writer([rx = std::move(rx), fd, band, c = std::move(*canvas)]() mutable {
    write_frames(std::move(rx), fd, band, 25, std::make_shared<ErrorSlot>(), std::move(c));
  });
  tx.send(Msg::patch(band.x, band.y, band.w, band.h, pixels));
  tx.send(Msg::repeat(1));
  { auto done = std::move(tx); }
  writer.join();
  std::string frames, err;
  // The two output frames; the stream's last picture, a moment before the
  // third frame, only marks where the stream ends.
  EXPECT_EQ(run({"ffmpeg", "-v", "error", "-f", "nut", "-i", file.string(), "-r", "25", "-frames:v", "2", "-f",
                 "rawvideo", "-"},
                &frames, &err),
            0)
      << err;
  return frames;
}

}  // namespace

TEST(ExportGraphFfmpeg, YuvaCaptionsBurnInLikeRgba) {
  TempDir dir;
  // A smooth, moderately coloured picture, so the comparison sees the
  // captions and not the picture's own trip through RGB on the RGBA path.
  // (Under a sharp caption edge over strongly saturated colour, blending in
  // 4:2:0 can move a chroma sample by three levels: alpha is averaged over
  // each 2×2 block there.)
  fs::path video = dir.path() / "smooth.mp4";
  ASSERT_EQ(run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                 "nullsrc=s=320x240:r=25:d=0.2,format=yuv420p,"
                 "geq=lum='80+X/4':cb='128+25*sin(Y/30)':cr='128+25*cos(X/40)'",
                 "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", video.string()}),
            0);
  ASSERT_EQ(get_video_info(video.string())->pixel_format, "yuv420p");
  Band band{0, 150, 320, 80};
  std::vector<uint8_t> caption = caption_frame(band.w, band.h);
  fs::path rgba_file = dir.path() / "cap.rgba";
  std::ofstream(rgba_file, std::ios::binary).write(reinterpret_cast<const char*>(caption.data()), caption.size());

  // The writer's yuva420p frame is ffmpeg's own conversion of the RGBA one.
  std::string written = written_frames(dir.path() / "frames.nut", band, true, caption);
  std::string theirs;
  ASSERT_EQ(run({"ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", "320x80", "-i",
                 rgba_file.string(), "-filter_complex", "[0:v]format=yuva420p[c]", "-map", "[c]", "-f", "rawvideo",
                 "-"},
                &theirs),
            0);
  ASSERT_EQ(written.size(), 2 * theirs.size());
  EXPECT_TRUE(written.substr(0, theirs.size()) == theirs && written.substr(theirs.size()) == theirs);

  // Burned in, through the export's own graph and input options: the two
  // paths agree within two levels in every plane.
  std::string burned[2];
  for (bool yuva : {false, true}) {
    ExportPlan p;
    p.video_path = video.string();
    p.fps = 25;
    p.backdrop = Backdrop::video();
    p.band = band;
    fs::path graph = dir.path() / "g.ffgraph", frames = dir.path() / (yuva ? "f-yuva.nut" : "f-rgba.nut");
    std::ofstream(graph) << *p.graph();
    written_frames(frames, band, yuva, caption);
    std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
    for (auto& a : p.args(dir.path() / "o.part.mp4", graph, ffmpeg_major())) {
      if (a == "-c:v") break;  // the encoder and output give way to raw pictures
      argv.push_back(a == "pipe:0" ? frames.string() : a);
    }
    argv.insert(argv.end(), {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
    std::string err;
    ASSERT_EQ(run(argv, &burned[yuva], &err), 0) << err;
  }
  ASSERT_EQ(burned[0].size(), 320u * 240 * 3 / 2);
  ASSERT_EQ(burned[1].size(), burned[0].size());
  int worst = 0;
  for (size_t i = 0; i < burned[0].size(); ++i) {
    int d = std::abs(int(uint8_t(burned[0][i])) - int(uint8_t(burned[1][i])));
    worst = std::max(worst, d);
  }
  EXPECT_LE(worst, 2);
}

// The finish reads an MP4 or QuickTime output's picture length itself; it
// must be ffprobe's number for every such file, and give way to ffprobe for
// any other kind of file.
TEST(ExportGraphFfmpeg, IndexedPictureLengthIsFfprobes) {
  TempDir dir;
  fs::path prores = dir.path() / "layer.mov";
  std::string err;
  ASSERT_EQ(run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=black@0.0:s=64x48:r=25:d=1.2,format=rgba", "-c:v",
                 "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le", prores.string()},
                nullptr, &err),
            0)
      << err;
  // Sound longer than the picture: the container outlasts it.
  fs::path longer_sound = dir.path() / "longer_sound.mp4";
  ASSERT_EQ(run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=s=64x48:r=30:d=1", "-f", "lavfi", "-i",
                 "sine=d=2", "-c:v", "libx264", "-c:a", "aac", longer_sound.string()},
                nullptr, &err),
            0)
      << err;
  for (const fs::path& file :
       {media::video_h264_aac(1.0), media::video_no_audio(1.0), media::rotated_mov(), media::ntsc_clip(),
        media::anamorphic_clip(), media::cut_short_mp4(), media::late_subtitle_clip("mp4"), prores, longer_sound}) {
    SCOPED_TRACE(file.string());
    auto probed = get_video_info(file.string());
    ASSERT_TRUE(probed.ok()) << probed.error();
    ASSERT_GT(probed->video_duration, 0);
    auto read = indexed_picture_length(file);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, probed->video_duration);
  }
  for (const fs::path& file : {media::late_subtitle_clip("mkv"), media::sine_wav(1.0), media::not_media(),
                               media::cut_short_m4a(), dir.path() / "missing.mp4"}) {
    SCOPED_TRACE(file.string());
    EXPECT_FALSE(indexed_picture_length(file).has_value());
  }
}

namespace {

// A picture whose frames stand at the given milliseconds, as a browser
// records them (a 1 ms time base, no frame durations), each frame its own
// grey; `ms` holds at most 12 times. Gives the file.
fs::path timed_frames(const fs::path& dir, const std::string& name, const std::vector<int>& ms) {
  std::string times = std::to_string(ms.back());
  for (size_t i = ms.size() - 1; i-- > 0;)
    times = "if(eq(N," + std::to_string(i) + ")," + std::to_string(ms[i]) + "," + times + ")";
  fs::path file = dir / (name + ".mkv");
  std::string err;
  EXPECT_EQ(run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                 "color=black:s=16x16:r=25:d=" + std::to_string(ms.size() * 0.04) +
                     ",geq=lum='20+N*16':cb=128:cr=128,settb=1/1000,setpts='(" + times + ")/1000/TB'",
                 "-fps_mode", "passthrough", "-enc_time_base", "1:1000", "-c:v", "ffv1", file.string()},
                nullptr, &err),
            0)
      << err;
  return file;
}

// Each decoded frame's checksum, in order, with `filters` applied.
std::vector<std::string> frame_sums(const fs::path& file, const std::string& filters) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-i", file.string()};
  if (!filters.empty()) argv.insert(argv.end(), {"-vf", filters});
  argv.insert(argv.end(), {"-fps_mode", "passthrough", "-f", "framemd5", "-"});
  std::string out, err;
  EXPECT_EQ(run(argv, &out, &err), 0) << err;
  std::vector<std::string> sums;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] != '#') sums.push_back(line.substr(line.rfind(',') + 2));
  return sums;
}

}  // namespace

// The source's picture on the output's grid, through the real ffmpeg: which
// source frame each output frame shows, for frames at chosen milliseconds.
TEST(ExportGraphFfmpeg, ThePictureOnTheOutputsGrid) {
  TempDir dir;
  struct Case {
    const char* what;
    double fps;
    std::vector<int> ms;
    std::vector<int> shown;  // the source frame each output frame shows
  } cases[] = {
      // Times kept in whole milliseconds, a fraction early or late: each
      // frame on its own slot.
      {"30 fps in milliseconds", 30, {0, 33, 67, 100, 133, 167}, {0, 1, 2, 3, 4, 5}},
      {"29.97 fps in milliseconds", 30000.0 / 1001, {0, 33, 67, 100, 133, 167, 200}, {0, 1, 2, 3, 4, 5, 6}},
      {"60 fps in milliseconds", 60, {0, 17, 33, 50, 67, 83}, {0, 1, 2, 3, 4, 5}},
      // Two frames of a burst nearest one slot: the second takes the next.
      {"a burst of two", 30, {0, 30, 40, 100, 133}, {0, 1, 2, 3, 4}},
      // A third frame more than one frame from the next free slot takes the
      // slot of the one before: the picture never falls behind.
      {"a burst of three", 30, {0, 30, 40, 45, 100, 133}, {0, 1, 3, 4, 5}},
      // A slot no frame is nearest holds the frame before.
      {"a gap", 30, {0, 33, 133, 167}, {0, 1, 1, 1, 2, 3}},
      // A last frame pushed to a slot past its own end is still shown.
      {"a burst at the end", 30, {0, 33, 67, 70}, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = timed_frames(dir.path(), "frames", c.ms);
    std::vector<std::string> source = frame_sums(file, "");
    ASSERT_EQ(source.size(), c.ms.size());
    ExportPlan p;
    p.fps = c.fps;
    std::vector<int> shown;
    for (const auto& sum : frame_sums(file, p.grid_filters()))
      shown.push_back(static_cast<int>(std::find(source.begin(), source.end(), sum) - source.begin()));
    EXPECT_EQ(shown, c.shown);
  }
}
