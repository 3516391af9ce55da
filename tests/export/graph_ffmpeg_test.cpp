// Generated filter graphs and command lines accepted by the real ffmpeg.
#include <gtest/gtest.h>

#include <fstream>

#include "export/plan.h"
#include "export/tools.h"
#include "support/support.h"

using namespace morvela;
using namespace morvela::exporting;
using namespace morvela::test;

namespace {

struct Named {
  std::string name;
  ExportPlan plan;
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
    p.audio_codec = "aac";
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
  for (auto& [name, plan] : plans()) {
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
      if (args[i] == "rawvideo" && i > 0 && args[i - 1] == "-f") {
        std::string size = args[i + 4];
        argv.back() = "-f";
        argv.insert(argv.end(), {"lavfi", "-i", "color=c=red@0.5:s=" + size + ":r=25:d=1,format=rgba"});
        i += 8;  // rawvideo -pix_fmt rgba -s WxH -framerate 25 -i pipe:0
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
