// The export commands end to end, through the command harness and the real
// ffmpeg on small generated media.
#include <gtest/gtest.h>
#include <zlib.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "media/colour.h"
#include "media/preview.h"
#include "platform/process.h"
#include "support/deflate.h"
#include "support/support.h"

using namespace morvela;
using namespace morvela::test;

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
Bytes run_record(uint8_t kind, uint32_t count) {
  Bytes b = {kind};
  put32(b, count);
  return b;
}
Bytes patch_record(uint32_t x, uint32_t y, uint32_t w, uint32_t h, std::array<uint8_t, 4> rgba) {
  Bytes b = {2};
  for (uint32_t v : {x, y, w, h}) put32(b, v);
  for (uint64_t i = 0; i < uint64_t(w) * h; ++i) b.insert(b.end(), rgba.begin(), rgba.end());
  return b;
}
// One patch (one caption frame) of colour stripes side by side, each `w` wide.
Bytes stripes_record(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const std::vector<std::array<uint8_t, 4>>& rgba) {
  Bytes b = {2};
  for (uint32_t v : {x, y, uint32_t(w * rgba.size()), h}) put32(b, v);
  for (uint32_t row = 0; row < h; ++row)
    for (const auto& c : rgba)
      for (uint32_t i = 0; i < w; ++i) b.insert(b.end(), c.begin(), c.end());
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class ExportCommands : public IsolatedEnv {
 protected:
  fs::path dir() const { return root() / "work"; }
  void SetUp() override {
    IsolatedEnv::SetUp();
    fs::create_directories(dir());
  }
  // Writes a batch body to a file of the test and gives the script line sending it.
  json frames(const std::string& job_ref, const Bytes& body, bool compress = false, const std::string& id = "") {
    fs::path f = dir() / ("batch" + std::to_string(++batches_) + ".bin");
    Bytes data = compress ? deflate_raw(body) : body;
    std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    json headers = {{"x-job", job_ref}};
    if (compress) headers["x-enc"] = "deflate";
    json line = {{"cmd", "export_stream_frames"}, {"body_file", f.string()}, {"headers", headers}};
    if (!id.empty()) line["id"] = id;
    return line;
  }
  static json start(const json& args, const std::string& id = "job") {
    return {{"cmd", "export_stream_start"}, {"id", id}, {"args", args}};
  }
  static json finish(const std::string& id = "fin", const std::string& job = "$job") {
    return {{"cmd", "export_stream_finish"}, {"id", id}, {"args", {{"job", job}}}};
  }
  static const json* answer(const std::vector<json>& out, const std::string& id) {
    for (const auto& l : out)
      if (l.is_object() && l.value("id", "") == id) return &l;
    return nullptr;
  }
  static std::string error_of(const std::vector<json>& out, const std::string& id) {
    const json* a = answer(out, id);
    return a && a->contains("error") ? (*a)["error"].get<std::string>() : "(no error)";
  }
  static void expect_ok(const std::vector<json>& out, const std::string& id) {
    const json* a = answer(out, id);
    ASSERT_TRUE(a) << id;
    EXPECT_TRUE(a->contains("ok")) << a->dump();
  }
  static std::vector<double> percents(const std::vector<json>& out) {
    std::vector<double> p;
    for (const auto& l : out)
      if (l.is_object() && l.value("event", "") == "export-progress")
        p.push_back(l["payload"]["percent"].get<double>());
    return p;
  }
  // ffprobe's view of the first video stream and the format.
  static json probe(const fs::path& file, const std::string& extra = "") {
    std::string out;
    std::vector<std::string> argv = {"ffprobe", "-v",           "error",        "-print_format",
                                     "json",    "-show_format", "-show_streams"};
    if (!extra.empty()) argv.insert(argv.begin() + 1, {"-c:v", extra});
    argv.push_back(file.string());
    run(argv, &out);
    return json::parse(out, nullptr, false);
  }
  // One decoded frame as raw RGBA.
  static std::string frame_rgba(const fs::path& file, int n, bool vp9 = false) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
    if (vp9) argv.insert(argv.end(), {"-c:v", "libvpx-vp9"});
    argv.insert(argv.end(), {"-i", file.string(), "-vf", "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1",
                             "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
    std::string out;
    run(argv, &out);
    return out;
  }
  static std::array<int, 4> pixel(const std::string& rgba, int w, int x, int y) {
    size_t at = (size_t(y) * w + x) * 4;
    if (at + 4 > rgba.size()) return {-1, -1, -1, -1};
    return {uint8_t(rgba[at]), uint8_t(rgba[at + 1]), uint8_t(rgba[at + 2]), uint8_t(rgba[at + 3])};
  }
  // The commands of a 640-wide MP4 export of `source` to "<name>_out.mp4"
  // with `extra` arguments: with a band from `band_y` to the bottom (no
  // band when negative), whose frames show the swatches 20 rows down.
  void swatch_export(std::vector<json>& lines, const std::string& name, const fs::path& source, const json& extra,
                     int band_y);
  static double duration_of(const fs::path& f) {
    json j = probe(f);
    return j.is_object() ? std::stod(j["format"]["duration"].get<std::string>()) : -1;
  }
  // A clip of testsrc2 pictures and a tone, made with the given encoder options.
  fs::path generated(const std::string& name, const std::string& size, double seconds,
                     const std::vector<std::string>& options) const {
    fs::path p = dir() / name;
    std::string length = ":duration=" + std::to_string(seconds);
    std::vector<std::string> argv = {"ffmpeg",
                                     "-v",
                                     "error",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc2=size=" + size + ":rate=25" + length,
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=frequency=440:sample_rate=48000" + length};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(p.string());
    std::string err;
    EXPECT_EQ(run(argv, nullptr, &err), 0) << name << ": " << err;
    return p;
  }
  // A script that starts every export at once, then feeds them all at once,
  // then finishes each in turn.
  static std::vector<json> all_at_once(std::vector<json> starts, std::vector<json> feeds,
                                       const std::vector<json>& finishes) {
    std::vector<json> lines;
    for (auto* step : {&starts, &feeds}) {
      if (step->empty()) continue;
      for (auto& l : *step) {
        l["await"] = false;
        lines.push_back(std::move(l));
      }
      lines.push_back({{"wait", "all"}});
    }
    lines.insert(lines.end(), finishes.begin(), finishes.end());
    return lines;
  }
  bool leftovers() const {
    for (const auto& e : fs::directory_iterator(dir())) {
      std::string n = e.path().filename().string();
      if (n.find(".part") != std::string::npos || n.find(".ffgraph") != std::string::npos) return true;
    }
    return false;
  }
  int batches_ = 0;
};

}  // namespace

TEST_F(ExportCommands, StartRefusesBadOptions) {
  std::string video = media::video_h264_aac(1.0).string();
  std::string sound = media::sine_wav(1.0).string();
  json base = {{"videoPath", video}, {"outputPath", (dir() / "o.mp4").string()}, {"fps", 25}};
  auto with = [&](json extra) {
    json a = base;
    for (auto& [k, v] : extra.items()) a[k] = v;
    return a;
  };
  const std::string kArgs = "invalid args `";
  struct Case {
    json args;
    std::string message;
  } cases[] = {
      {with({{"fps", 0}}), "Cannot export at 0 fps."},
      {with({{"fps", 240.5}}), "Cannot export at 240.5 fps."},
      {with({{"fps", -1}}), "Cannot export at -1 fps."},
      {with({{"fps", -1}, {"audioFile", (dir()).string()}}),
       "The enhanced sound is missing. Turn Enhance voice off and on again."},
      {with({{"keep", {{0, 1.6}}}}), "The cuts do not fit the video. Remove them and cut again."},
      {with({{"keep", {{0.5, 1}, {0, 0.4}}}}), "The cuts do not fit the video. Remove them and cut again."},
      {with({{"keep", {{0.3, 0.3}}}}), "The cuts do not fit the video. Remove them and cut again."},
      {with({{"keep", {{-0.01, 1}}}}), "The cuts do not fit the video. Remove them and cut again."},
      {with({{"outWidth", 320}, {"outHeight", 240}, {"crop", {{"x", 0}, {"y", 0}, {"w", 15}, {"h", 100}}}}),
       "The reframed area does not fit inside the video."},
      {with({{"outWidth", 320}, {"outHeight", 240}, {"crop", {0, 0, 17, 100}}}),
       "The reframed area does not fit inside the video."},
      {with({{"outWidth", 320}, {"outHeight", 240}, {"crop", {4294967295u, 0, 16, 16}}}),
       "The reframed area does not fit inside the video."},
      {with({{"crop", {0, 0, 16, 16}}}), "This export needs a frame size."},
      {with({{"format", "png"}}), "This export needs a frame size."},
      {with({{"format", "png"}, {"outWidth", 320}}), "This export needs a frame size."},
      {with({{"format", "webm"}, {"outWidth", 320}, {"outHeight", 240}}), "There are no captions to export."},
      {with({{"band", {0, 200, 320, 41}}}), "The caption band is outside the frame."},
      {with({{"band", {0, 0, 0, 10}}}), "The caption band is outside the frame."},
      {with({{"outWidth", 1u << 30}, {"outHeight", 1u << 30}, {"band", {0, 0, 1u << 30, 1u << 30}}}),
       "The caption band is too large to export."},
      {{{"videoPath", sound}, {"outputPath", "/x/o.mp4"}, {"fps", 25}}, "This export needs a frame size."},
      {{{"videoPath", sound},
        {"outputPath", "/x/o.mp4"},
        {"fps", 25},
        {"outWidth", 64},
        {"outHeight", 64},
        {"background", "12345"}},
       "\"12345\" is not a colour ffmpeg can draw."},
      {{{"videoPath", sound},
        {"outputPath", "/x/o.mp4"},
        {"fps", 25},
        {"outWidth", 64},
        {"outHeight", 64},
        {"background", "#12345g"}},
       "\"#12345g\" is not a colour ffmpeg can draw."},
      {{{"videoPath", sound},
        {"outputPath", "/x/o.mp4"},
        {"fps", 25},
        {"outWidth", 64},
        {"outHeight", 64},
        {"background", ""}},
       "\"\" is not a colour ffmpeg can draw."},
      {with({{"band", {0, 0, 1, 2, 3}}}),
       kArgs + "band` for command `export_stream_start`: invalid length 5, expected fewer elements in array"},
      {with({{"band", {0, 0, 1}}}),
       kArgs + "band` for command `export_stream_start`: invalid length 3, expected struct Band with 4 elements"},
      {with({{"band", {{"x", 0}, {"y", 0}, {"width", 4}, {"h", 1}}}}),
       kArgs + "band` for command `export_stream_start`: missing field `w`"},
      {with({{"band", {{"x", 1.5}, {"y", 0}, {"w", 4}, {"h", 1}}}, {"crop", "no"}}),
       kArgs + "band` for command `export_stream_start`: invalid type: floating point `1.5`, expected u32"},
      {with({{"crop", {0, -1, 16, 16}}}),
       kArgs + "crop` for command `export_stream_start`: invalid value: integer `-1`, expected u32"},
      {with({{"glass", {12}}}),
       kArgs + "glass` for command `export_stream_start`: invalid length 1, expected struct Glass with 2 elements"},
      {with({{"glass", "x"}}),
       kArgs + "glass` for command `export_stream_start`: invalid type: string \"x\", expected struct Glass"},
      {with({{"format", "MP4"}}), kArgs + "format` for command `export_stream_start`: unknown variant `MP4`, "
                                          "expected one of `mp4`, `prores`, `webm`, `png`"},
      {with({{"format", {{"webm", 1}}}}),
       kArgs + "format` for command `export_stream_start`: invalid type: integer `1`, expected unit"},
      {with({{"format", json::object()}}),
       kArgs + "format` for command `export_stream_start`: invalid value: map, expected map with a single key"},
      {with({{"keep", {{0, 1, 2}}}}),
       kArgs + "keep` for command `export_stream_start`: invalid length 3, expected fewer elements in array"},
      {{{"videoPath", video}, {"fps", 25}},
       kArgs + "outputPath` for command `export_stream_start`: command export_stream_start missing required key "
               "outputPath"},
      {with({{"videoPath", media::not_media().string()}}), "FFprobe failed"},
  };
  std::vector<json> lines;
  for (size_t i = 0; i < std::size(cases); ++i) lines.push_back(start(cases[i].args, "c" + std::to_string(i)));
  auto out = invoke_script(lines);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(error_of(out, "c" + std::to_string(i)), cases[i].message) << i;
  EXPECT_FALSE(fs::exists(dir() / "o.mp4"));
  EXPECT_FALSE(leftovers());
}

// With logging on, a start says what it runs: the encoder, ffmpeg's
// arguments and the filter graph; with it off, nothing.
TEST_F(ExportCommands, StartLogsTheEncoderCommand) {
  fs::path video = media::video_h264_aac(1.0);
  fs::path plain = dir() / "plain.mp4", banded = dir() / "banded.mp4";
  fs::path script = dir() / "script.jsonl";
  {
    std::ofstream f(script);
    for (const json& l :
         {start({{"videoPath", video.string()}, {"outputPath", plain.string()}, {"fps", 25}}, "a"), finish("fa", "$a"),
          start({{"videoPath", video.string()},
                 {"outputPath", banded.string()},
                 {"fps", 25},
                 {"band", {0, 160, 320, 80}}},
                "b"),
          frames("$b", run_record(0, 25)), finish("fb", "$b")})
      f << l.dump() << "\n";
  }
  EnvRestore restore("MORVELA_LOG");
  auto export_lines = [&](const char* level) {
    if (level) setenv("MORVELA_LOG", level, 1);
    else unsetenv("MORVELA_LOG");
    std::string out, err;
    run({invoke_path(), "--script", script.string()}, &out, &err);
    EXPECT_NE(out.find(plain.string()), std::string::npos) << out;
    std::vector<std::string> found;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
      if (line.find("export with") != std::string::npos) found.push_back(line);
    return found;
  };

  auto lines = export_lines("info");
  ASSERT_EQ(lines.size(), 2u);
  // The plain export's only filtering puts the picture on the output's grid.
  const std::string head = "[info] export with libx264: ffmpeg -nostdin -y -i " + video.string() + " -filter";
  EXPECT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
  const std::string tail = (dir() / "plain.part.ffgraph").string() +
                           " -map [vout] -map 0:a? -r 25 -c:v libx264 -preset medium -crf 23 -colorspace smpte170m "
                           "-color_primaries bt709 -color_trc bt709 -color_range tv -progress pipe:1 -stats_period 0.5 "
                           "-c:a copy " +
                           (dir() / "plain.part.mp4").string() + " (graph: [0:v]settb=AVTB,setpts=";
  EXPECT_NE(lines[0].find(tail), std::string::npos) << lines[0];
  const std::string end = ",fps=25:start_time=0[vout])";
  EXPECT_EQ(lines[0].substr(lines[0].size() - end.size()), end) << lines[0];
  const std::string graph_arg = " " + (dir() / "banded.part.ffgraph").string() + " -map [vout] ";
  EXPECT_NE(lines[1].find(graph_arg), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(" -i pipe:0 "), std::string::npos) << lines[1];
  std::smatch m;
  ASSERT_TRUE(std::regex_search(lines[1], m, std::regex(R"( \(graph: (.*)\)$)"))) << lines[1];
  EXPECT_EQ(m[1].str().rfind("[0:v]", 0), 0u) << lines[1];
  EXPECT_NE(m[1].str().find("overlay=0:160:"), std::string::npos) << lines[1];
  EXPECT_NE(m[1].str().find(":shortest=1,"), std::string::npos) << lines[1];
  EXPECT_TRUE(export_lines(nullptr).empty());
}

TEST_F(ExportCommands, StartRefusesItsOwnSource) {
  // The source reached under other names: a linked folder, a hard link, "..";
  // and a source named like the partial output the export would write.
  fs::path folder = dir() / "src";
  fs::create_directories(folder);
  fs::path video = folder / "clip.mp4";
  fs::copy_file(media::video_h264_aac(1.0), video);
  fs::create_directory_symlink(folder, dir() / "linked");
  fs::create_hard_link(video, dir() / "hard.mp4");
  fs::path part_named = dir() / "take.part.mp4";
  fs::copy_file(video, part_named);
  const auto size = fs::file_size(video);
  struct Case {
    fs::path video, out;
  } cases[] = {
      {video, dir() / "linked" / "clip.mp4"},
      {video, dir() / "hard.mp4"},
      {video, folder / ".." / "src" / "clip.mp4"},
      {part_named, dir() / "take.mp4"},
  };
  std::vector<json> lines;
  for (size_t i = 0; i < std::size(cases); ++i)
    lines.push_back(start({{"videoPath", cases[i].video.string()}, {"outputPath", cases[i].out.string()}, {"fps", 25}},
                          "c" + std::to_string(i)));
  auto out = invoke_script(lines);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(error_of(out, "c" + std::to_string(i)),
              "Choose a different name — the export cannot replace its own source video.")
        << i;
  EXPECT_EQ(fs::file_size(video), size);
  EXPECT_EQ(fs::file_size(part_named), size);
  EXPECT_FALSE(fs::exists(dir() / "take.mp4"));
}

TEST_F(ExportCommands, Mp4WithBurnedInCaptions) {
  fs::path video = media::video_h264_aac(2.0);  // 320x240, 25 fps, 50 frames
  fs::path out = dir() / "clip.mp4";
  std::ofstream(out) << "an older export";  // replaced by the new one
  json args = {{"videoPath", video.string()},
               {"outputPath", out.string()},
               {"fps", 25},
               {"band", {{"x", 0}, {"y", 160}, {"w", 320}, {"h", 80}}},
               {"format", {{"mp4", nullptr}}},
               {"glass", {{"sigma", 0}, {"opacity", 1}}},
               {"unknownKey", true}};
  Bytes first = cat({run_record(0, 5), patch_record(100, 200, 40, 20, {255, 0, 0, 255}), run_record(1, 19)});
  Bytes second = cat({patch_record(10, 170, 20, 20, {0, 0, 255, 255}), run_record(1, 24)});
  auto lines = std::vector<json>{start(args), frames("$job", first, false, "b1"), frames("$job", second, true, "b2"),
                                 finish()};
  auto res = invoke_script(lines);
  expect_ok(res, "b1");
  expect_ok(res, "b2");
  ASSERT_EQ(error_of(res, "fin"), "(no error)");
  EXPECT_EQ((*answer(res, "fin"))["ok"], out.string());
  auto p = percents(res);
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.back(), 100);
  EXPECT_EQ(std::count(p.begin(), p.end(), 100.0), 1);
  for (size_t i = 1; i + 1 < p.size(); ++i) EXPECT_GE(p[i] - p[i - 1], 0.5);
  // Every event, the finish's included, names its job.
  const json id = (*answer(res, "job"))["ok"];
  for (const auto& l : res) {
    if (!l.is_object() || l.value("event", "") != "export-progress") continue;
    EXPECT_EQ(l["payload"]["job"], id) << l.dump();
  }
  EXPECT_FALSE(leftovers());

  json j = probe(out);
  ASSERT_TRUE(j.is_object());
  const json& v = j["streams"][0];
  EXPECT_EQ(v["codec_name"], "h264");
  EXPECT_EQ(v["pix_fmt"], "yuv420p");
  EXPECT_EQ(v["width"], 320);
  EXPECT_EQ(v["height"], 240);
  EXPECT_EQ(v["nb_frames"], "50");
  EXPECT_EQ(j["streams"][1]["codec_name"], "aac");
  EXPECT_NEAR(std::stod(j["format"]["duration"].get<std::string>()), 2.0, 0.1);

  auto f10 = frame_rgba(out, 10);
  auto red = pixel(f10, 320, 120, 210);
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[1], 60);
  EXPECT_LT(red[2], 60);
  auto f30 = frame_rgba(out, 30);  // the second patch replaced the first
  auto blue = pixel(f30, 320, 20, 180);
  EXPECT_GT(blue[2], 200);
  EXPECT_LT(blue[0], 60);
  EXPECT_NE(pixel(f30, 320, 120, 210), red);
}

TEST_F(ExportCommands, TransparentLayers) {
  fs::path video = media::video_h264_aac(1.0);  // 25 frames
  json base = {{"videoPath", video.string()},
               {"fps", 25},
               {"outWidth", 320},
               {"outHeight", 240},
               {"band", {0, 160, 320, 80}},
               {"crop", {1, 1, 1, 1}},
               {"background", "nonsense"},
               {"audioFile", ""},
               {"keep", json::array()},
               {"bleeps", {{0.2, 0.4}}}};
  Bytes body = cat({patch_record(100, 200, 40, 20, {255, 255, 255, 255}), run_record(1, 24)});
  std::vector<json> lines;
  for (std::string f : {"prores", "webm", "png"}) {
    json a = base;
    a["format"] = f;
    a["outputPath"] =
        (dir() / (f == "png" ? "frames" : "layer." + std::string(f == "prores" ? "mov" : "webm"))).string();
    lines.push_back(start(a, f));
    lines.push_back(frames("$" + f, body));
    lines.push_back(finish("fin_" + f, "$" + f));
  }
  auto res = invoke_script(lines);
  for (std::string f : {"prores", "webm", "png"}) ASSERT_EQ(error_of(res, "fin_" + f), "(no error)") << f;
  EXPECT_FALSE(leftovers());

  json pr = probe(dir() / "layer.mov");
  EXPECT_EQ(pr["streams"][0]["codec_name"], "prores");
  EXPECT_EQ(pr["streams"][0]["pix_fmt"], "yuva444p12le");
  EXPECT_EQ(pr["streams"].size(), 1u);  // no sound
  auto f = frame_rgba(dir() / "layer.mov", 5);
  EXPECT_EQ(pixel(f, 320, 120, 210)[3], 255);
  EXPECT_EQ(pixel(f, 320, 10, 10)[3], 0);
  EXPECT_EQ(pixel(f, 320, 10, 170)[3], 0);

  json wb = probe(dir() / "layer.webm");
  EXPECT_EQ(wb["streams"][0]["codec_name"], "vp9");
  EXPECT_EQ(wb["streams"][0]["tags"].value("alpha_mode", ""), "1");
  auto w = frame_rgba(dir() / "layer.webm", 5, true);
  EXPECT_GT(pixel(w, 320, 120, 210)[3], 240);
  EXPECT_LT(pixel(w, 320, 10, 10)[3], 16);

  fs::path frames_dir = dir() / "frames";
  size_t n = 0;
  for (auto& e : fs::directory_iterator(frames_dir)) (void)e, ++n;
  EXPECT_EQ(n, 25u);
  ASSERT_TRUE(fs::exists(frames_dir / "000001.png"));
  EXPECT_TRUE(fs::exists(frames_dir / "000025.png"));
  json png = probe(frames_dir / "000001.png");
  EXPECT_EQ(png["streams"][0]["pix_fmt"], "rgba");
  auto pf = frame_rgba(frames_dir / "000001.png", 0);
  EXPECT_EQ(pixel(pf, 320, 120, 210), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(pf, 320, 5, 5)[3], 0);
}

TEST_F(ExportCommands, CancelLeavesNothingBehind) {
  fs::path video = media::video_h264_aac(2.0);
  std::vector<json> lines;
  json mp4 = {{"videoPath", video.string()},
              {"outputPath", (dir() / "c.mp4").string()},
              {"fps", 25},
              {"band", {0, 160, 320, 80}},
              {"keep", {{0, 1}, {1.2, 2}}}};
  json png = {{"videoPath", video.string()},
              {"outputPath", (dir() / "c frames").string()},
              {"fps", 25},
              {"format", "png"},
              {"outWidth", 320},
              {"outHeight", 240},
              {"band", {0, 160, 320, 80}}};
  lines.push_back(start(mp4, "a"));
  lines.push_back(start(png, "b"));
  // Half the frames: both encoders keep waiting for more until cancelled.
  lines.push_back(frames("$a", cat({patch_record(0, 160, 8, 8, {1, 2, 3, 255}), run_record(1, 20)}), false, "fa"));
  lines.push_back(frames("$b", cat({patch_record(0, 160, 8, 8, {1, 2, 3, 255}), run_record(1, 20)}), false, "fb"));
  lines.push_back({{"sleep_ms", 300}});
  lines.push_back({{"cmd", "export_stream_cancel"}, {"id", "ca"}, {"args", {{"job", "$a"}}}});
  lines.push_back({{"cmd", "export_stream_cancel"}, {"id", "cb"}, {"args", {{"job", "$b"}}}});
  lines.push_back({{"cmd", "export_stream_cancel"}, {"id", "again"}, {"args", {{"job", "$a"}}}});
  lines.push_back(finish("late", "$a"));
  lines.push_back(frames("$b", run_record(1, 1), false, "late_frames"));
  auto res = invoke_script(lines);
  expect_ok(res, "fa");
  expect_ok(res, "fb");
  EXPECT_TRUE((*answer(res, "ca"))["ok"].is_null());
  EXPECT_TRUE((*answer(res, "cb"))["ok"].is_null());
  EXPECT_TRUE((*answer(res, "again"))["ok"].is_null());
  EXPECT_EQ(error_of(res, "late"), "This export is not running.");
  EXPECT_EQ(error_of(res, "late_frames"), "This export is not running.");
  for (double p : percents(res)) EXPECT_LT(p, 100);
  EXPECT_FALSE(leftovers());
  EXPECT_FALSE(fs::exists(dir() / "c.mp4"));
  EXPECT_FALSE(fs::exists(dir() / "c frames"));
}

// A second export to a file a running export writes is refused, however the
// path is spelled, and the first export's file comes out whole.
TEST_F(ExportCommands, OneExportPerOutput) {
  fs::path video = media::video_h264_aac(2.0);  // 50 frames
  fs::path out = dir() / "clip.mp4";
  fs::create_directory_symlink(dir(), root() / "link");
  auto args = [&](const fs::path& output, bool band) {
    json a = {{"videoPath", video.string()}, {"outputPath", output.string()}, {"fps", 25}};
    if (band) a["band"] = {0, 160, 320, 80};
    return a;
  };
  const std::string busy =
      "This file is already being exported. Wait for that export to finish or cancel it, or choose another name.";
  std::vector<json> lines = {start(args(out, true))};
  const fs::path spellings[] = {out, root() / "link" / "clip.mp4", dir() / "sub" / ".." / "clip.mp4",
                                dir() / "clip.part.mp4"};  // the first export's partial file
  for (size_t i = 0; i < std::size(spellings); i++)
    lines.push_back(start(args(spellings[i], false), "dup" + std::to_string(i)));
  // Two starts to one new name at the same moment: one of them runs.
  for (const char* id : {"t1", "t2"}) {
    json l = start(args(dir() / "two.mp4", false), id);
    l["await"] = false;
    lines.push_back(l);
  }
  lines.push_back({{"wait", "all"}});
  lines.push_back(frames("$job", cat({patch_record(0, 160, 8, 8, {255, 0, 0, 255}), run_record(1, 49)})));
  lines.push_back(finish());
  lines.push_back(start(args(out, false), "again"));  // free once the first has finished
  for (const char* id : {"$t1", "$t2", "$again"})
    lines.push_back({{"cmd", "export_stream_cancel"}, {"args", {{"job", id}}}});
  auto res = invoke_script(lines);
  for (size_t i = 0; i < std::size(spellings); i++) EXPECT_EQ(error_of(res, "dup" + std::to_string(i)), busy) << i;
  EXPECT_NE(error_of(res, "t1") == busy, error_of(res, "t2") == busy) << error_of(res, "t1") << error_of(res, "t2");
  ASSERT_EQ(error_of(res, "fin"), "(no error)");
  expect_ok(res, "again");
  json j = probe(out);
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["streams"][0]["nb_frames"], "50");
  EXPECT_EQ(frame_rgba(out, 49).size(), 320u * 240 * 4);  // every frame decodes
  EXPECT_FALSE(leftovers());
  EXPECT_FALSE(fs::exists(dir() / "two.mp4"));
}

TEST_F(ExportCommands, EncoderDoneBeforeTheLastCaptionFrames) {
  // 330 caption frames for a 300-frame source: with shortest=1 the encoder
  // ends with the picture and stops reading; the export still succeeds.
  fs::path video = media::video_h264_aac(2.0);  // 50 frames
  json args = {{"videoPath", video.string()},
               {"outputPath", (dir() / "long.mp4").string()},
               {"fps", 25},
               {"band", {0, 160, 320, 80}}};
  auto res = invoke_script({start(args),
                            frames("$job", cat({run_record(0, 55)}), false, "b1"),
                            frames("$job", cat({run_record(0, 4000)}), true, "b2"),
                            {{"sleep_ms", 200}},
                            frames("$job", run_record(1, 10), false, "b3"),
                            finish()});
  expect_ok(res, "b1");
  expect_ok(res, "b2");
  expect_ok(res, "b3");
  ASSERT_EQ(error_of(res, "fin"), "(no error)");
  EXPECT_EQ(probe(dir() / "long.mp4")["streams"][0]["nb_frames"], "50");
  EXPECT_FALSE(leftovers());
}

// A source cut short passes the probe, and its encoder succeeds where the
// picture ends: the export fails with where the file stopped being readable,
// whether the encoder's early end shows at a frames call or at the finish, and
// leaves nothing under the user's name.
TEST_F(ExportCommands, CutShortSourceIsAFailure) {
  fs::path video = media::cut_short_mp4();
  auto info = invoke("get_video_info", {{"path", video.string()}});
  ASSERT_TRUE(info.ok()) << info.err;
  EXPECT_DOUBLE_EQ(info.answer["duration"].get<double>(), 12.0);
  fs::path kept = dir() / "kept.mp4";
  std::ofstream(kept) << "an earlier export";
  json plain = {{"videoPath", video.string()}, {"outputPath", kept.string()}, {"fps", 25}};
  json banded = {{"videoPath", video.string()},
                 {"outputPath", (dir() / "banded.mp4").string()},
                 {"fps", 25},
                 {"band", {0, 160, 320, 80}}};
  json cut = {{"videoPath", video.string()},
              {"outputPath", (dir() / "cut.mp4").string()},
              {"fps", 25},
              {"keep", {{0, 1}, {2, 12}}}};
  // Caption frames for the whole 12 s in batches of 60, as the interface sends them.
  std::vector<json> lines = {start(plain, "plain"), finish("fin_plain", "$plain"), start(banded, "banded")};
  for (int b = 0; b < 5; ++b)
    lines.push_back(frames("$banded", cat({patch_record(0, 160, 8, 8, {9, 9, 9, 255}), run_record(1, 59)}), false,
                           "b" + std::to_string(b)));
  lines.push_back(finish("fin_banded", "$banded"));
  lines.push_back({{"cmd", "export_stream_cancel"}, {"args", {{"job", "$banded"}}}});
  lines.push_back(start(cut, "cut"));
  lines.push_back(finish("fin_cut", "$cut"));
  auto res = invoke_script(lines);

  const std::regex damaged(
      R"(The video could only be read up to 0:0([0-9])\.[0-9] of 0:12\.0\. The file may be damaged\.)");
  std::smatch m;
  std::string plain_error = error_of(res, "fin_plain");
  ASSERT_TRUE(std::regex_match(plain_error, m, damaged)) << plain_error;
  int readable = std::stoi(m[1]);
  EXPECT_TRUE(readable >= 2 && readable <= 4) << plain_error;  // the first 30 % of the bytes hold about 3.6 s
  EXPECT_EQ(std::ifstream(kept).rdbuf() ? fs::file_size(kept) : 0, std::string("an earlier export").size());
  std::string banded_error;
  for (const auto& id : {"b0", "b1", "b2", "b3", "b4", "fin_banded"})
    if (banded_error.empty() && error_of(res, id) != "(no error)") banded_error = error_of(res, id);
  EXPECT_TRUE(std::regex_match(banded_error, damaged)) << banded_error;
  // Through cuts the time is the source's own: past the cut second.
  std::string cut_error = error_of(res, "fin_cut");
  ASSERT_TRUE(std::regex_match(cut_error, m, damaged)) << cut_error;
  EXPECT_EQ(std::stoi(m[1]), readable) << cut_error;
  EXPECT_FALSE(fs::exists(dir() / "banded.mp4"));
  EXPECT_FALSE(fs::exists(dir() / "cut.mp4"));
  EXPECT_FALSE(leftovers());
  for (double p : percents(res)) EXPECT_LT(p, 100);
}

// A container that outlasts the streams an export reads (a subtitle track
// that ends late, a sound that runs on past the picture) is a healthy file:
// its export succeeds, with the picture as long as the source's.
TEST_F(ExportCommands, ContainerLongerThanThePictureExports) {
  fs::path longer_sound = dir() / "sound_runs_on.mp4";
  ASSERT_EQ(run({"ffmpeg",
                 "-v",
                 "error",
                 "-f",
                 "lavfi",
                 "-i",
                 "testsrc=size=320x240:rate=25:duration=2",
                 "-f",
                 "lavfi",
                 "-i",
                 "sine=frequency=440:sample_rate=44100:duration=3",
                 "-c:v",
                 "libx264",
                 "-pix_fmt",
                 "yuv420p",
                 "-preset",
                 "ultrafast",
                 "-c:a",
                 "aac",
                 longer_sound.string()}),
            0);
  struct Case {
    std::string name;
    fs::path source;
    json extra;
    int caption_frames;  // 0: no band
    double picture;      // seconds of picture written
  } cases[] = {
      {"mp4", media::late_subtitle_clip("mp4"), json::object(), 0, 5},
      {"mkv", media::late_subtitle_clip("mkv"), json::object(), 0, 5},
      {"mp4_band", media::late_subtitle_clip("mp4"), json::object(), 125, 5},
      // Kept ranges past the picture's end keep what there is of it.
      {"mkv_cut", media::late_subtitle_clip("mkv"), {{"keep", {{0, 2}, {3, 9.2}}}}, 0, 4},
      {"longer_sound", longer_sound, json::object(), 0, 2},
  };
  // All encoders run at once; the finishes wait for each in turn.
  std::vector<json> lines, finishes;
  for (const auto& c : cases) {
    json a = {{"videoPath", c.source.string()}, {"outputPath", (dir() / (c.name + ".mp4")).string()}, {"fps", 25}};
    a.update(c.extra);
    if (c.caption_frames) a["band"] = {0, 160, 320, 80};
    lines.push_back(start(a, c.name));
    if (c.caption_frames)
      lines.push_back(frames("$" + c.name, cat({patch_record(0, 160, 8, 8, {255, 0, 0, 255}),
                                                run_record(1, uint32_t(c.caption_frames - 1))})));
    finishes.push_back(finish("fin_" + c.name, "$" + c.name));
  }
  lines.insert(lines.end(), finishes.begin(), finishes.end());
  auto res = invoke_script(lines);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(error_of(res, "fin_" + c.name), "(no error)");
    json j = probe(dir() / (c.name + ".mp4"));
    ASSERT_TRUE(j.is_object());
    EXPECT_NEAR(std::stod(j["streams"][0]["duration"].get<std::string>()), c.picture, 0.1);
  }
  EXPECT_FALSE(leftovers());
}

// The caption frames are the picture's other input: a stream of them that
// ends before the video fails the export with where it ended, though the
// sound runs on to the end; frames enough, or more than enough, succeed.
TEST_F(ExportCommands, CaptionStreamShortOfTheVideoFails) {
  fs::path video = media::video_h264_aac(2.0);  // 50 frames at 25 fps
  fs::path voice = media::sine_wav(2.0);
  auto patch_then = [](uint32_t repeats) {
    return cat({patch_record(0, 160, 8, 8, {255, 0, 0, 255}), run_record(1, repeats)});
  };
  struct Case {
    std::string name;
    json args;
    std::optional<Bytes> body;  // none: finished without a batch
    std::string error;          // empty: succeeds
    int frames = 0;             // of the video, when it succeeds
  } cases[] = {
      {"none",
       {{"videoPath", video.string()}},
       std::nullopt,
       "The captions ended at 0:00.0 of 0:02.0. Try the export again."},
      {"thirty",
       {{"videoPath", video.string()}},
       patch_then(29),
       "The captions ended at 0:01.2 of 0:02.0. Try the export again."},
      // A sound file's picture is generated to its length; its sound runs to the end.
      {"voice",
       {{"videoPath", voice.string()}, {"outWidth", 320}, {"outHeight", 240}},
       patch_then(19),
       "The captions ended at 0:00.8 of 0:02.0. Try the export again."},
      {"layer",
       {{"videoPath", video.string()}, {"format", "png"}, {"outWidth", 320}, {"outHeight", 240}},
       patch_then(9),
       "The captions ended at 0:00.4 of 0:02.0. Try the export again."},
      {"longest", {{"videoPath", video.string()}}, patch_then(4294967295u), "", 50},
      // One frame short of the video is within what a whole export may lack.
      {"frame_short", {{"videoPath", video.string()}}, patch_then(48), "", 49},
  };
  std::vector<json> lines, finishes;
  for (const auto& c : cases) {
    json a = c.args;
    bool png = a.contains("format");
    a["outputPath"] = (dir() / (c.name + (png ? "" : ".mp4"))).string();
    a["fps"] = 25;
    a["band"] = {0, 160, 320, 80};
    lines.push_back(start(a, c.name));
    if (c.body) lines.push_back(frames("$" + c.name, *c.body, false, "b_" + c.name));
    finishes.push_back(finish("fin_" + c.name, "$" + c.name));
  }
  lines.insert(lines.end(), finishes.begin(), finishes.end());
  auto res = invoke_script(lines);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.body) expect_ok(res, "b_" + c.name);
    if (!c.error.empty()) {
      EXPECT_EQ(error_of(res, "fin_" + c.name), c.error);
      EXPECT_FALSE(fs::exists(dir() / c.name));
      EXPECT_FALSE(fs::exists(dir() / (c.name + ".mp4")));
      continue;
    }
    ASSERT_EQ(error_of(res, "fin_" + c.name), "(no error)");
    json j = probe(dir() / (c.name + ".mp4"));
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["streams"][0]["nb_frames"], std::to_string(c.frames));
  }
  EXPECT_FALSE(leftovers());
}

// An encoder that stops mid-way: the frames call and the finish answer with
// ffmpeg's own reason, not only that it stopped reading.
TEST_F(ExportCommands, StoppedEncoderSaysWhy) {
  fs::path video = media::video_h264_aac(4.0);
  json args = {{"videoPath", video.string()},
               {"outputPath", (dir() / "big.mp4").string()},
               {"fps", 25},
               {"band", {0, 160, 320, 80}}};
  // Two batches, the second once the frame writer has met the first: a frames
  // call answers with what the writer found before it.
  auto all_frames = [&](const std::string& job) {
    std::vector<json> l;
    for (int b = 0; b < 2; ++b) {
      if (b > 0) l.push_back({{"sleep_ms", 500}});
      l.push_back(frames(job, cat({patch_record(0, 160, 64, 64, {200, 10, 10, 255}), run_record(1, 49)}), false,
                         job.substr(1) + "_b" + std::to_string(b)));
    }
    return l;
  };

  // A file-size limit on the process, inherited by ffmpeg: with the signal
  // ignored its writes fail with EFBIG, as a full disk fails them with ENOSPC.
  fs::path limited = dir() / "limited";
  write_script(limited,
               "exec /usr/bin/python3 -c 'import os, resource, signal, sys\n"
               "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
               "resource.setrlimit(resource.RLIMIT_FSIZE, (40000, 40000))\n"
               "os.execv(sys.argv[1], sys.argv[1:])' \"" +
                   invoke_path() + "\" \"$@\"");
  std::vector<json> lines = {start(args, "full")};
  for (auto& l : all_frames("$full")) lines.push_back(l);
  lines.push_back(finish("fin_full", "$full"));
  auto res = invoke_script(lines, limited.string());
  std::string full = error_of(res, "fin_full");
  EXPECT_EQ(full.rfind("FFmpeg failed: ", 0), 0u) << full;
  EXPECT_NE(full.find("File too large"), std::string::npos) << full;
  EXPECT_EQ(full.find('\n'), std::string::npos) << full;
  EXPECT_FALSE(fs::exists(dir() / "big.mp4"));
  EXPECT_FALSE(leftovers());

  // ffmpeg killed from outside half a second after it starts.
  fs::path tools = dir() / "tools";
  std::string harness = harness_copy_in(tools);
  write_script(tools / "ffmpeg",
               "case \" $* \" in *\" -progress \"*) (sleep 0.5; kill -9 $$) & ;; esac\nexec ffmpeg \"$@\"");
  lines = {start(args, "a"), {{"sleep_ms", 2500}}};
  for (auto& l : all_frames("$a")) lines.push_back(l);
  lines.push_back({{"cmd", "export_stream_cancel"}, {"args", {{"job", "$a"}}}});
  lines.push_back(start(args, "b"));
  lines.push_back({{"sleep_ms", 2500}});
  lines.push_back(finish("fin_b", "$b"));
  res = invoke_script(lines, harness);
  EXPECT_EQ(error_of(res, "a_b1"), "FFmpeg failed: Killed (signal 9)");
  EXPECT_EQ(error_of(res, "fin_b"), "FFmpeg failed: Killed (signal 9)");
  EXPECT_FALSE(fs::exists(dir() / "big.mp4"));
  EXPECT_FALSE(leftovers());
}

TEST_F(ExportCommands, FramesRefusals) {
  fs::path video = media::video_h264_aac(1.0);
  json plain = {{"videoPath", video.string()}, {"outputPath", (dir() / "p.mp4").string()}, {"fps", 25}};
  // A thin band: its frames fit the pipe's buffer, so the writer gets to the
  // bad patch whether or not ffmpeg has started reading.
  json banded = {{"videoPath", video.string()},
                 {"outputPath", (dir() / "q.mp4").string()},
                 {"fps", 25},
                 {"band", {0, 232, 320, 8}}};
  Bytes good = run_record(0, 1);
  std::vector<json> lines = {start(plain, "plain"), start(banded, "banded")};
  auto add = [&](json line, const std::string& id) {
    line["id"] = id;
    lines.push_back(line);
  };
  json no_header = frames("$banded", good);
  no_header["headers"] = json::object();
  add(no_header, "no_header");
  json upper = frames("$banded", good);
  upper["headers"] = {{"X-Job", "$banded"}};
  add(upper, "upper_header");
  json ctrl = frames("$banded", good);
  ctrl["headers"]["x-job"] = "abc\x01";
  add(ctrl, "ctrl_header");
  json empty_id = frames("$banded", good);
  empty_id["headers"]["x-job"] = "";
  add(empty_id, "empty_id");
  add(frames("$plain", good), "no_band");
  add(frames("$plain", {9}), "no_band_bad");
  add(frames("$banded", {}), "empty_body");
  add(frames("$banded", cat({good, {7}})), "unknown");
  add(frames("$banded", {0, 1, 0}), "short");
  add(frames("$banded", {2, 0, 0, 0, 0, 232, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3}), "short_frame");
  json bad_deflate = frames("$banded", {1, 2, 3, 4, 5});
  bad_deflate["headers"]["x-enc"] = "deflate";
  add(bad_deflate, "bad_deflate");
  json capital = frames("$banded", good);
  capital["headers"]["x-enc"] = "Deflate";
  add(capital, "capital_enc");
  lines.push_back({{"cmd", "export_stream_frames"}, {"id", "json_body"}, {"args", json::object()}});
  // A patch outside the band refuses its batch and fails the job; the next
  // batch is refused with it.
  add(frames("$banded", patch_record(0, 150, 2, 2, {1, 1, 1, 1})), "outside");
  add(frames("$banded", good), "after_outside");
  lines.push_back(finish("fin_plain", "$plain"));
  lines.push_back(finish("fin_banded", "$banded"));
  lines.push_back(finish("fin_unknown", "nope"));
  auto res = invoke_script(lines);
  EXPECT_EQ(error_of(res, "no_header"), "missing x-job header");
  expect_ok(res, "upper_header");
  EXPECT_EQ(error_of(res, "ctrl_header"), "missing x-job header");
  EXPECT_EQ(error_of(res, "empty_id"), "This export is not running.");
  EXPECT_EQ(error_of(res, "no_band"), "This export has stopped taking frames.");
  EXPECT_EQ(error_of(res, "no_band_bad"), "unknown caption record 9");
  expect_ok(res, "empty_body");
  EXPECT_EQ(error_of(res, "unknown"), "unknown caption record 7");
  EXPECT_EQ(error_of(res, "short"), "a caption batch was cut short");
  EXPECT_EQ(error_of(res, "short_frame"), "a caption frame was cut short");
  EXPECT_EQ(error_of(res, "bad_deflate").rfind("a caption batch could not be read: ", 0), 0u)
      << error_of(res, "bad_deflate");
  expect_ok(res, "capital_enc");
  EXPECT_EQ(error_of(res, "json_body"), "missing x-job header");
  EXPECT_EQ(error_of(res, "outside"), "A caption frame fell outside the caption band.");
  EXPECT_EQ(error_of(res, "after_outside"), "A caption frame fell outside the caption band.");
  ASSERT_EQ(error_of(res, "fin_plain"), "(no error)");
  EXPECT_TRUE(fs::exists(dir() / "p.mp4"));
  EXPECT_EQ(error_of(res, "fin_banded"), "A caption frame fell outside the caption band.");
  EXPECT_FALSE(fs::exists(dir() / "q.mp4"));
  EXPECT_EQ(error_of(res, "fin_unknown"), "This export is not running.");
  EXPECT_FALSE(leftovers());
}

// What one caption batch can cost the intake: a body claiming a patch far
// larger than the band is refused before its pixels are held, a body of more
// runs than one batch holds is refused, and a full batch of runs is merged as
// it is read. The harness's peak memory with these bodies stays within a
// batch's bound of its peak without them.
TEST_F(ExportCommands, BatchMemoryIsBounded) {
  fs::path video = media::video_h264_aac(2.0);
  json args = {{"videoPath", video.string()},
               {"outputPath", (dir() / "m.mp4").string()},
               {"fps", 25},
               {"band", {0, 160, 320, 80}}};
  Bytes bomb = patch_record(0, 160, 6000, 6000, {0, 0, 0, 0});  // 144 MB of pixels for a 100 KB band
  Bytes too_many(20u * 1024 * 1024, 0);                         // 20 MB of blank and repeat runs
  for (size_t i = 0; i < too_many.size(); i += 10) too_many[i + 5] = 1;
  Bytes full(too_many.begin(), too_many.begin() + 8u * 1024 * 1024 - 8u * 1024 * 1024 % 10);

  // The harness runs under a watcher that keeps its peak resident size.
  std::ofstream(dir() / "peak.py") << R"(import subprocess, sys, time
p = subprocess.Popen(sys.argv[2:])
peak = 0
while p.poll() is None:
    try:
        for line in open("/proc/%d/status" % p.pid):
            if line.startswith("VmHWM:"):
                peak = max(peak, int(line.split()[1]))
    except OSError:
        pass
    time.sleep(0.005)
open(sys.argv[1], "w").write(str(peak))
sys.exit(p.returncode)
)";
  fs::path peak_file = dir() / "peak";
  write_script(dir() / "measured", "exec python3 \"" + (dir() / "peak.py").string() + "\" \"" + peak_file.string() +
                                       "\" \"" + invoke_path() + "\" \"$@\"");
  auto measured = [&](bool awkward) {
    std::vector<json> lines = {start(args, "job"), frames("$job", full, true, "full")};
    if (awkward) {
      lines.push_back(frames("$job", too_many, true, "too_many"));
      lines.push_back(frames("$job", bomb, true, "bomb"));
      lines.push_back(frames("$job", run_record(0, 1), false, "after"));
    } else {
      // The runs above cover no frame: the video's 50 make the export whole.
      lines.push_back(frames("$job", run_record(0, 50), false, "whole"));
    }
    lines.push_back(finish());
    lines.push_back({{"sleep_ms", 300}});  // time for the last look at the peak
    auto res = invoke_script(lines, (dir() / "measured").string());
    long peak_kb = 0;
    std::ifstream(peak_file) >> peak_kb;
    return std::make_pair(res, peak_kb);
  };
  auto [calm, calm_kb] = measured(false);
  expect_ok(calm, "full");
  ASSERT_EQ(error_of(calm, "fin"), "(no error)");
  auto [res, peak_kb] = measured(true);
  expect_ok(res, "full");
  EXPECT_EQ(error_of(res, "too_many"), "a caption batch was too large");
  EXPECT_EQ(error_of(res, "bomb"), "A caption frame fell outside the caption band.");
  EXPECT_EQ(error_of(res, "after"), "A caption frame fell outside the caption band.");
  EXPECT_EQ(error_of(res, "fin"), "A caption frame fell outside the caption band.");
  EXPECT_FALSE(leftovers());
  ASSERT_GT(calm_kb, 0);
  std::printf("harness peak: %ld KiB, %ld KiB without the awkward bodies\n", peak_kb, calm_kb);
  // One batch may cost 8 MiB of records and two bands (more under the sanitizers,
  // which hold on to freed memory); the bomb alone would take 288 MB.
  EXPECT_LT(peak_kb - calm_kb, 64 * 1024);
}

// A screen recording of odd size exported without an output size: the last
// column and row are dropped (no scaling), the band and patches keep their
// places, and a band reaching the dropped row is clipped.
TEST_F(ExportCommands, OddFrameSizes) {
  auto clip = [&](const std::string& size) {
    fs::path p = dir() / ("odd_" + size + ".mp4");
    EXPECT_EQ(run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25:duration=1", "-c:v",
                   "libx264", "-pix_fmt", "yuv444p", "-preset", "ultrafast", p.string()}),
              0);
    return p;
  };
  fs::path both = clip("853x479"), wide = clip("853x480");
  json banded = {{"videoPath", both.string()},
                 {"outputPath", (dir() / "a.mp4").string()},
                 {"fps", 25},
                 {"band", {0, 399, 853, 80}},
                 {"glass", {{"sigma", 4}, {"opacity", 1}}}};
  json plain = {{"videoPath", wide.string()}, {"outputPath", (dir() / "b.mp4").string()}, {"fps", 25}};
  auto res = invoke_script({start(banded, "a"),
                            frames("$a", cat({patch_record(833, 459, 20, 20, {255, 0, 0, 255}), run_record(1, 24)})),
                            finish("fin_a", "$a"), start(plain, "b"), finish("fin_b", "$b")});
  ASSERT_EQ(error_of(res, "fin_a"), "(no error)");
  ASSERT_EQ(error_of(res, "fin_b"), "(no error)");
  struct Case {
    fs::path out;
    int w, h;
  } cases[] = {{dir() / "a.mp4", 852, 478}, {dir() / "b.mp4", 852, 480}};
  for (const auto& c : cases) {
    json j = probe(c.out);
    ASSERT_TRUE(j.is_object()) << c.out;
    EXPECT_EQ(j["streams"][0]["width"], c.w) << c.out;
    EXPECT_EQ(j["streams"][0]["height"], c.h) << c.out;
  }
  // The patch sits where it was drawn, up to the new edge.
  auto f = frame_rgba(dir() / "a.mp4", 10);
  auto red = pixel(f, 852, 845, 470);
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[1], 60);
  EXPECT_GT(pixel(f, 852, 851, 477)[0], 200);
  EXPECT_FALSE(leftovers());
}

TEST_F(ExportCommands, PngFolders) {
  fs::path video = media::video_h264_aac(1.0);
  auto args = [&](const fs::path& out) {
    return json{{"videoPath", video.string()},
                {"outputPath", out.string()},
                {"fps", 25},
                {"format", "png"},
                {"outWidth", 160},
                {"outHeight", 120},
                {"band", {0, 80, 160, 40}}};
  };
  fs::path percent = dir() / "50% off";
  fs::path taken = dir() / "taken";
  fs::create_directories(taken);
  fs::path foreign = dir() / "mine";
  fs::create_directories(dir() / "mine.part");
  std::ofstream(dir() / "mine.part" / "notes.txt") << "keep me";
  fs::path leftover = dir() / "again";
  fs::create_directories(dir() / "again.part");
  std::ofstream(dir() / "again.part" / "000001.png") << "old frame";
  Bytes body = run_record(0, 25);
  auto res = invoke_script({start(args(percent), "pct"), frames("$pct", body), finish("fin_pct", "$pct"),
                            start(args(taken), "taken"), start(args(foreign), "foreign"), start(args(leftover), "left"),
                            frames("$left", body), finish("fin_left", "$left")});
  ASSERT_EQ(error_of(res, "fin_pct"), "(no error)");
  EXPECT_TRUE(fs::exists(percent / "000001.png"));
  EXPECT_TRUE(fs::exists(percent / "000025.png"));
  EXPECT_EQ(error_of(res, "taken"), taken.string() + " already exists. Choose a new folder name.");
  EXPECT_EQ(error_of(res, "foreign"),
            "A folder named " + (dir() / "mine.part").string() + " is in the way. Move or rename it and try again.");
  EXPECT_TRUE(fs::exists(dir() / "mine.part" / "notes.txt"));
  ASSERT_EQ(error_of(res, "fin_left"), "(no error)");
  EXPECT_GT(fs::file_size(leftover / "000001.png"), 9u);
}

TEST_F(ExportCommands, FailedSaveKeepsWhatWasThere) {
  // A folder with the user's files where the export should go: the move
  // fails, the folder keeps its contents and the partial output stays.
  fs::path video = media::video_h264_aac(1.0);
  fs::path out = dir() / "taken.mp4";
  fs::create_directories(out);
  std::ofstream(out / "mine.txt") << "keep me";
  auto res = invoke_script(
      {start({{"videoPath", video.string()}, {"outputPath", out.string()}, {"fps", 25}}), finish()});
  EXPECT_EQ(error_of(res, "fin"), "Could not save " + out.string() + ": Is a directory (os error 21)");
  EXPECT_TRUE(fs::exists(out / "mine.txt"));
  EXPECT_TRUE(fs::exists(dir() / "taken.part.mp4"));
  EXPECT_FALSE(fs::exists(dir() / "taken.part.ffgraph"));
  for (double p : percents(res)) EXPECT_LT(p, 100);
}

TEST_F(ExportCommands, CutsBleepsAndSound) {
  fs::path video = media::video_h264_aac(2.0);
  fs::path sound = media::sine_wav(2.0);
  // A MOV with PCM sound: stream copy into MP4 would fail.
  fs::path pcm = dir() / "pcm.mov";
  ASSERT_EQ(run({"ffmpeg", "-v", "error", "-i", video.string(), "-c:v", "copy", "-c:a", "pcm_s16le", pcm.string()}), 0);
  std::vector<json> lines = {
      start({{"videoPath", video.string()},
             {"outputPath", (dir() / "cut.mp4").string()},
             {"fps", 25},
             {"keep", {{0, 0.6}, {1.0, 1.8}}},
             {"bleeps", {{0.2, 0.4}, {1.2, 1.3}}}},
            "cut"),
      finish("fin_cut", "$cut"),
      start({{"videoPath", video.string()},
             {"outputPath", (dir() / "bleep.mp4").string()},
             {"fps", 25},
             {"bleeps", {{0.5, 1.5}}},
             {"audioFile", sound.string()}},
            "bleep"),
      finish("fin_bleep", "$bleep"),
      start({{"videoPath", pcm.string()}, {"outputPath", (dir() / "pcm.mp4").string()}, {"fps", 25}}, "pcm"),
      finish("fin_pcm", "$pcm"),
      start({{"videoPath", sound.string()},
             {"outputPath", (dir() / "voice.mp4").string()},
             {"fps", 25},
             {"outWidth", 64},
             {"outHeight", 64},
             {"background", "##1a2B3c"},
             {"keep", {{0.5, 1.5}}}},
            "voice"),
      finish("fin_voice", "$voice"),
  };
  auto res = invoke_script(lines);
  for (std::string id : {"fin_cut", "fin_bleep", "fin_pcm", "fin_voice"})
    ASSERT_EQ(error_of(res, id), "(no error)") << id;
  EXPECT_NEAR(duration_of(dir() / "cut.mp4"), 1.4, 0.1);
  EXPECT_NEAR(duration_of(dir() / "bleep.mp4"), 2.0, 0.1);
  EXPECT_NEAR(duration_of(dir() / "voice.mp4"), 1.0, 0.1);
  json pj = probe(dir() / "pcm.mp4");
  EXPECT_EQ(pj["streams"][1]["codec_name"], "aac");
  json vj = probe(dir() / "voice.mp4");
  EXPECT_EQ(vj["streams"][0]["width"], 64);

  // The bleeped second is the 1 kHz tone: its level is well above the quiet
  // test tone's and it has no 440 Hz left in it.
  auto level = [&](const fs::path& f, const std::string& from, const std::string& to, const std::string& filter) {
    std::string err;
    run({"ffmpeg", "-v", "info", "-ss", from, "-to", to, "-i", f.string(), "-af",
         filter + "astats=measure_overall=RMS_level:measure_perchannel=none", "-f", "null", "-"},
        nullptr, &err);
    size_t at = err.rfind("RMS level dB: ");
    return at == std::string::npos ? -1000.0 : std::stod(err.substr(at + 14));
  };
  const std::string at440 = "bandpass=f=440:width_type=q:width=20,", at1k = "bandpass=f=1000:width_type=q:width=20,";
  double tone = level(dir() / "bleep.mp4", "0.7", "1.3", "");
  EXPECT_NEAR(tone, -12, 4);  // the tone's amplitude 0.125 × 2.83
  EXPECT_GT(level(dir() / "bleep.mp4", "0.7", "1.3", at1k), level(dir() / "bleep.mp4", "0.7", "1.3", at440) + 20);
  EXPECT_GT(level(dir() / "bleep.mp4", "0.05", "0.4", at440), level(dir() / "bleep.mp4", "0.05", "0.4", at1k) + 20);
}

// Sound whose container tells no length (guessed from the bit rate of its
// quiet start at about 11 s and 90 s) exports its own 6 s, and its progress
// counts towards them.
TEST_F(ExportCommands, SoundWithAGuessedLengthExportsItsOwn) {
  std::vector<json> lines;
  for (std::string kind : {"mp3", "adts"}) {
    lines.push_back(start({{"videoPath", media::quiet_start_sound(kind).string()},
                           {"outputPath", (dir() / (kind + ".mp4")).string()},
                           {"fps", 25},
                           {"outWidth", 64},
                           {"outHeight", 64}},
                          kind));
    lines.push_back(finish("fin_" + kind, "$" + kind));
  }
  auto res = invoke_script(lines);
  for (std::string kind : {"mp3", "adts"}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(error_of(res, "fin_" + kind), "(no error)");
    EXPECT_NEAR(duration_of(dir() / (kind + ".mp4")), 6.0, 0.1);
  }
  int counted = 0;
  for (const auto& l : res) {
    if (!l.is_object() || l.value("event", "") != "export-progress") continue;
    double total = l["payload"]["total_duration"].get<double>();
    if (total == 0) continue;  // the finish's own event
    EXPECT_NEAR(total, 6.0, 0.05);
    ++counted;
  }
  EXPECT_GT(counted, 0);
}

// A recording written to a pipe tells no length: it exports as long as its
// packets last, its progress counts towards that, and a cut lands where the
// timeline, which shows that length, puts it. The source is red for 2.5 s,
// then blue.
TEST_F(ExportCommands, ARecordingThatTellsNoLengthExportsWholeAndCutsWhereShown) {
  const std::string source = media::piped_recording("webm_halves").string();
  auto res = invoke_script({
      start({{"videoPath", source}, {"outputPath", (dir() / "whole.mp4").string()}, {"fps", 25}}, "whole"),
      finish("fin_whole", "$whole"),
      start({{"videoPath", source},
             {"outputPath", (dir() / "cut.mp4").string()},
             {"fps", 25},
             {"keep", {{0, 1}, {2, 6}}}},
            "cut"),
      finish("fin_cut", "$cut"),
  });
  ASSERT_EQ(error_of(res, "fin_whole"), "(no error)");
  ASSERT_EQ(error_of(res, "fin_cut"), "(no error)");
  EXPECT_NEAR(duration_of(dir() / "whole.mp4"), 6.0, 0.1);
  EXPECT_NEAR(duration_of(dir() / "cut.mp4"), 5.0, 0.1);
  int counted = 0;
  for (const auto& l : res) {
    if (!l.is_object() || l.value("event", "") != "export-progress") continue;
    double total = l["payload"]["total_duration"].get<double>();
    if (total == 0) continue;  // a finish's own event
    EXPECT_TRUE(std::fabs(total - 6.0) < 0.05 || std::fabs(total - 5.0) < 0.05) << total;
    ++counted;
  }
  EXPECT_GT(counted, 0);
  auto colour = [&](const std::string& name, int frame) {
    auto p = pixel(frame_rgba(dir() / name, frame), 320, 160, 120);
    return p[0] > 150 && p[2] < 100 ? 'r' : p[2] > 150 && p[0] < 100 ? 'b' : '?';
  };
  // 2.36 s and 2.64 s of the source.
  EXPECT_EQ(colour("whole.mp4", 59), 'r');
  EXPECT_EQ(colour("whole.mp4", 66), 'b');
  // 1.28 s and 1.72 s of the cut are 2.28 s and 2.72 s of the source.
  EXPECT_EQ(colour("cut.mp4", 32), 'r');
  EXPECT_EQ(colour("cut.mp4", 43), 'b');
}

TEST_F(ExportCommands, OpenAndReveal) {
  auto res = invoke_script(
      {{{"cmd", "open_export"}, {"id", "o"}, {"args", {{"path", (dir() / "gone.mp4").string()}}}},
       {{"cmd", "reveal_export"}, {"id", "r"}, {"args", {{"path", (dir() / "gone.mp4").string()}}}},
       {{"cmd", "open_export"}, {"id", "bad"}, {"args", {{"path", 5}}}}});
  EXPECT_EQ(error_of(res, "o"), "The exported file is no longer there.");
  EXPECT_EQ(error_of(res, "r"), "The exported file is no longer there.");
  EXPECT_EQ(error_of(res, "bad"),
            "invalid args `path` for command `open_export`: invalid type: integer `5`, expected a string");
}

namespace {

// What GStreamer, as desktop players use it, shows of a file's picture.
struct Shown {
  int width = -1, height = -1;
  std::string pixel_aspect;
};
Shown shown_by_gstreamer(const fs::path& file) {
  std::string report = gst_discover(file);
  Shown s;
  std::smatch m;
  if (std::regex_search(report, m, std::regex(R"(\n\s*Width: (\d+)\n)"))) s.width = std::stoi(m[1]);
  if (std::regex_search(report, m, std::regex(R"(\n\s*Height: (\d+)\n)"))) s.height = std::stoi(m[1]);
  if (std::regex_search(report, m, std::regex(R"(\n\s*Pixel aspect ratio: (\S+)\n)"))) s.pixel_aspect = m[1];
  return s;
}

}  // namespace

// Every export is shown at the size the stage laid it out: a scale whose
// aspect is not exact writes no odd sample aspect, and an anamorphic source
// (HDV, 1440×1080 shown as 1920×1080) is widened before the band goes on.
TEST_F(ExportCommands, SquarePixels) {
  auto clip = [&](const std::string& name, const std::string& size, const std::string& sar) {
    return generated(name, size, 0.2,
                     {"-vf", "setsar=" + sar, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "ultrafast"});
  };
  const fs::path wide = clip("wide_source.mp4", "1920x1080", "1"), laptop = clip("laptop_source.mp4", "1366x768", "1"),
                 hdv = clip("hdv_source.mp4", "1440x1080", "4/3");
  // The same anamorphic picture filmed turned: a phone's rotation tag, kept
  // only by a stream copy into MOV. Shown 1080×1920.
  const fs::path turned = dir() / "turned_hdv.mov";
  ASSERT_EQ(run({"ffmpeg", "-v", "error", "-i", hdv.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90",
                 turned.string()}),
            0);
  struct Area {
    int x = 0, y = 0, w = 0, h = 0;
  };
  struct Case {
    std::string name;
    json args;
    int w, h;
    Area band;  // none when empty; the patches go at its left and right ends
  } cases[] = {
      {"reframe",
       {{"videoPath", wide.string()}, {"outWidth", 1080}, {"outHeight", 1920}, {"crop", {656, 0, 608, 1080}}},
       1080,
       1920,
       {0, 1344, 1080, 400}},
      {"glass",
       {{"videoPath", laptop.string()},
        {"outWidth", 1920},
        {"outHeight", 1080},
        {"glass", {{"sigma", 8}, {"opacity", 0.7}}}},
       1920,
       1080,
       {0, 840, 1920, 200}},
      {"scale", {{"videoPath", laptop.string()}, {"outWidth", 1920}, {"outHeight", 1080}}, 1920, 1080, {}},
      {"hdv", {{"videoPath", hdv.string()}, {"outWidth", 1920}, {"outHeight", 1080}}, 1920, 1080, {0, 840, 1920, 200}},
      {"hdv_own_size", {{"videoPath", hdv.string()}}, 1920, 1080, {}},
      // At its own size, with the band at the bottom of the shown picture.
      {"hdv_own_size_band", {{"videoPath", hdv.string()}}, 1920, 1080, {0, 880, 1920, 200}},
      {"turned_hdv", {{"videoPath", turned.string()}}, 1080, 1920, {0, 1520, 1080, 400}},
      {"turned_hdv_sized",
       {{"videoPath", turned.string()}, {"outWidth", 1080}, {"outHeight", 1920}},
       1080,
       1920,
       {0, 1520, 1080, 400}},
      {"turned_hdv_reframe",
       {{"videoPath", turned.string()}, {"outWidth", 720}, {"outHeight", 1280}, {"crop", {0, 480, 1080, 1440}}},
       720,
       1280,
       {0, 1000, 720, 200}},
  };
  std::vector<json> lines;
  for (auto& c : cases) {
    c.args["outputPath"] = (dir() / (c.name + ".mp4")).string();
    c.args["fps"] = 25;
    if (c.band.w) {
      c.args["band"] = {c.band.x, c.band.y, c.band.w, c.band.h};
      lines.push_back(start(c.args, c.name));
      // One caption frame, placed in frame pixels: red at the band's left
      // end and blue at its right, clear between.
      std::vector<std::array<uint8_t, 4>> stripes(size_t(c.band.w / 40), {0, 0, 0, 0});
      stripes.front() = {255, 0, 0, 255};
      stripes.back() = {0, 0, 255, 255};
      lines.push_back(
          frames("$" + c.name, cat({stripes_record(uint32_t(c.band.x), uint32_t(c.band.y + 60), 40, 40, stripes),
                                    run_record(1, 4)})));
    } else {
      lines.push_back(start(c.args, c.name));
    }
    lines.push_back(finish("fin_" + c.name, "$" + c.name));
  }
  auto res = invoke_script(lines);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(error_of(res, "fin_" + c.name), "(no error)") << error_of(res, c.name);
    fs::path out = dir() / (c.name + ".mp4");
    json v = probe(out)["streams"][0];
    EXPECT_EQ(v["width"], c.w);
    EXPECT_EQ(v["height"], c.h);
    EXPECT_EQ(v.value("sample_aspect_ratio", "1:1"), "1:1");
    Shown shown = shown_by_gstreamer(out);
    EXPECT_EQ(shown.width, c.w);
    EXPECT_EQ(shown.height, c.h);
    EXPECT_EQ(shown.pixel_aspect, "1/1");
    if (!c.band.w) continue;
    // Both patches where the stage put them, the right one at the band's far end.
    auto f = frame_rgba(out, 2);
    auto red = pixel(f, c.w, c.band.x + 20, c.band.y + 80);
    auto blue = pixel(f, c.w, c.band.x + c.band.w - 20, c.band.y + 80);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[2], 60);
    EXPECT_GT(blue[2], 200);
    EXPECT_LT(blue[0], 60);
  }
}

// Browsers and screen recorders write VP9 with Opus sound; MP4 players do
// not play Opus, so it is encoded to AAC rather than copied.
TEST_F(ExportCommands, OpusSoundBecomesAac) {
  fs::path webm = generated("recording.webm", "160x120", 0.4,
                            {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"});
  ASSERT_EQ(probe(webm)["streams"][1]["codec_name"], "opus");
  fs::path out = dir() / "recording.mp4";
  auto res = invoke_script(
      {start({{"videoPath", webm.string()}, {"outputPath", out.string()}, {"fps", 25}}), finish()});
  ASSERT_EQ(error_of(res, "fin"), "(no error)");
  json j = probe(out);
  ASSERT_EQ(j["streams"].size(), 2u);
  EXPECT_EQ(j["streams"][0]["codec_name"], "h264");
  EXPECT_EQ(j["streams"][1]["codec_name"], "aac");
  EXPECT_NEAR(std::stod(j["streams"][1]["duration"].get<std::string>()), 0.4, 0.1);
}

// Phones' hardware decoders take 8-bit 4:2:0 H.264 alone: a 10-bit or 4:4:4
// source is converted on every road through the export, with or without a
// filter graph.
TEST_F(ExportCommands, Mp4IsEightBit420) {
  auto clip = [&](const std::string& name, const std::string& pixels) {
    return generated(name, "160x120", 0.4,
                     {"-c:v", "libx264", "-pix_fmt", pixels, "-preset", "ultrafast", "-c:a", "aac"});
  };
  const fs::path ten = clip("ten.mp4", "yuv420p10le"), full = clip("full.mp4", "yuv444p");
  ASSERT_EQ(probe(ten)["streams"][0]["profile"], "High 10");
  struct Case {
    std::string name;
    fs::path source;
    json extra;
    bool band;
  } cases[] = {
      {"ten_plain", ten, json::object(), false},
      {"ten_cuts", ten, {{"keep", {{0, 0.2}, {0.24, 0.4}}}}, false},
      {"ten_band", ten, json::object(), true},
      {"full_plain", full, json::object(), false},
  };
  std::vector<json> lines;
  for (const auto& c : cases) {
    json a = {{"videoPath", c.source.string()}, {"outputPath", (dir() / (c.name + ".mp4")).string()}, {"fps", 25}};
    a.update(c.extra);
    if (c.band) a["band"] = {0, 80, 160, 40};
    lines.push_back(start(a, c.name));
    if (c.band)
      lines.push_back(frames("$" + c.name, cat({patch_record(0, 80, 8, 8, {255, 0, 0, 255}), run_record(1, 9)})));
    lines.push_back(finish("fin_" + c.name, "$" + c.name));
  }
  auto res = invoke_script(lines);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(error_of(res, "fin_" + c.name), "(no error)");
    json v = probe(dir() / (c.name + ".mp4"))["streams"][0];
    EXPECT_EQ(v["pix_fmt"], "yuv420p");
    EXPECT_EQ(v["profile"], "High");
  }
}

namespace {

// A flat grey picture (grey reads the same with every matrix) and a tone,
// encoded with the given options.
fs::path grey_clip(const fs::path& dir, const std::string& name, const std::string& size,
                   const std::vector<std::string>& options) {
  fs::path p = dir / name;
  std::vector<std::string> argv = {"ffmpeg",
                                   "-v",
                                   "error",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "color=c=gray:s=" + size + ":r=25:d=0.4",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "sine=frequency=440:sample_rate=48000:duration=0.4",
                                   "-c:v",
                                   "libx264",
                                   "-preset",
                                   "ultrafast"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(p.string());
  std::string err;
  EXPECT_EQ(run(argv, nullptr, &err), 0) << name << ": " << err;
  return p;
}

struct Swatch {
  const char* name;
  std::array<uint8_t, 4> rgba;
};
// Red and yellow, which HD players read as (255,24,0) and (255,210,0) when
// converted with BT.601, and a blue at half opacity.
const Swatch kSwatches[] = {
    {"red", {255, 0, 0, 255}},
    {"yellow", {255, 220, 0, 255}},
    {"half blue", {0, 0, 255, 128}},
};
// A swatch as the preview shows it over a picture of this colour.
std::array<int, 3> shown_over(const Swatch& s, std::array<int, 3> under) {
  std::array<int, 3> out;
  for (int k = 0; k < 3; ++k) out[k] = int(std::lround((s.rgba[k] * s.rgba[3] + under[k] * (255 - s.rgba[3])) / 255.0));
  return out;
}

}  // namespace

void ExportCommands::swatch_export(std::vector<json>& lines, const std::string& name, const fs::path& source,
                                   const json& extra, int band_y) {
  json a = {{"videoPath", source.string()}, {"outputPath", (dir() / (name + "_out.mp4")).string()}, {"fps", 25}};
  a.update(extra);
  if (band_y >= 0) a["band"] = {0, band_y, 640, 360 - band_y};
  lines.push_back(start(a, name));
  if (band_y >= 0) {
    std::vector<std::array<uint8_t, 4>> colours;
    for (const auto& sw : kSwatches) colours.push_back(sw.rgba);
    lines.push_back(
        frames("$" + name, cat({stripes_record(40, uint32_t(band_y + 20), 100, 60, colours), run_record(1, 10)})));
  }
  lines.push_back(finish("fin_" + name, "$" + name));
}

// The captions read back as the preview draws them, through ffmpeg decoding
// with the file's own tags and through mpv's reading of them, from every kind
// of source: players read an untagged picture by its size, so the captions
// are converted with the matrix the output is read with and the output says
// which one it is.
TEST_F(ExportCommands, CaptionColoursAsPlayersReadThem) {
  auto clip = [&](const std::string& name, const std::string& size, std::vector<std::string> options) {
    return grey_clip(dir(), name, size, options);
  };
  const std::vector<std::string> x264 = {"-pix_fmt", "yuv420p"};
  fs::path hd = clip("hd.mp4", "1280x720", x264), tall = clip("tall.mp4", "1080x1920", x264),
           sd = clip("sd.mp4", "852x478", x264), small = clip("small.mp4", "640x360", x264),
           // The matrix tagged alone: a reader that adapts primaries to its
           // display would shift a picture tagged with BT.601's own, captions
           // and all, as it shows that source.
      phone601 = clip("phone601.mp4", "1920x1080", {"-pix_fmt", "yuv420p", "-colorspace", "smpte170m"}),
           ten709 = clip("ten709.mp4", "1280x720",
                         {"-pix_fmt", "yuv420p10le", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                          "bt709"}),
           full = clip("full.mp4", "1280x720", {"-pix_fmt", "yuvj420p"});
  fs::path voice = dir() / "voice.m4a";
  ASSERT_EQ(run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=300:duration=0.4", "-c:a", "aac",
                 voice.string()}),
            0);
  struct Case {
    std::string name;
    json args;
    int w, h;
    const char* matrix;  // the output's tag
    const char* range;
    std::array<int, 3> under;  // the picture around the captions
  } cases[] = {
      {"hd", {{"videoPath", hd.string()}}, 1280, 720, "bt709", "tv", {128, 128, 128}},
      {"tall", {{"videoPath", tall.string()}}, 1080, 1920, "bt709", "tv", {128, 128, 128}},
      {"sd", {{"videoPath", sd.string()}}, 852, 478, "smpte170m", "tv", {128, 128, 128}},
      {"phone601", {{"videoPath", phone601.string()}}, 1920, 1080, "smpte170m", "tv", {128, 128, 128}},
      {"ten709", {{"videoPath", ten709.string()}}, 1280, 720, "bt709", "tv", {128, 128, 128}},
      {"small_to_tall",
       {{"videoPath", small.string()}, {"outWidth", 1080}, {"outHeight", 1920}, {"crop", {220, 0, 202, 360}}},
       1080,
       1920,
       "smpte170m",
       "tv",
       {128, 128, 128}},
      {"full", {{"videoPath", full.string()}}, 1280, 720, "bt709", "tv", {128, 128, 128}},
      {"voice",
       {{"videoPath", voice.string()}, {"outWidth", 1080}, {"outHeight", 1920}, {"background", "#336699"}},
       1080,
       1920,
       "bt709",
       "tv",
       {0x33, 0x66, 0x99}},
      {"voice_sd",
       {{"videoPath", voice.string()}, {"outWidth", 640}, {"outHeight", 360}, {"background", "#336699"}},
       640,
       360,
       "smpte170m",
       "tv",
       {0x33, 0x66, 0x99}},
  };
  std::vector<json> lines;
  for (auto& c : cases) {
    c.args["outputPath"] = (dir() / (c.name + "_out.mp4")).string();
    c.args["fps"] = 25;
    int band_y = c.h - 200;
    c.args["band"] = {0, band_y, c.w, 200};
    lines.push_back(start(c.args, c.name));
    std::vector<std::array<uint8_t, 4>> colours;
    for (const auto& sw : kSwatches) colours.push_back(sw.rgba);
    lines.push_back(
        frames("$" + c.name, cat({stripes_record(40, uint32_t(band_y + 40), 100, 60, colours), run_record(1, 10)})));
    lines.push_back(finish("fin_" + c.name, "$" + c.name));
  }
  auto res = invoke_script(lines);
  auto near = [](std::array<int, 4> got, std::array<int, 3> want) {
    for (int k = 0; k < 3; ++k)
      if (std::abs(got[k] - want[k]) > 3) return false;
    return true;
  };
  auto text = [](std::array<int, 4> p) {
    return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ")";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(error_of(res, "fin_" + c.name), "(no error)") << error_of(res, c.name);
    fs::path out = dir() / (c.name + "_out.mp4");
    json v = probe(out)["streams"][0];
    EXPECT_EQ(v["pix_fmt"], "yuv420p");
    EXPECT_EQ(v.value("color_space", ""), c.matrix);
    EXPECT_EQ(v.value("color_range", ""), c.range);
    EXPECT_NE(v.value("color_primaries", "unknown"), "unknown");
    EXPECT_NE(v.value("color_transfer", "unknown"), "unknown");
    std::string by_ffmpeg = frame_rgba(out, 5), by_mpv = mpv_frame_rgba(out, 0.2);
    for (const auto& [reader, f] : {std::pair{"ffmpeg", &by_ffmpeg}, std::pair{"mpv", &by_mpv}}) {
      SCOPED_TRACE(reader);
      int y = c.h - 200 + 70;
      for (size_t i = 0; i < std::size(kSwatches); ++i) {
        auto got = pixel(*f, c.w, int(90 + 100 * i), y);
        EXPECT_TRUE(near(got, shown_over(kSwatches[i], c.under))) << kSwatches[i].name << " reads " << text(got);
      }
      auto under = pixel(*f, c.w, c.w / 2, c.h / 3);
      EXPECT_TRUE(near(under, c.under)) << "the picture reads " << text(under);
    }
  }
}

// Every colour tag ffprobe can report, on a source tagged with it alone, is
// written as the encoder takes it and read back as the source's value;
// except what the export converts (HDR transfers, BT.2020, BT.601 and PAL
// primaries: BT.709 throughout), what it takes as unset (EBU 3213
// primaries, which the encoder cannot write, unknown and reserved values:
// as an untagged source), and matrices the captions cannot be converted
// into (the default matrix of the picture's height, BT.601 here).
TEST_F(ExportCommands, EveryColourTagExports) {
  struct Tag {
    const char* field;  // h264_metadata's name of the field
    int value;
    const char* name;  // ffprobe's
  };
  // Every value libavutil names, as ffprobe reports it.
  std::vector<Tag> tags;
  for (int v = 0; v < AVCOL_PRI_NB; ++v)
    if (const char* n = av_color_primaries_name(AVColorPrimaries(v))) tags.push_back({"colour_primaries", v, n});
  for (int v = 0; v < AVCOL_TRC_NB; ++v)
    if (const char* n = av_color_transfer_name(AVColorTransferCharacteristic(v)))
      tags.push_back({"transfer_characteristics", v, n});
  for (int v = 0; v < AVCOL_SPC_NB; ++v)
    if (const char* n = av_color_space_name(AVColorSpace(v))) tags.push_back({"matrix_coefficients", v, n});
  ASSERT_EQ(tags.size(), 14u + 19u + 15u);

  // One tiny untagged picture, retagged in its bitstream for each value by
  // one run of ffmpeg (the encoder itself would drop some of them).
  fs::path base = dir() / "base.h264";
  ASSERT_EQ(run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=gray:s=96x64:r=25:d=0.12", "-c:v", "libx264",
                 "-preset", "ultrafast", "-pix_fmt", "yuv420p", base.string()}),
            0);
  std::vector<std::string> retag = {"ffmpeg", "-v", "error", "-i", base.string()};
  auto name_of = [](const Tag& t) { return std::string(t.field) + "_" + std::to_string(t.value); };
  for (const auto& t : tags)
    retag.insert(retag.end(),
                 {"-c", "copy", "-bsf:v", "h264_metadata=" + std::string(t.field) + "=" + std::to_string(t.value),
                  (dir() / (name_of(t) + ".mp4")).string()});
  std::string err;
  ASSERT_EQ(run(retag, nullptr, &err), 0) << err;

  // Started together, finished together.
  std::vector<json> lines;
  for (const auto& t : tags)
    lines.push_back(start({{"videoPath", (dir() / (name_of(t) + ".mp4")).string()},
                           {"outputPath", (dir() / (name_of(t) + "_out.mp4")).string()},
                           {"fps", 25}},
                          name_of(t)));
  for (const auto& t : tags) lines.push_back(finish("fin_" + name_of(t), "$" + name_of(t)));
  auto res = invoke_script(lines);

  auto one_of = [](const std::string& v, std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (v == n) return true;
    return false;
  };
  for (const auto& t : tags) {
    SCOPED_TRACE(name_of(t) + " (" + t.name + ")");
    fs::path source = dir() / (name_of(t) + ".mp4");
    json in = probe(source)["streams"][0];
    std::string field = t.field == std::string("colour_primaries")           ? "color_primaries"
                        : t.field == std::string("transfer_characteristics") ? "color_transfer"
                                                                             : "color_space";
    ASSERT_EQ(in.value(field, "unknown"), t.name) << "the source is not tagged as meant";
    ASSERT_EQ(error_of(res, "fin_" + name_of(t)), "(no error)") << error_of(res, name_of(t));
    json out = probe(dir() / (name_of(t) + "_out.mp4"))["streams"][0];
    std::string n = t.name;
    bool unset = one_of(n, {"unknown", "reserved", "ebu3213"});
    bool converted = one_of(n, {"smpte2084", "arib-std-b67", "bt2020nc", "bt2020c"}) ||
                     (field == "color_primaries" && one_of(n, {"bt2020", "smpte170m", "bt470bg"}));
    // What an untagged 96×64 picture is written with.
    std::string primaries = "bt709", transfer = "bt709", matrix = "smpte170m";
    if (!converted && !unset) {
      if (field == "color_primaries") primaries = n;
      if (field == "color_transfer") transfer = n;
      if (field == "color_space" &&
          !one_of(n, {"gbr", "ycgco", "smpte2085", "chroma-derived-nc", "chroma-derived-c", "ictcp"}))
        matrix = n;
    }
    if (converted) matrix = "bt709";
    EXPECT_EQ(out.value("color_primaries", "unknown"), primaries);
    EXPECT_EQ(out.value("color_transfer", "unknown"), transfer);
    EXPECT_EQ(out.value("color_space", "unknown"), matrix);
  }
}

// A phone's full-range picture, untagged or tagged with PAL's primaries as
// some phones do, exports at its own levels and colours: its ramp from black
// to white and the captions read through mpv (which adapts primaries) as
// the source and the preview show them, with a band and without one.
TEST_F(ExportCommands, FullRangePhoneClipsKeepTheirColours) {
  auto clip = [&](const std::string& name, std::vector<std::string> tags,
                  const std::vector<std::string>& codec = {"libx264", "-preset", "ultrafast", "-pix_fmt", "yuvj420p"}) {
    fs::path p = dir() / name;
    std::vector<std::string> argv = {
        "ffmpeg", "-v", "error", "-f", "lavfi", "-i",
        // A grey ramp from black to white, above a red, a green and a blue.
        "nullsrc=s=640x360:r=25:d=0.4,format=rgb24,geq=r='if(lt(Y,180),X*255/(W-1),if(lt(X,213),220,30))':"
        "g='if(lt(Y,180),X*255/(W-1),if(between(X,213,426),200,30))':b='if(lt(Y,180),X*255/(W-1),if(gt(X,426),"
        "210,30))'",
        "-vf", "scale=out_color_matrix=" + std::string(tags.size() > 2 ? "bt601" : "bt709") + ":out_range=pc", "-c:v"};
    argv.insert(argv.end(), codec.begin(), codec.end());
    argv.insert(argv.end(), {"-color_range", "pc"});
    argv.insert(argv.end(), tags.begin(), tags.end());
    argv.push_back(p.string());
    std::string err;
    EXPECT_EQ(run(argv, nullptr, &err), 0) << err;
    return p;
  };
  fs::path untagged = clip("full.mp4", {}),
           pal = clip("pal.mp4", {"-colorspace", "bt470bg", "-color_primaries", "bt470bg", "-color_trc", "smpte170m"}),
           // As a browser records: VP8 in WebM, its range stated by the container alone.
      webm = clip("full.webm", {}, {"libvpx", "-b:v", "2M", "-pix_fmt", "yuv420p"});
  struct Case {
    std::string name;
    fs::path source;
    bool band;
  } cases[] = {{"full", untagged, false}, {"full_band", untagged, true}, {"pal", pal, false},
               {"pal_band", pal, true},   {"webm", webm, false},         {"webm_band", webm, true}};
  std::vector<json> lines;
  for (const auto& c : cases) swatch_export(lines, c.name, c.source, json::object(), c.band ? 280 : -1);
  auto res = invoke_script(lines);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(error_of(res, "fin_" + c.name), "(no error)") << error_of(res, c.name);
    fs::path out = dir() / (c.name + "_out.mp4");
    json v = probe(out)["streams"][0];
    if (c.name.rfind("pal", 0) == 0) {
      EXPECT_EQ(v.value("color_primaries", ""), "bt709");
      EXPECT_EQ(v.value("color_space", ""), "bt709");
    }
    // mpv reads a VP8 WebM's range from its frames, which do not carry it:
    // the same picture in H.264 stands for it.
    const bool webm = c.name.rfind("webm", 0) == 0;
    std::string was = mpv_frame_rgba(webm ? untagged : c.source, 0.2), is = mpv_frame_rgba(out, 0.2);
    auto text = [](std::array<int, 4> p) {
      return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ")";
    };
    // The ramp and the three colours, as mpv shows the source.
    std::vector<std::pair<int, int>> at;
    for (int x = 4; x < 640; x += 20) at.push_back({x, 90});
    for (int x : {100, 320, 540}) at.push_back({x, 230});
    for (auto [x, y] : at) {
      auto a = pixel(was, 640, x, y), b = pixel(is, 640, x, y);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(b[k], a[k], 4) << "at " << x << "," << y << ": " << text(b) << " where the source shows "
                                   << text(a);
    }
    if (!c.band) continue;
    for (size_t i = 0; i < 2; ++i) {
      auto got = pixel(is, 640, int(90 + 100 * i), 320);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], kSwatches[i].rgba[k], 3) << kSwatches[i].name << text(got);
    }
  }
}

namespace {

// HDR reference white in 10-bit code values (BT.2408): 75 % of the HLG signal,
// 203 cd/m² in PQ.
int reference_white_code(const std::string& transfer) { return transfer == "arib-std-b67" ? 721 : 573; }

// `input` (ffmpeg's input options) as 10-bit BT.2020 HEVC with `transfer`,
// and AAC for any sound it has; `x265` adds encoder settings.
void encode_hdr(std::vector<std::string> input, const std::string& transfer, const std::string& x265,
                const fs::path& out) {
  std::vector<std::string> args = {"ffmpeg", "-v", "error"};
  args.insert(args.end(), input.begin(), input.end());
  args.insert(args.end(), {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error" + x265,
                           "-pix_fmt", "yuv420p10le", "-color_trc", transfer, "-color_primaries", "bt2020",
                           "-colorspace", "bt2020nc", "-c:a", "aac", out.string()});
  std::string err;
  EXPECT_EQ(run(args, nullptr, &err), 0) << err;
}

// A phone's HDR recording: 10-bit HEVC in BT.2020 with the HLG or PQ
// transfer, 640×360, and a tone. Its picture by default: reference white
// in the top 64 rows, below them a grey ramp over the whole code range from
// left to right. `x265` adds encoder settings (the light levels it states).
fs::path hdr_clip(const fs::path& dir, const std::string& name, const std::string& transfer, std::string picture = "",
                  const std::string& x265 = "") {
  fs::path p = dir / name;
  if (picture.empty())
    picture = "nullsrc=s=640x360:r=25:d=0.4,format=yuv420p10le,geq=lum='if(lt(Y,64)," +
              std::to_string(reference_white_code(transfer)) + ",64+X*876/W)':cb=512:cr=512";
  encode_hdr({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=0.4"},
             transfer, x265, p);
  return p;
}

// An SDR BT.709 grey ramp (Y 16 to 235 from left to right) as a phone makes
// it HDR: SDR white at HDR reference white, 203 cd/m².
fs::path sdr_ramp_in_hdr(const fs::path& dir, const std::string& name, const std::string& transfer) {
  return hdr_clip(dir, name, transfer,
                  "nullsrc=s=640x360:r=25:d=0.4,format=yuv420p,geq=lum='16+X*219/(W-1)':cb=128:cr=128,"
                  "setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv,zscale=t=" +
                      transfer + ":p=bt2020:m=bt2020nc:npl=203,format=yuv420p10le");
}

// One decoded frame in its own 8-bit 4:2:0 samples, as stored.
std::string frame_yuv420p(const fs::path& file, int n) {
  std::string out;
  run({"ffmpeg", "-v", "error", "-i", file.string(), "-vf", "select=eq(n\\," + std::to_string(n) + ")", "-frames:v",
       "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"},
      &out);
  return out;
}

}  // namespace

// Phone HDR video exports as SDR BT.709 in 8 bits, as BT.2408 has it shown:
// reference white at SDR white, what is no brighter at its SDR level,
// brighter light rolled off below video white, nothing outside video range
// (not even light above the peak the file states); the captions read as the
// preview draws them, and with cuts alone it is converted too.
TEST_F(ExportCommands, PhoneHdrBecomesSdr) {
  fs::path hlg = hdr_clip(dir(), "hlg.mp4", "arib-std-b67"), pq = hdr_clip(dir(), "pq.mp4", "smpte2084");
  struct Case {
    std::string name;
    fs::path source;
    bool band;
    json extra;
    enum { Ramp, SdrRamp, Overshoot } picture = Ramp;
  } cases[] = {
      {"hlg", hlg, true, json::object()},
      {"pq", pq, true, json::object()},
      {"hlg_cuts", hlg, false, {{"keep", {{0, 0.2}, {0.24, 0.4}}}}},
      {"sdr_in_hlg", sdr_ramp_in_hdr(dir(), "sdr_hlg.mp4", "arib-std-b67"), false, json::object(), Case::SdrRamp},
      {"sdr_in_pq", sdr_ramp_in_hdr(dir(), "sdr_pq.mp4", "smpte2084"), false, json::object(), Case::SdrRamp},
      // Light up to 10,000 cd/m² in a picture that says it reaches 400.
      {"pq_over_peak", hdr_clip(dir(), "pq400.mp4", "smpte2084", "", ":max-cll=400,100"), false, json::object(),
       Case::Overshoot},
  };
  std::vector<json> lines;
  for (const auto& c : cases) swatch_export(lines, c.name, c.source, c.extra, c.band ? 240 : -1);
  auto res = invoke_script(lines);
  const int w = 640, h = 360;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(error_of(res, "fin_" + c.name), "(no error)") << error_of(res, c.name);
    fs::path out = dir() / (c.name + "_out.mp4");
    json v = probe(out)["streams"][0];
    EXPECT_EQ(v["pix_fmt"], "yuv420p");
    EXPECT_EQ(v["profile"], "High");
    EXPECT_EQ(v.value("color_space", ""), "bt709");
    EXPECT_EQ(v.value("color_primaries", ""), "bt709");
    EXPECT_EQ(v.value("color_transfer", ""), "bt709");
    EXPECT_EQ(v.value("color_range", ""), "tv");
    std::string yuv = frame_yuv420p(out, 5);
    ASSERT_EQ(yuv.size(), size_t(w * h * 3 / 2));
    auto luma = [&](int x, int y) { return int(uint8_t(yuv[size_t(y) * w + x])); };
    // Every sample of the picture within video range (the captions are SDR),
    // away from the edge below the top rows, where the encoder's own
    // rounding may step over; so it may by a level at the ramp's black end,
    // which lies on black itself.
    int band_top = c.band ? 240 : h;
    for (int y = 72; y < band_top - 8; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_TRUE(luma(x, y) >= 15 && luma(x, y) <= 235) << x << "," << y << ": " << luma(x, y);
    for (int plane = 0; plane < 2; ++plane)
      for (int y = 36; y < band_top / 2 - 4; ++y)
        for (int x = 0; x < w / 2; ++x) {
          int k = uint8_t(yuv[size_t(w * h + plane * (w / 2) * (h / 2) + y * (w / 2) + x)]);
          ASSERT_TRUE(k >= 16 && k <= 240) << "chroma " << k;
        }
    if (c.picture == Case::SdrRamp) {
      // The SDR ramp comes back at its own levels, up to reference white.
      for (int x = 0; x < w; x += 8) {
        double want = 16 + x * 219.0 / (w - 1);
        EXPECT_NEAR(luma(x, 100), want, 8) << "at x " << x;
      }
      continue;
    }
    if (c.picture == Case::Ramp) {
      // Reference white at SDR white: within 5 % of Y 235.
      EXPECT_NEAR(luma(w / 2, 30), 235, 235 * 0.05);
      EXPECT_LE(luma(w / 2, 30), 235);
    }
    // The ramp, along a row: it climbs all the way, and above reference
    // white it rolls off in steps of its own, not clipped into one white.
    std::string transfer = c.name.rfind("hlg", 0) == 0 ? "arib-std-b67" : "smpte2084";
    int white_x = (reference_white_code(transfer) - 64) * w / 876;
    std::vector<int> ramp;
    std::set<int> above;
    for (int x = 8; x < w; x += 8) {
      ramp.push_back(luma(x, 100));
      if (x > white_x) above.insert(ramp.back());
    }
    for (size_t i = 1; i < ramp.size(); ++i) EXPECT_GE(ramp[i], ramp[i - 1] - 1) << "at " << i;
    EXPECT_LT(ramp.front(), 30);
    EXPECT_GE(ramp.back(), 233);
    EXPECT_GE(above.size(), 4u) << "the highlights are clipped";
    if (!c.band) continue;
    std::string by_ffmpeg = frame_rgba(out, 5), by_mpv = mpv_frame_rgba(out, 0.2);
    for (const auto& [reader, f] : {std::pair{"ffmpeg", &by_ffmpeg}, std::pair{"mpv", &by_mpv}}) {
      SCOPED_TRACE(reader);
      for (size_t i = 0; i < 2; ++i) {  // the opaque swatches: the picture under them does not count
        auto got = pixel(*f, w, int(90 + 100 * i), 290);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], kSwatches[i].rgba[k], 3) << kSwatches[i].name;
      }
    }
  }
}

namespace {

// Linear light of BT.709 R'G'B' on a display with BT.1886's gamma of 2.4,
// the way the export writes its pictures and players show them.
std::array<double, 3> linear_709(std::array<double, 3> coded) {
  for (double& v : coded) v = std::pow(std::clamp(v, 0.0, 1.0), 2.4);
  return coded;
}

// The CIELAB hue angle, in degrees, of linear BT.709 light (D65 white).
double cielab_hue(const std::array<double, 3>& rgb) {
  const double m[3][3] = {{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}};
  double xyz[3], white[3];
  for (int i = 0; i < 3; ++i) {
    xyz[i] = m[i][0] * rgb[0] + m[i][1] * rgb[1] + m[i][2] * rgb[2];
    white[i] = m[i][0] + m[i][1] + m[i][2];
  }
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : t * 24389 / 27 / 116 + 16.0 / 116; };
  double fx = f(xyz[0] / white[0]), fy = f(xyz[1] / white[1]), fz = f(xyz[2] / white[2]);
  double h = std::atan2(200 * (fy - fz), 500 * (fx - fy)) * 180 / M_PI;
  return h < 0 ? h + 360 : h;
}

double hue_apart(double a, double b) {
  double d = std::fmod(std::abs(a - b), 360);
  return d > 180 ? 360 - d : d;
}

struct HdrColour {
  const char* name;
  std::array<double, 3> rgb;  // BT.709 R'G'B', or BT.2020 linear light for its own primaries
  bool bt2020 = false;
  int main = -1;  // a primary's channel; for a secondary the one left dark, as 3 + that channel
};
const HdrColour kHdrColours[] = {
    {"red", {1, 0, 0}, false, 0},
    {"green", {0, 1, 0}, false, 1},
    {"blue", {0, 0, 1}, false, 2},
    {"cyan", {0, 1, 1}, false, 3 + 0},
    {"magenta", {1, 0, 1}, false, 3 + 1},
    {"yellow", {1, 1, 0}, false, 3 + 2},
    {"orange", {1, 0.5, 0}},
    {"skin", {0.88, 0.67, 0.55}},
    {"BT.2020 red", {1, 0, 0}, true, 0},
    {"BT.2020 green", {0, 1, 0}, true, 1},
};
// Each colour at HDR reference white, at twice and at four times it.
const double kHdrLevels[] = {1, 2, 4};
constexpr int kPatchW = 64, kPatchH = 120;

// The hue a colour should keep: its own, and for BT.2020's own primaries
// their nearest BT.709 colour, BT.709's primary of the same name.
double wanted_hue(const HdrColour& c) { return cielab_hue(c.bt2020 ? c.rgb : linear_709(c.rgb)); }

// A phone's HDR recording of every colour at every level as patches of
// 64×120, a column per colour and a row per level: 10-bit HEVC in BT.2020
// with the HLG or PQ transfer (BT.2100: HLG's OOTF for a 1,000 cd/m²
// display, reference white 203 cd/m²), coded losslessly, so that what an
// export changes is the chain's own doing.
fs::path hdr_colour_patches(const fs::path& dir, const std::string& transfer) {
  const int w = kPatchW * int(std::size(kHdrColours)), h = kPatchH * int(std::size(kHdrLevels));
  const double to2020[3][3] = {{0.6274, 0.3293, 0.0433}, {0.0691, 0.9195, 0.0114}, {0.0164, 0.0880, 0.8956}};
  const double luma[3] = {0.2627, 0.6780, 0.0593};
  bool hlg = transfer == "arib-std-b67";
  auto code = [&](const HdrColour& c, double level) {
    std::array<double, 3> light = c.bt2020 ? c.rgb : linear_709(c.rgb), bt2020{};
    for (int i = 0; i < 3; ++i)
      bt2020[i] = c.bt2020 ? light[i] : to2020[i][0] * light[0] + to2020[i][1] * light[1] + to2020[i][2] * light[2];
    std::array<double, 3> signal{};
    double display_y = 0;
    for (int i = 0; i < 3; ++i) display_y += luma[i] * bt2020[i] * level * 203 / 1000;
    for (int i = 0; i < 3; ++i) {
      double nits = bt2020[i] * level * 203;
      if (hlg) {
        double scene = display_y > 0 ? nits / 1000 * std::pow(display_y, -0.2 / 1.2) : 0;
        const double a = 0.17883277, b = 0.28466892, cc = 0.55991073;
        signal[i] = scene <= 1.0 / 12 ? std::sqrt(3 * scene) : a * std::log(12 * scene - b) + cc;
      } else {
        const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
        double p = std::pow(nits / 10000, m1);
        signal[i] = std::pow((c1 + c2 * p) / (1 + c3 * p), m2);
      }
    }
    double y = luma[0] * signal[0] + luma[1] * signal[1] + luma[2] * signal[2];
    return std::array<int, 3>{int(std::lround(64 + 876 * y)), int(std::lround(512 + 896 * (signal[2] - y) / 1.8814)),
                              int(std::lround(512 + 896 * (signal[0] - y) / 1.4746))};
  };
  std::vector<uint16_t> frame(size_t(w) * h * 3 / 2);
  uint16_t *yp = frame.data(), *up = yp + size_t(w) * h, *vp = up + size_t(w) * h / 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto c = code(kHdrColours[x / kPatchW], kHdrLevels[y / kPatchH]);
      yp[size_t(y) * w + x] = uint16_t(c[0]);
      if (x % 2 == 0 && y % 2 == 0) {
        up[size_t(y / 2) * (w / 2) + x / 2] = uint16_t(c[1]);
        vp[size_t(y / 2) * (w / 2) + x / 2] = uint16_t(c[2]);
      }
    }
  fs::path raw = dir / (transfer + "_patches.yuv"), out = dir / (transfer + "_patches.mp4");
  {
    std::ofstream f(raw, std::ios::binary);
    for (int n = 0; n < 5; ++n) f.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size() * 2));
  }
  encode_hdr({"-f", "rawvideo", "-pix_fmt", "yuv420p10le", "-s", std::to_string(w) + "x" + std::to_string(h), "-r",
              "25", "-i", raw.string()},
             transfer, ":lossless=1", out);
  return out;
}

}  // namespace

// Bright saturated HDR colours keep their hue as SDR, and a colour outside
// BT.709's gamut takes its nearest edge: each colour's CIELAB hue within 5
// degrees at reference white and brighter, its other channels dark, in the
// export as ffmpeg decodes it with its tags and as mpv shows it, and in the
// preview's proxy, which reads the same chain.
TEST_F(ExportCommands, BrightHdrColoursKeepTheirHue) {
  const int w = kPatchW * int(std::size(kHdrColours));
  std::vector<std::pair<std::string, fs::path>> pictures;
  std::vector<json> lines;
  for (const std::string transfer : {"arib-std-b67", "smpte2084"}) {
    fs::path source = hdr_colour_patches(dir(), transfer);
    swatch_export(lines, transfer, source, json::object(), -1);
    pictures.push_back({transfer + " export", dir() / (transfer + "_out.mp4")});
    // The file the preview plays, made as the stage asks for it.
    PreviewSource proxy = prepare_preview(source.string());
    ASSERT_TRUE(proxy.path) << proxy.error.value_or("no proxy");
    EXPECT_EQ(proxy.kind, PreviewKind::Hdr);
    pictures.push_back({transfer + " preview", fs::path(*proxy.path)});
  }
  auto res = invoke_script(lines);
  for (const char* transfer : {"arib-std-b67", "smpte2084"})
    ASSERT_EQ(error_of(res, std::string("fin_") + transfer), "(no error)") << error_of(res, transfer);
  for (const auto& [name, file] : pictures) {
    for (const auto& [reader, rgba] :
         {std::pair{"ffmpeg", frame_rgba(file, 2)}, std::pair{"mpv", mpv_frame_rgba(file, 0.08)}}) {
      SCOPED_TRACE(name + " read by " + reader);
      for (size_t col = 0; col < std::size(kHdrColours); ++col)
        for (size_t row = 0; row < std::size(kHdrLevels); ++row) {
          const HdrColour& c = kHdrColours[col];
          // The mean of the patch's middle, away from its chroma edges.
          std::array<double, 3> got{};
          int cx = int(col) * kPatchW + kPatchW / 2, cy = int(row) * kPatchH + kPatchH / 2;
          for (int y = cy - 8; y < cy + 8; ++y)
            for (int x = cx - 8; x < cx + 8; ++x) {
              auto p = pixel(rgba, w, x, y);
              for (int k = 0; k < 3; ++k) got[k] += p[k] / 255.0 / 256;
            }
          std::ostringstream shown;
          shown << c.name << " at " << kHdrLevels[row] << "x reference white reads (" << std::lround(got[0] * 255)
                << "," << std::lround(got[1] * 255) << "," << std::lround(got[2] * 255) << ")";
          double hue = cielab_hue(linear_709(got)), want = wanted_hue(c);
          EXPECT_LE(hue_apart(hue, want), 5) << shown.str() << ", hue " << hue << " where " << want;
          double top = *std::max_element(got.begin(), got.end());
          if (c.main >= 0 && c.main < 3) {
            for (int k = 0; k < 3; ++k) {
              if (k == c.main) continue;
              EXPECT_LE(got[k], got[c.main] / 4) << shown.str();
            }
          } else if (c.main >= 3) {
            EXPECT_LE(got[c.main - 3], top / 4) << shown.str();
          }
        }
    }
  }
}

// Without the filters the conversion needs, or its table, an HDR export says
// so before it starts, and an SDR one is not held up by the missing filters.
TEST_F(ExportCommands, HdrNeedsFfmpegsToneMapping) {
  fs::path hlg = hdr_clip(dir(), "hlg.mp4", "arib-std-b67");
  fs::path tools = dir() / "tools";
  std::string harness = harness_copy_in(tools);
  write_script(tools / "ffmpeg",
               "if [ \"$*\" = \"-hide_banner -filters\" ]; then ffmpeg \"$@\" | grep -v -e ' zscale ' -e ' tonemap '; "
               "exit 0; fi\nexec ffmpeg \"$@\"");
  auto res = invoke_script(
      {start({{"videoPath", hlg.string()}, {"outputPath", (dir() / "hdr.mp4").string()}, {"fps", 25}}, "hdr"),
       start({{"videoPath", media::video_h264_aac(1.0).string()},
              {"outputPath", (dir() / "sdr.mp4").string()},
              {"fps", 25}},
             "sdr"),
       finish("fin_sdr", "$sdr")},
      harness);
  EXPECT_EQ(error_of(res, "hdr"),
            "This video is HDR, and the FFmpeg in use cannot turn it into SDR for MP4: it has no zscale filter.");
  EXPECT_EQ(error_of(res, "fin_sdr"), "(no error)");
  EXPECT_FALSE(fs::exists(dir() / "hdr.mp4"));
  EXPECT_FALSE(leftovers());

  // An answer that could not be read is not kept: the HDR exports after it
  // are not refused.
  fs::path failed_once = dir() / "failed_once";
  write_script(tools / "ffmpeg", "if [ \"$*\" = \"-hide_banner -filters\" ] && [ ! -e '" + failed_once.string() +
                                     "' ]; then touch '" + failed_once.string() + "'; exit 1; fi\nexec ffmpeg \"$@\"");
  std::vector<json> lines;
  for (const char* name : {"after1", "after2"}) {
    lines.push_back(start(
        {{"videoPath", hlg.string()}, {"outputPath", (dir() / (std::string(name) + ".mp4")).string()}, {"fps", 25}},
        name));
    lines.push_back(finish(std::string("fin_") + name, std::string("$") + name));
  }
  res = invoke_script(lines, harness);
  ASSERT_TRUE(fs::exists(failed_once));
  EXPECT_EQ(error_of(res, "fin_after1"), "(no error)") << error_of(res, "after1");
  EXPECT_EQ(error_of(res, "fin_after2"), "(no error)") << error_of(res, "after2");

  // Nor does it start when the table its conversion reads cannot be written.
  fs::remove_all(cache_dir() / "colour");
  std::ofstream(cache_dir() / "colour") << "in the way";
  res = invoke_script(
      {start({{"videoPath", hlg.string()}, {"outputPath", (dir() / "no_table.mp4").string()}, {"fps", 25}}, "t")});
  EXPECT_EQ(error_of(res, "t").rfind("This video is HDR, and the table that turns it into SDR could not be written: "
                                     "Cannot create " +
                                         (cache_dir() / "colour").string() + ": ",
                                     0),
            0u)
      << error_of(res, "t");
  EXPECT_FALSE(fs::exists(dir() / "no_table.mp4"));
}

namespace {

// Loudness of one sound track of a file, in dB.
double mean_volume(const fs::path& file, int track) {
  std::string err;
  run({"ffmpeg", "-v", "info", "-nostats", "-i", file.string(), "-map", "0:a:" + std::to_string(track), "-af",
       "volumedetect", "-f", "null", "-"},
      nullptr, &err);
  std::smatch m;
  if (!std::regex_search(err, m, std::regex(R"(mean_volume: (-?[0-9.]+) dB)"))) return 1;
  return std::stod(m[1]);
}

}  // namespace

// Each sound track goes into the MP4 by its own codec's rule, and under cuts
// and bleeps every track is cut with the picture: a MOV's PCM second track or
// a Matroska FLAC one beside AAC, and Opus after AAC, all come out playable.
TEST_F(ExportCommands, EverySoundTrackByItsOwnCodec) {
  // Track 0 a quiet 440 Hz tone, track 1 a louder 880 Hz one, so that each
  // is told apart in the output.
  auto clip = [&](const std::string& name, const std::vector<std::string>& codecs) {
    fs::path p = dir() / name;
    std::vector<std::string> argv = {
        "ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1"};
    for (size_t t = 0; t < codecs.size(); ++t)
      argv.insert(argv.end(), {"-f", "lavfi", "-i",
                               "sine=frequency=" + std::to_string(440 * (t + 1)) +
                                   ":sample_rate=48000:duration=1,volume=" + (t ? "2.5" : "0.2")});
    argv.insert(argv.end(), {"-map", "0:v"});
    for (size_t t = 0; t < codecs.size(); ++t) argv.insert(argv.end(), {"-map", std::to_string(t + 1) + ":a"});
    argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    for (size_t t = 0; t < codecs.size(); ++t) argv.insert(argv.end(), {"-c:a:" + std::to_string(t), codecs[t]});
    argv.push_back(p.string());
    std::string err;
    EXPECT_EQ(run(argv, nullptr, &err), 0) << name << ": " << err;
    return p;
  };
  struct Source {
    fs::path file;
    std::vector<std::string> codecs;  // as the source holds them
  } sources[] = {
      {clip("aac_pcm.mov", {"aac", "pcm_s16le"}), {"aac", "pcm_s16le"}},
      {clip("aac_flac.mkv", {"aac", "flac"}), {"aac", "flac"}},
      {clip("aac_opus.mkv", {"aac", "libopus"}), {"aac", "opus"}},
      {clip("aac.mp4", {"aac"}), {"aac"}},
      {clip("pcm.mov", {"pcm_s16le"}), {"pcm_s16le"}},
      {clip("flac.mkv", {"flac"}), {"flac"}},
      {clip("opus.mkv", {"libopus"}), {"opus"}},
  };
  struct Way {
    std::string name;
    json extra;
    double length;
  } ways[] = {
      {"whole", json::object(), 1.0},
      {"cut", {{"keep", {{0, 0.4}, {0.6, 1}}}}, 0.8},
      {"cut_bleeped", {{"keep", {{0, 0.4}, {0.6, 1}}}, {"bleeps", {{0.1, 0.12}}}}, 0.8},
  };
  std::vector<json> lines;
  auto name_of = [](const Source& s, const Way& w) { return s.file.filename().string() + "_" + w.name; };
  for (const auto& s : sources)
    for (const auto& w : ways) {
      std::string n = name_of(s, w);
      json a = {{"videoPath", s.file.string()}, {"outputPath", (dir() / (n + ".mp4")).string()}, {"fps", 25}};
      a.update(w.extra);
      lines.push_back(start(a, n));
      lines.push_back(finish("fin_" + n, "$" + n));
    }
  auto res = invoke_script(lines);
  for (const auto& s : sources)
    for (const auto& w : ways) {
      std::string n = name_of(s, w);
      SCOPED_TRACE(n);
      ASSERT_EQ(error_of(res, "fin_" + n), "(no error)") << error_of(res, n);
      fs::path out = dir() / (n + ".mp4");
      json streams = probe(out)["streams"];
      ASSERT_EQ(streams.size(), 1 + s.codecs.size());
      for (size_t t = 0; t < s.codecs.size(); ++t) {
        const json& st = streams[1 + t];
        EXPECT_EQ(st["codec_type"], "audio");
        // AAC stays AAC (copied when nothing filters it); every other codec
        // here is one MP4 players do not play, and becomes AAC.
        EXPECT_EQ(st["codec_name"], "aac") << "track " << t;
        EXPECT_NEAR(std::stod(st["duration"].get<std::string>()), w.length, 0.06) << "track " << t;
      }
      // The tracks keep their order: the second is the louder.
      if (s.codecs.size() == 2) {
        EXPECT_GT(mean_volume(out, 1), mean_volume(out, 0) + 8);
      }
    }
}

namespace {

// Runs several ffmpeg command lines at once and waits for all.
void make_all(const std::vector<std::vector<std::string>>& makers) {
  std::vector<Child> making;
  SpawnOptions quiet;
  quiet.out = Stdio::Null;
  quiet.err = Stdio::Null;
  for (const auto& argv : makers) {
    auto started = spawn_process(argv[0], {argv.begin() + 1, argv.end()}, quiet);
    ASSERT_TRUE(started.ok()) << started.error();
    making.push_back(std::move(started).value());
  }
  for (size_t i = 0; i < making.size(); ++i) EXPECT_TRUE(making[i].wait().success()) << makers[i].back();
}

}  // namespace

// Every picture frame of the source reaches the export. Matroska keeps times
// in milliseconds, so a last frame can start just after the last caption
// frame's time: it still shows, with that caption frame. Sources of 180 to
// 183 frames in each container, with and without sound, whole and with a cut
// that ends at the last frame; and caption frames that outlast the picture.
TEST_F(ExportCommands, EveryPictureFrameReachesTheExport) {
  struct Case {
    std::string name;
    fs::path source;
    int picture;  // frames of the source's picture
    bool cut;
    int extra = 0;  // caption frames beyond those the export's length asks for
  };
  std::vector<Case> cases;
  std::vector<std::vector<std::string>> makers;
  for (const char* ext : {"webm", "mkv", "mp4"}) {
    for (bool sound : {false, true}) {
      for (int n = 180; n <= 183; ++n) {
        std::string name = std::string(ext) + (sound ? "_sound_" : "_") + std::to_string(n);
        fs::path p = dir() / (name + "." + ext);
        std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x36:rate=30"};
        if (sound)
          argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=" + std::to_string(n / 30.0)});
        argv.insert(argv.end(), {"-frames:v", std::to_string(n)});
        if (std::string(ext) == "webm") argv.insert(argv.end(), {"-c:v", "libvpx", "-c:a", "libopus"});
        else argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"});
        argv.push_back(p.string());
        makers.push_back(std::move(argv));
        cases.push_back({name, p, n, false});
        cases.push_back({name + "_cut", p, n, true});
      }
    }
  }
  // The sources are made at once.
  make_all(makers);
  cases.push_back({"outlast", cases.front().source, 180, false, 45});

  std::vector<json> probes;
  for (const auto& c : cases)
    probes.push_back({{"cmd", "get_video_info"}, {"id", c.name}, {"args", {{"path", c.source.string()}}}});
  auto probed = invoke_script(probes);
  // Started together, then fed, then finished: the exports run at once.
  std::vector<json> lines, feeds, finishes;
  std::map<std::string, int> least, most;
  for (const auto& c : cases) {
    // What the interface sends: ceil(length × fps) caption frames, the length
    // being the probe's, or with a cut the kept range's, snapped to frames.
    const json* info = answer(probed, c.name);
    ASSERT_TRUE(info && info->contains("ok")) << c.name;
    double duration = (*info)["ok"]["duration"].get<double>();
    json a = {{"videoPath", c.source.string()},
              {"outputPath", (dir() / ("out_" + c.name + ".mp4")).string()},
              {"fps", 30},
              {"band", {0, 24, 64, 12}}};
    double length = duration;
    if (c.cut) {
      double end = std::round(duration * 30) / 30;
      a["keep"] = {{1.0, end}};
      length = end - 1.0;
    }
    auto count = static_cast<uint32_t>(std::ceil(length * 30));
    // Every source frame, and no frame past the export's length (a sound that
    // starts before the picture gives the output a first frame more).
    least[c.name] = c.picture - (c.cut ? 30 : 0);
    most[c.name] = static_cast<int>(count);
    count += c.extra;
    lines.push_back(start(a, c.name));
    feeds.push_back(frames("$" + c.name, cat({patch_record(0, 24, 8, 8, {255, 0, 0, 255}), run_record(1, count - 1)}),
                           false, "b_" + c.name));
    finishes.push_back(finish("fin_" + c.name, "$" + c.name));
  }
  auto res = invoke_script(all_at_once(lines, feeds, finishes));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_ok(res, "b_" + c.name);
    ASSERT_EQ(error_of(res, "fin_" + c.name), "(no error)");
    fs::path out = dir() / ("out_" + c.name + ".mp4");
    json j = probe(out);
    ASSERT_TRUE(j.is_object());
    int written = std::stoi(j["streams"][0]["nb_frames"].get<std::string>());
    EXPECT_GE(written, least[c.name]);
    EXPECT_LE(written, c.extra ? c.picture : most[c.name]);
    // The last frame shows the caption, as every frame before it does.
    EXPECT_GT(pixel(frame_rgba(out, written - 1), 64, 4, 28)[0], 200);
  }
  EXPECT_FALSE(leftovers());
}

// The encoder is started by the start command's thread and fed by later
// commands: it keeps running after that thread has gone (an idle thread of
// the runtime retires after ten seconds).
TEST_F(ExportCommands, EncoderOutlivesTheStartCommandsThread) {
  fs::path video = media::video_h264_aac(2.0);  // 50 frames
  json args = {{"videoPath", video.string()},
               {"outputPath", (dir() / "later.mp4").string()},
               {"fps", 25},
               {"band", {0, 160, 320, 80}}};
  auto res = invoke_script(
      {start(args),
       {{"sleep_ms", 10500}},
       frames("$job", cat({patch_record(0, 160, 8, 8, {255, 0, 0, 255}), run_record(1, 49)}), false, "b1"),
       finish()});
  expect_ok(res, "b1");
  ASSERT_EQ(error_of(res, "fin"), "(no error)");
  EXPECT_EQ(probe(dir() / "later.mp4")["streams"][0]["nb_frames"], "50");
}

namespace {

// idet's count of the frames it finds progressive and interlaced (either
// field first), frame by frame.
std::pair<int, int> idet_counts(const fs::path& file) {
  std::string err;
  run({"ffmpeg", "-v", "info", "-nostats", "-i", file.string(), "-map", "0:v:0", "-vf", "idet", "-f", "null", "-"},
      nullptr, &err);
  std::smatch m;
  if (!std::regex_search(err, m,
                         std::regex(R"(Single frame detection: TFF: *([0-9]+) BFF: *([0-9]+) Progressive: *([0-9]+))")))
    return {-1, -1};
  return {std::stoi(m[3]), std::stoi(m[1]) + std::stoi(m[2])};
}

}  // namespace

// Interlaced camcorder, DVD and broadcast pictures come out progressive: a
// PAL DV tape (bottom field first, 16:9) at its own size, a DVD's MPEG-2 (top
// field first, 16:9) and a 1080i camera's H.264 made 720p. Each is made of
// two moments of a scrolling picture woven into every frame, so every
// movement combs. The export is deinterlaced before it is scaled (scaling a
// woven picture mixes its fields) and before the captions are laid on it: the
// picture is the moment its first field shows, the caption frames, which
// change at every frame, keep sharp edges in both fields, where they were
// drawn, and the frame count and length are the source's. A progressive PAL
// file is left as it was.
TEST_F(ExportCommands, InterlacedSourcesComeOutProgressive) {
  struct Case {
    std::string name;
    std::string moments;  // the picture as it was shot, one frame for each field
    std::string weave;    // how its fields are woven into frames
    std::vector<std::string> encoder;
    int frames;
    uint32_t out_w, out_h;  // the export's size (0: the source's shown size)
    bool interlaced = true;
  };
  const std::string pal = "testsrc2=s=720x576:r=50:d=1,scroll=h=0.004";
  std::vector<Case> cases = {
      {"tape.dv",
       pal,
       "tinterlace=mode=interleave_bottom,setfield=bff",
       {"-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-aspect", "16:9", "-f", "dv"},
       25,
       0,
       0},
      {"dvd.mpg",
       pal,
       "tinterlace=mode=interleave_top,setfield=tff",
       {"-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-b:v", "8M", "-aspect", "16:9"},
       25,
       1280,
       720},
      {"camera.mts",
       "testsrc2=s=1920x1080:r=50:d=1,scroll=h=0.004",
       "tinterlace=mode=interleave_top,setfield=tff",
       {"-c:v", "libx264", "-preset", "ultrafast", "-flags", "+ildct+ilme", "-x264opts", "tff=1", "-f", "mpegts"},
       25,
       1280,
       720},
      {"progressive.mp4",
       pal,
       "select='not(mod(n\\,2))',setpts=N/25/TB",
       {"-r", "25", "-c:v", "libx264", "-preset", "ultrafast", "-aspect", "16:9"},
       25,
       0,
       0,
       false},
  };
  std::vector<std::vector<std::string>> makers;
  for (const auto& c : cases) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", c.moments, "-vf", c.weave};
    argv.insert(argv.end(), c.encoder.begin(), c.encoder.end());
    argv.push_back((dir() / c.name).string());
    makers.push_back(std::move(argv));
  }
  make_all(makers);

  // Caption frames of 200×40 that move and turn from red to blue and back
  // at every frame, as a word-by-word caption changes.
  auto caption_at = [](int n) -> std::array<uint8_t, 4> {
    return n % 2 ? std::array<uint8_t, 4>{0, 0, 255, 255} : std::array<uint8_t, 4>{255, 0, 0, 255};
  };
  auto caption_x = [](int n) { return uint32_t(40 + 8 * n); };
  auto size_of = [](const Case& c) { return c.out_w ? std::make_pair(c.out_w, c.out_h) : std::make_pair(1024u, 576u); };
  std::vector<json> lines, feeds, finishes;
  for (const auto& c : cases) {
    auto [w, h] = size_of(c);
    uint32_t band_y = h - 128;
    json a = {{"videoPath", (dir() / c.name).string()},
              {"outputPath", (dir() / ("out_" + c.name + ".mp4")).string()},
              {"fps", 25},
              {"band", {0, band_y, w, 128}}};
    if (c.out_w) {
      a["outWidth"] = c.out_w;
      a["outHeight"] = c.out_h;
    }
    Bytes body;
    for (int n = 0; n < c.frames; ++n) {
      Bytes frame = patch_record(caption_x(n), band_y + 12, 200, 40, caption_at(n));
      body.insert(body.end(), frame.begin(), frame.end());
    }
    lines.push_back(start(a, c.name));
    feeds.push_back(frames("$" + c.name, body, true, "b_" + c.name));
    finishes.push_back(finish("fin_" + c.name, "$" + c.name));
  }
  auto res = invoke_script(all_at_once(lines, feeds, finishes));

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_ok(res, "b_" + c.name);
    ASSERT_EQ(error_of(res, "fin_" + c.name), "(no error)");
    fs::path source = dir() / c.name, out = dir() / ("out_" + c.name + ".mp4");
    auto [w, h] = size_of(c);
    uint32_t band_y = h - 128;
    json v = probe(out)["streams"][0];
    EXPECT_EQ(v["width"], w);
    EXPECT_EQ(v["height"], h);
    EXPECT_EQ(v.value("field_order", ""), "progressive");
    EXPECT_EQ(v["nb_frames"], std::to_string(c.frames));
    EXPECT_NEAR(duration_of(out), duration_of(source), 0.05);

    // The source combs; its export does not.
    auto [source_progressive, source_interlaced] = idet_counts(source);
    if (c.interlaced) EXPECT_GE(source_interlaced, c.frames * 9 / 10);
    auto [progressive, interlaced] = idet_counts(out);
    EXPECT_GE(progressive, c.frames * 9 / 10) << interlaced << " frames found interlaced";

    // Above the band, each frame is the picture as shot at its first field's
    // moment (some 35 dB): a woven picture, the other field first, or fields
    // deinterlaced after a scale has mixed them stay 8 dB or more further
    // from it. The progressive file is its picture as it was (some 43 dB),
    // where a deinterlacer would have halved its moving detail (36 dB).
    std::string size = std::to_string(w) + ":" + std::to_string(h);
    std::string above = "crop=" + std::to_string(w) + ":" + std::to_string(band_y) + ":0:0,format=yuv420p";
    std::string err;
    run({"ffmpeg", "-v", "info", "-nostats", "-i", out.string(), "-f", "lavfi", "-i", c.moments, "-lavfi",
         "[1:v]select='not(mod(n\\,2))',setpts=N/25/TB,scale=" + size + ",setsar=1," + above +
             "[shot];[0:v]setpts=N/25/TB," + above + "[out];[out][shot]psnr",
         "-f", "null", "-"},
        nullptr, &err);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(PSNR .* average:([0-9.]+))"))) << err;
    EXPECT_GT(std::stod(m[1]), c.interlaced ? 31 : 40) << "PSNR against the picture as shot";

    // Every edge of the caption lies where it was drawn, in its own colour,
    // in the rows of both fields.
    for (int n : {10, 11}) {
      std::string rgba = frame_rgba(out, n);
      auto want = caption_at(n);
      int x0 = int(caption_x(n)), y0 = int(band_y) + 12;
      std::vector<std::pair<int, int>> edge;
      for (int x = x0; x < x0 + 200; x += 11)
        edge.insert(edge.end(), {{x, y0}, {x, y0 + 1}, {x, y0 + 38}, {x, y0 + 39}});
      for (int y = y0; y < y0 + 40; y += 3) edge.insert(edge.end(), {{x0, y}, {x0 + 199, y}});
      int off = 0;
      for (auto [x, y] : edge) {
        auto p = pixel(rgba, int(w), x, y);
        for (int k = 0; k < 3; ++k) off = std::max(off, std::abs(p[k] - int(want[k])));
      }
      EXPECT_LE(off, 40) << "frame " << n;
    }
  }
}

namespace {

// One sound track of a file as ffmpeg decodes it: 48 kHz float samples,
// channel by channel.
std::vector<std::vector<float>> decoded_channels(const fs::path& file, int track, int channels) {
  std::string out;
  run({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a:" + std::to_string(track), "-ar", "48000", "-f",
       "f32le", "-"},
      &out);
  std::vector<std::vector<float>> ch(channels);
  size_t frames = out.size() / (4 * size_t(channels));
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      float v;
      std::memcpy(&v, out.data() + (i * channels + c) * 4, 4);
      ch[c].push_back(v);
    }
  return ch;
}

// The amplitude of the tone of `hz` in a stretch of samples (from `from` to
// `to` seconds at 48 kHz), under a Hann window, in dB (1.0 is 0 dB).
double tone_db(const std::vector<float>& s, double hz, double from, double to) {
  size_t a = size_t(from * 48000), b = std::min(s.size(), size_t(to * 48000));
  if (b <= a + 2) return -999;
  std::complex<double> sum = 0, turn = 1, window = 1;
  const std::complex<double> step = std::polar(1.0, -2 * M_PI * hz / 48000),
                             window_step = std::polar(1.0, 2 * M_PI / double(b - a - 1));
  double weight = 0;
  for (size_t i = a; i < b; ++i, turn *= step, window *= window_step) {
    double w = 0.5 - 0.5 * window.real();
    sum += w * double(s[i]) * turn;
    weight += w;
  }
  return 20 * std::log10(std::max(2 * std::abs(sum) / weight, 1e-12));
}

}  // namespace

// A bleep keeps each track's channels, as the cuts do: a mono, a stereo and
// a 5.1 track, each channel with its own tone, exported whole, cut, bleeped,
// and cut and bleeped. Each track keeps its channels and layout; outside the
// bleep each channel holds its own tone at its own level and no other; in the
// bleep the 1 kHz tone sounds in every channel but the low-frequency one,
// which falls silent, as every channel's own sound does. The cleaned sound in
// place of a track keeps its channels too.
TEST_F(ExportCommands, BleepsKeepEachTracksChannels) {
  struct Track {
    std::string layout;
    std::vector<std::string> channels;  // in ffmpeg's order
    std::vector<double> tones;          // one for each channel
  };
  const std::vector<Track> tracks = {
      {"mono", {"FC"}, {300}},
      {"stereo", {"FL", "FR"}, {450, 650}},
      {"5.1", {"FL", "FR", "FC", "LFE", "BL", "BR"}, {850, 1300, 1550, 70, 1800, 2100}},
  };
  fs::path source = dir() / "tracks.mp4";
  {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:d=2"};
    std::string graph;
    int input = 1;
    for (size_t t = 0; t < tracks.size(); ++t) {
      std::string joined, map;
      for (size_t c = 0; c < tracks[t].tones.size(); ++c, ++input) {
        argv.insert(argv.end(),
                    {"-f", "lavfi", "-i",
                     "sine=frequency=" + std::to_string(int(tracks[t].tones[c])) + ":sample_rate=48000:duration=2"});
        joined += "[" + std::to_string(input) + ":a]";
        map += (c ? "|" : "") + std::to_string(c) + ".0-" + tracks[t].channels[c];
      }
      graph += joined + "join=inputs=" + std::to_string(tracks[t].tones.size()) +
               ":channel_layout=" + tracks[t].layout + ":map=" + map + "[t" + std::to_string(t) + "];";
    }
    graph.pop_back();
    argv.insert(argv.end(), {"-filter_complex", graph, "-map", "0:v"});
    for (size_t t = 0; t < tracks.size(); ++t) argv.insert(argv.end(), {"-map", "[t" + std::to_string(t) + "]"});
    argv.insert(argv.end(),
                {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-b:a", "256k", source.string()});
    std::string err;
    ASSERT_EQ(run(argv, nullptr, &err), 0) << err;
  }
  struct Way {
    std::string name;
    json extra;
    std::pair<double, double> clear, bleep;  // stretches of the output, seconds; no bleep when empty
  } ways[] = {
      {"whole", json::object(), {0.2, 1.8}, {0, 0}},
      {"cut", {{"keep", {{0, 0.9}, {1.1, 2}}}}, {1.0, 1.7}, {0, 0}},
      {"bleeped", {{"bleeps", {{0.8, 1.2}}}}, {1.3, 1.8}, {0.85, 1.15}},
      {"cut_bleeped", {{"keep", {{0, 0.9}, {1.1, 2}}}, {"bleeps", {{0.3, 0.6}}}}, {1.0, 1.7}, {0.35, 0.55}},
  };
  // The 5.1 track as the voice clean-up leaves it (FLAC), in its place.
  fs::path cleaned = dir() / "cleaned.flac";
  ASSERT_EQ(run({"ffmpeg", "-v", "error", "-i", source.string(), "-map", "0:a:2", "-c:a", "flac", cleaned.string()}),
            0);
  std::vector<json> starts, finishes;
  for (const auto& w : ways) {
    json a = {{"videoPath", source.string()}, {"outputPath", (dir() / (w.name + ".mp4")).string()}, {"fps", 25}};
    a.update(w.extra);
    starts.push_back(start(a, w.name));
    finishes.push_back(finish("fin_" + w.name, "$" + w.name));
  }
  starts.push_back(start({{"videoPath", source.string()},
                          {"outputPath", (dir() / "cleaned.mp4").string()},
                          {"fps", 25},
                          {"audioFile", cleaned.string()},
                          {"bleeps", {{0.8, 1.2}}}},
                         "cleaned"));
  finishes.push_back(finish("fin_cleaned", "$cleaned"));
  auto res = invoke_script(all_at_once(starts, {}, finishes));
  {
    ASSERT_EQ(error_of(res, "fin_cleaned"), "(no error)") << error_of(res, "cleaned");
    json streams = probe(dir() / "cleaned.mp4")["streams"];
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[1]["channels"], 6);
    EXPECT_EQ(streams[1]["channel_layout"], "5.1");
    auto got = decoded_channels(dir() / "cleaned.mp4", 0, 6);
    EXPECT_GT(tone_db(got[4], 1000, 0.85, 1.15), -15) << "the bleep in the back left channel";
    EXPECT_GT(tone_db(got[4], 1800, 1.3, 1.8), -25) << "the back left channel's own sound";
  }

  json source_streams = probe(source)["streams"];
  std::vector<std::vector<std::vector<float>>> had;
  for (size_t t = 0; t < tracks.size(); ++t)
    had.push_back(decoded_channels(source, int(t), int(tracks[t].tones.size())));
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    ASSERT_EQ(error_of(res, "fin_" + w.name), "(no error)") << error_of(res, w.name);
    fs::path out = dir() / (w.name + ".mp4");
    json streams = probe(out)["streams"];
    ASSERT_EQ(streams.size(), 1 + tracks.size());
    for (size_t t = 0; t < tracks.size(); ++t) {
      const Track& track = tracks[t];
      SCOPED_TRACE(track.layout);
      int n = int(track.tones.size());
      EXPECT_EQ(streams[1 + t]["channels"], n);
      EXPECT_EQ(streams[1 + t]["channel_layout"], source_streams[1 + t]["channel_layout"]);
      auto got = decoded_channels(out, int(t), n);
      for (int c = 0; c < n; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        auto [from, to] = w.clear;
        double own = tone_db(had[t][c], track.tones[c], 0.2, 1.8);
        EXPECT_NEAR(tone_db(got[c], track.tones[c], from, to), own, 1.0);
        for (int k = 0; k < n; ++k)
          if (k != c) EXPECT_LT(tone_db(got[c], track.tones[k], from, to), own - 30) << "the tone of channel " << k;
        EXPECT_LT(tone_db(got[c], 1000, from, to), own - 30) << "a bleep outside its place";
        auto [bfrom, bto] = w.bleep;
        if (bto <= bfrom) continue;
        // The tone's level in each channel of a stereo track, 0.125 × 2.83 at
        // -3 dB, in every channel (AAC at 192 kb/s for six channels moves a
        // pure tone's level by about 1 dB).
        double bleep = tone_db(got[c], 1000, bfrom, bto);
        if (track.channels[c] == "LFE") EXPECT_LT(bleep, own - 30) << "a bleep in the low-frequency channel";
        else EXPECT_NEAR(bleep, 20 * std::log10(0.125 * 2.83 * M_SQRT1_2), 2.0);
        EXPECT_LT(tone_db(got[c], track.tones[c], bfrom, bto), own - 30) << "its own sound under the bleep";
      }
    }
  }
}

namespace {

// Clips whose every frame tells its number and whose sound clicks at a known
// picture frame, made the way recorders write them, and the exports' frames
// read back: which caption frame and which source frame each output frame
// shows, and where the click falls.
constexpr int kClipW = 64, kClipH = 36;
// A grey picture with the frame's number in eight black or white squares
// along its top; the caption band lies in its bottom left corner.
const char* kNumbered = "geq=lum='if(lt(Y,8),if(bitand(floor(N/pow(2,floor(X/8))),1),235,16),128)':cb=128:cr=128";
struct ClipBand {
  uint32_t x, y, w, h;
};
const ClipBand kClipBand{0, 28, 16, 8};
const std::array<uint8_t, 4> kCaptionColours[] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                                  {255, 255, 0, 255}, {255, 0, 255, 255}, {0, 255, 255, 255}};

// Where a clip's sound starts against its picture. In WebM, Opus's pre-skip
// starts it 7 ms before; in Matroska, AAC's priming 21 ms before (as OBS
// writes); MP4 and QuickTime hide the priming. Before and After move the
// picture or the sound 21 ms later on top of that.
enum class Sound { None, With, Before, After };

struct Clip {
  fs::path file;
  double fps = 30;
  int click = -1;  // the source frame the sound clicks on; -1 without sound
};

// The clip's picture at `rate` ("30000/1001") for `seconds`; `times` is a
// setpts expression in milliseconds of N for frames off any grid (their
// durations then unknown, as a browser writes them). The sound clicks on
// frame `click`.
Clip grid_clip(const fs::path& dir, const std::string& name, const std::string& ext, const std::string& rate,
               Sound sound, double seconds, const std::string& times = "", int click = -1) {
  Clip c;
  auto slash = rate.find('/');
  c.fps = slash == std::string::npos ? std::stod(rate)
                                     : std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
  // By default the click is on the frame at 1.25 s, kept by the cut.
  if (click < 0) click = static_cast<int>(std::round(1.25 * c.fps));
  bool webm = ext == "webm";
  // MP4 and QuickTime keep the encoder's own times, Matroska and WebM whole
  // milliseconds.
  fs::path picture = dir / (name + ".v." + (webm ? "webm" : ext == "mkv" ? "mkv" : "mp4"));
  std::string size = std::to_string(kClipW) + "x" + std::to_string(kClipH);
  std::vector<std::string> v = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i"};
  v.push_back("color=c=gray:s=" + size + ":r=" + rate + ":d=" + std::to_string(seconds));
  v.push_back("-vf");
  v.push_back(std::string(kNumbered) + (times.empty() ? "" : ",settb=1/1000,setpts='(" + times + ")/1000/TB'"));
  if (!times.empty()) v.insert(v.end(), {"-fps_mode", "passthrough", "-enc_time_base", "1:1000"});
  if (webm) v.insert(v.end(), {"-c:v", "libvpx", "-b:v", "300k"});
  else v.insert(v.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  v.push_back(picture.string());
  std::string err;
  EXPECT_EQ(run(v, nullptr, &err), 0) << name << ": " << err;
  c.file = dir / (name + "." + ext);
  std::vector<std::string> mux = {"ffmpeg", "-v", "error", "-y"};
  if (sound == Sound::Before) mux.insert(mux.end(), {"-itsoffset", "0.021"});
  mux.insert(mux.end(), {"-i", picture.string()});
  if (sound != Sound::None) {
    // The click where the clicked frame is, in the sound's own time.
    std::string frame_ms;
    if (times.empty()) frame_ms = std::to_string(click * 1000.0 / c.fps);
    else frame_ms = "(" + std::regex_replace(times, std::regex("\\bN\\b"), std::to_string(click)) + ")";
    std::string at = "(" + frame_ms + (sound == Sound::Before ? "+21" : sound == Sound::After ? "-21" : "") + ")/1000";
    fs::path track = dir / (name + ".a." + (webm ? "webm" : "m4a"));
    EXPECT_EQ(run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                   "aevalsrc='if(between(t," + at + "," + at +
                       "+0.004),0.9*sin(6283*t),0.01*sin(1885*t))':s=48000:d=" + std::to_string(seconds),
                   "-c:a", webm ? "libopus" : "aac", track.string()},
                  nullptr, &err),
              0)
        << name << ": " << err;
    if (sound == Sound::After) mux.insert(mux.end(), {"-itsoffset", "0.021"});
    mux.insert(mux.end(), {"-i", track.string()});
    c.click = click;
  }
  mux.insert(mux.end(), {"-map", "0:v"});
  if (sound != Sound::None) mux.insert(mux.end(), {"-map", "1:a"});
  mux.insert(mux.end(), {"-c", "copy", c.file.string()});
  EXPECT_EQ(run(mux, nullptr, &err), 0) << name << ": " << err;
  return c;
}

// Each frame's time in ffmpeg's timeline (the file's start taken away), by
// its number.
std::vector<double> frame_times(const fs::path& file) {
  std::string out;
  run({"ffprobe", "-v", "error", "-show_entries", "format=start_time", "-of", "csv=p=0", file.string()}, &out);
  double start = std::atof(out.c_str());
  out.clear();
  run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=best_effort_timestamp_time", "-of",
       "csv=p=0", file.string()},
      &out);
  std::vector<double> times;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) times.push_back(std::atof(line.c_str()) - start);
  return times;
}

// What one output frame shows: the caption colour (0 for none, else the
// colour's index + 1) and the source frame's number.
struct GridFrame {
  int caption = -1, source = -1;
};
std::vector<GridFrame> shown_frames(const fs::path& file) {
  std::string raw;
  run({"ffmpeg", "-v", "error", "-i", file.string(), "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24",
       "-"},
      &raw);
  const size_t size = size_t(kClipW) * kClipH * 3;
  std::vector<GridFrame> frames;
  for (size_t at = 0; at + size <= raw.size(); at += size) {
    auto px = [&](int x, int y) {
      return reinterpret_cast<const uint8_t*>(raw.data()) + at + (size_t(y) * kClipW + x) * 3;
    };
    GridFrame s;
    s.source = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (px(bit * 8 + 4, 4)[0] > 128) s.source |= 1 << bit;
    const uint8_t* c = px(8, 32);
    s.caption = 0;
    for (size_t i = 0; i < std::size(kCaptionColours); ++i)
      if (std::abs(c[0] - kCaptionColours[i][0]) + std::abs(c[1] - kCaptionColours[i][1]) +
              std::abs(c[2] - kCaptionColours[i][2]) <
          90)
        s.caption = static_cast<int>(i) + 1;
    frames.push_back(s);
  }
  return frames;
}

// Where the click is heard in a file, in seconds of its timeline (its
// start taken away); -1 when it is not.
double click_time(const fs::path& file) {
  std::string out;
  run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=start_time", "-show_entries",
       "format=start_time", "-of", "default=nw=1:nk=1", file.string()},
      &out);
  std::istringstream starts(out);
  double sound_start = 0, file_start = 0;
  starts >> sound_start >> file_start;
  std::string pcm;
  run({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a:0", "-ac", "1", "-ar", "48000", "-f", "s16le", "-"},
      &pcm);
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    int16_t v = int16_t(uint8_t(pcm[i]) | (uint8_t(pcm[i + 1]) << 8));
    if (std::abs(v) > 16000) return sound_start - file_start + double(i / 2) / 48000;
  }
  return -1;
}

// The caption frames of an export with `frames` frames whose colour changes
// at each of `changes` (rising), in turn: none before the first.
Bytes changing_captions(uint32_t frames, const std::vector<uint32_t>& changes) {
  Bytes body;
  uint32_t at = 0;
  for (size_t i = 0; i <= changes.size(); ++i) {
    uint32_t next = i < changes.size() ? changes[i] : frames;
    if (i == 0) {
      body = cat({body, run_record(0, next)});
    } else {
      const auto& c = kCaptionColours[(i - 1) % std::size(kCaptionColours)];
      body = cat({body, patch_record(kClipBand.x, kClipBand.y, kClipBand.w, kClipBand.h, c)});
      if (next - at > 1) body = cat({body, run_record(1, next - at - 1)});
    }
    at = next;
  }
  return body;
}

// The caption an output frame should show: the colour of the last change at
// or before it.
int caption_due(uint32_t frame, const std::vector<uint32_t>& changes) {
  int due = 0;
  for (size_t i = 0; i < changes.size(); ++i)
    if (changes[i] <= frame) due = static_cast<int>(i % std::size(kCaptionColours)) + 1;
  return due;
}

// The kept ranges of a cut from 0.5 s to 1 s, on the export's frame grid.
std::vector<std::pair<double, double>> kept_around_cut(double duration, double fps) {
  auto snap = [&](double t) { return std::round(t * fps) / fps; };
  return {{0, snap(0.5)}, {snap(1.0), snap(duration)}};
}

// A source time on the export's timeline through the kept ranges, by the
// slot it falls on; nothing when that slot is cut.
std::optional<double> export_time(double t, const std::vector<std::pair<double, double>>& keep, double fps) {
  if (keep.empty()) return t;
  double before = 0;
  double slot = std::round(t * fps);
  for (const auto& [start, end] : keep) {
    if (slot >= std::round(start * fps) && slot < std::round(end * fps)) return before + t - start;
    before += end - start;
  }
  return std::nullopt;
}

// One export of a grid clip, whole or cut, and what it should hold.
struct GridExport {
  std::string name;
  Clip clip;
  bool cut = false;
  int frames = -1;  // the output's frames; -1: as many as the interface draws
  std::vector<std::pair<double, double>> keep;
  uint32_t drawn = 0;  // caption frames the interface draws
  std::vector<uint32_t> changes;
};

}  // namespace

// The exports of grid clips, run at once (started, fed, finished) and each
// checked: output frame i carries caption frame i, every source frame on a
// kept slot is in the file within one output frame of its time, and the click
// is heard within one frame of the frame it was made on.
class ExportGrid : public ExportCommands {
 protected:
  void check_exports(std::vector<GridExport>& exports);
};

void ExportGrid::check_exports(std::vector<GridExport>& exports) {
  std::vector<json> probes;
  for (const auto& e : exports)
    probes.push_back({{"cmd", "get_video_info"}, {"id", e.name}, {"args", {{"path", e.clip.file.string()}}}});
  auto probed = invoke_script(probes);
  std::vector<json> starts, feeds, finishes;
  for (auto& e : exports) {
    const json* info = answer(probed, e.name);
    ASSERT_TRUE(info && info->contains("ok")) << e.name;
    double duration = (*info)["ok"]["duration"].get<double>(), fps = e.clip.fps;
    json a = {{"videoPath", e.clip.file.string()},
              {"outputPath", (dir() / ("out_" + e.name + ".mp4")).string()},
              {"fps", fps},
              {"band", {kClipBand.x, kClipBand.y, kClipBand.w, kClipBand.h}}};
    double length = duration;
    if (e.cut) {
      e.keep = kept_around_cut(duration, fps);
      a["keep"] = e.keep;
      length = 0;
      for (const auto& [s, end] : e.keep) length += end - s;
    }
    e.drawn = static_cast<uint32_t>(std::ceil(length * fps));
    // Changes in the first kept stretch and later, at frames stored a
    // fraction of a millisecond early at 30 fps (1, 4, 7, ...), and on the
    // last frame.
    for (uint32_t c : {1u, 4u, 7u, 10u, 13u, 22u, 31u, 40u, 49u})
      if (c + 1 < e.drawn) e.changes.push_back(c);
    e.changes.push_back(e.drawn - 1);
    starts.push_back(start(a, e.name));
    feeds.push_back(frames("$" + e.name, changing_captions(e.drawn, e.changes), false, "b_" + e.name));
    finishes.push_back(finish("fin_" + e.name, "$" + e.name));
  }
  auto res = invoke_script(all_at_once(starts, feeds, finishes));
  // Everything read back at once: each output's frames and click, each
  // source's frame times.
  struct Read {
    std::vector<GridFrame> shown;
    double heard = -1;
  };
  std::vector<std::future<Read>> reads;
  std::map<fs::path, std::shared_future<std::vector<double>>> times;
  for (const auto& e : exports) {
    fs::path out = dir() / ("out_" + e.name + ".mp4");
    bool sound = e.clip.click >= 0;
    reads.push_back(std::async(std::launch::async, [out, sound] {
      return Read{shown_frames(out), sound ? click_time(out) : -1};
    }));
    if (!times.count(e.clip.file))
      times[e.clip.file] = std::async(std::launch::async, [f = e.clip.file] { return frame_times(f); }).share();
  }
  for (size_t i = 0; i < exports.size(); ++i) {
    const GridExport& e = exports[i];
    SCOPED_TRACE(e.name);
    Read read = reads[i].get();
    ASSERT_EQ(error_of(res, "fin_" + e.name), "(no error)");
    const std::vector<GridFrame>& shown = read.shown;
    double fps = e.clip.fps;
    EXPECT_EQ(static_cast<int>(shown.size()), e.frames < 0 ? static_cast<int>(e.drawn) : e.frames) << e.drawn;
    std::vector<uint32_t> wrong;
    for (uint32_t k = 0; k < shown.size(); ++k)
      if (shown[k].caption != caption_due(k, e.changes)) wrong.push_back(k);
    EXPECT_TRUE(wrong.empty()) << "output frames with another caption frame: " << testing::PrintToString(wrong);
    // The source's frames, each where it belongs.
    const std::vector<double>& source = times[e.clip.file].get();
    ASSERT_FALSE(source.empty());
    std::vector<int> missing, far;
    for (size_t n = 0; n < source.size(); ++n) {
      auto due = export_time(source[n], e.keep, fps);
      if (!due) continue;
      double nearest = 1e9;
      for (size_t k = 0; k < shown.size(); ++k)
        if (shown[k].source == static_cast<int>(n)) nearest = std::min(nearest, std::abs(k / fps - *due));
      if (nearest == 1e9) missing.push_back(static_cast<int>(n));
      else if (nearest > 1 / fps + 1e-6) far.push_back(static_cast<int>(n));
    }
    EXPECT_TRUE(missing.empty()) << "source frames not in the file: " << testing::PrintToString(missing);
    EXPECT_TRUE(far.empty()) << "source frames more than a frame from their time: " << testing::PrintToString(far);
    if (e.clip.click >= 0) {
      size_t k = 0;
      while (k < shown.size() && shown[k].source != e.clip.click) ++k;
      ASSERT_LT(k, shown.size());
      ASSERT_GE(read.heard, 0);
      EXPECT_LE(std::abs(read.heard - k / fps), 1 / fps) << "heard at " << read.heard << ", shown at " << k / fps;
    }
  }
}

// Output frame i carries caption frame i, the one the interface drew for
// time i/fps, whatever the source's container keeps of its frames' times
// (Matroska and WebM whole milliseconds, a frame stored a fraction early)
// and wherever its sound starts: WebM, Matroska, MP4 and QuickTime at 25,
// 29.97, 30 and 60 fps, whole and cut.
TEST_F(ExportGrid, EachCaptionFrameOnItsPictureFrame) {
  struct Row {
    const char* name;
    const char* ext;
    const char* rate;
    Sound sound;
    // The output's frames: -1 as many as the interface draws (fewer where
    // the sound outlasts the picture), 0 not exported.
    int whole, cut;
  } rows[] = {
      {"webm30", "webm", "30", Sound::None, -1, -1},
      {"webm2997", "webm", "30000/1001", Sound::None, -1, 0},
      {"webm60_opus", "webm", "60", Sound::With, 120, 90},
      {"webm25_after", "webm", "25", Sound::After, 0, 38},
      {"mkv30_aac", "mkv", "30", Sound::With, -1, -1},
      {"mkv25_after", "mkv", "25", Sound::After, 50, 0},
      {"mp4_30", "mp4", "30", Sound::With, -1, -1},
      {"mp4_2997_after", "mp4", "30000/1001", Sound::After, 0, 45},
      {"mp4_60_before", "mp4", "60", Sound::Before, 121, 0},
      {"mov25_before", "mov", "25", Sound::Before, -1, -1},
  };
  std::vector<std::future<Clip>> clips;
  for (const auto& r : rows)
    clips.push_back(
        std::async(std::launch::async, [&, r] { return grid_clip(dir(), r.name, r.ext, r.rate, r.sound, 2); }));
  std::vector<GridExport> exports;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    Clip clip = clips[i].get();
    if (r.whole) exports.push_back({std::string(r.name) + "_whole", clip, false, r.whole});
    if (r.cut) exports.push_back({std::string(r.name) + "_cut", clip, true, r.cut});
  }
  check_exports(exports);
  EXPECT_FALSE(leftovers());
}

// A browser's recording: frames at the milliseconds they were captured, in
// bursts, 20 to 30 a second (two of them nearest one slot of 30 at times),
// with no durations of their own; exported at a measured 30 frames a second,
// whole and cut.
TEST_F(ExportGrid, ABrowsersBurstyRecording) {
  // Intervals of 21, 46, 19, 52, 38, 24 and 50 ms, over and over.
  const std::string times =
      "floor(N/7)*250+if(eq(mod(N,7),1),21,if(eq(mod(N,7),2),67,if(eq(mod(N,7),3),86,if(eq(mod(N,7),4),138,"
      "if(eq(mod(N,7),5),176,if(eq(mod(N,7),6),200,0))))))";
  std::vector<GridExport> exports;
  for (const char* ext : {"webm", "mkv"}) {
    Clip clip = grid_clip(dir(), std::string("bursty_") + ext, ext, "30", Sound::With, 3, times, 40);
    // The sound outlasts the picture by a frame in WebM.
    exports.push_back({std::string(ext) + "_whole", clip, false, std::string(ext) == "webm" ? 96 : -1});
    exports.push_back({std::string(ext) + "_cut", clip, true, -1});
  }
  check_exports(exports);
}
