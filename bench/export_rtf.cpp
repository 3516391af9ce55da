// Export real-time factor: a generated 1080p30 clip with a 1080×400 caption
// band, exported through the commands (start → frames → finish), against
// plain ffmpeg overlaying the same caption frames pre-rendered to a ProRes
// 4444 layer, with the same encoder settings. The ratio is the figure.
//
//   build/bench_export_rtf [seconds=60]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "app/dispatcher.h"
#include "app/startup.h"
#include "platform/process.h"

using namespace morvela;
namespace fs = std::filesystem;

static Result<ojson> call(App& app, Request req) {
  std::promise<Result<ojson>> p;
  auto f = p.get_future();
  handle_request(app, std::move(req), [&p](Result<ojson> r) { p.set_value(std::move(r)); });
  return f.get();
}
static Request named(const std::string& name, json args) {
  Request r;
  r.name = name;
  r.args = std::move(args);
  return r;
}
static void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Runs one export through the commands; seconds of wall time, or -1.
static double export_once(App& app, const json& args, uint32_t frames) {
  auto t0 = std::chrono::steady_clock::now();
  auto id = call(app, named("export_stream_start", args));
  if (!id.ok()) {
    std::fprintf(stderr, "start: %s\n", id.error().c_str());
    return -1;
  }
  std::vector<uint8_t> body;
  for (uint32_t f = 0; f < frames; f += 3) {
    body.push_back(2);
    for (uint32_t v : {90u, 1344u + 120u, 900u, 160u}) put32(body, v);
    for (uint32_t i = 0; i < 900u * 160u; ++i) body.insert(body.end(), {255, 255, 255, uint8_t((i / 7 + f) % 5 ? 0 : 255)});
    body.push_back(1);
    put32(body, std::min(2u, frames - f - 1));
    if (body.size() >= 8u * 1024 * 1024 || f + 3 >= frames) {
      Request r;
      r.name = "export_stream_frames";
      r.raw = true;
      r.body = std::move(body);
      r.headers["x-job"] = id->get<std::string>();
      auto sent = call(app, std::move(r));
      if (!sent.ok()) std::fprintf(stderr, "frames: %s\n", sent.error().c_str());
      body.clear();
    }
  }
  auto done = call(app, named("export_stream_finish", {{"job", id->get<std::string>()}}));
  if (!done.ok()) {
    std::fprintf(stderr, "finish: %s\n", done.error().c_str());
    return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int main(int argc, char** argv) {
  ignore_sigpipe();
  double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  uint32_t frames = static_cast<uint32_t>(seconds * 30);
  fs::path dir = fs::temp_directory_path() / "morvela-bench-export";
  fs::create_directories(dir);
  fs::path video = dir / "clip.mp4";
  std::string s = std::to_string(seconds);
  if (run_process("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=" + s,
                             "-f", "lavfi", "-i", "sine=duration=" + s, "-c:v", "libx264", "-preset", "veryfast",
                             "-pix_fmt", "yuv420p", "-c:a", "aac", video.string()})
          ->status != 0)
    return 1;
  auto app = make_app();
  json base = {{"videoPath", video.string()}, {"fps", 30}, {"outWidth", 1080}, {"outHeight", 1920},
               {"crop", {656, 0, 608, 1080}}, {"band", {0, 1344, 1080, 400}}};
  // The same caption frames as a ProRes 4444 layer (not timed).
  json layer = base;
  layer["format"] = "prores";
  layer["outputPath"] = (dir / "layer.mov").string();
  fs::remove(dir / "layer.mov");
  if (export_once(*app, layer, frames) < 0) return 1;

  json mp4 = base;
  mp4["outputPath"] = (dir / "ours.mp4").string();
  double ours = export_once(*app, mp4, frames);

  auto t0 = std::chrono::steady_clock::now();
  auto plain = run_process(
      "ffmpeg", {"-nostdin", "-y", "-v", "error", "-i", video.string(), "-i", (dir / "layer.mov").string(),
                 "-filter_complex",
                 "[0:v]scale='trunc(iw*sar/2)*2':ih,setsar=1,crop=608:1080:656:0,scale=1080:1920:flags=lanczos[bg];"
                 "[bg][1:v]overlay=0:1344:format=auto:shortest=1,format=yuv420p[vout]",
                 "-map", "[vout]", "-map", "0:a?", "-c:v", "libx264", "-preset", "medium", "-crf", "23", "-c:a",
                 "copy", (dir / "plain.mp4").string()});
  double theirs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!plain.ok() || plain->status != 0 || ours < 0) return 1;
  std::printf("clip %.0f s 1080p30 → 1080x1920 with a 1080x400 band\n", seconds);
  std::printf("export %.2f s (%.2f× real time), plain ffmpeg %.2f s: ratio %.3f (goal ≤ 1.10)\n", ours, ours / seconds,
              theirs, ours / theirs);
  fs::remove_all(dir);
  return 0;
}
