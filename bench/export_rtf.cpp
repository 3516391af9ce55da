// Export real-time factor: a generated 1080p30 clip with a 1080×400 caption
// band, exported through the commands (start → frames → finish), against
// plain ffmpeg overlaying the same caption frames pre-rendered to a ProRes
// 4444 layer, and against the same re-encode without captions, all with the
// same encoder settings. The two ratios of the medians are the figures.
//
//   build/bench_export_rtf [seconds=30] [runs=3]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "app/dispatcher.h"
#include "app/startup.h"
#include "support/in_process.h"
#include "platform/process.h"

using namespace morvela;
namespace fs = std::filesystem;

using test::call;
using test::named;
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

// Processor seconds used so far by this process and the children it has
// waited for: on a shared machine a steadier measure than wall time.
static double cpu_seconds() {
  double t = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    t += u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return t;
}

struct Timed {
  double wall = -1, cpu = 0;
};
template <class F>
static Timed timed(F run) {
  double c0 = cpu_seconds();
  Timed t;
  t.wall = run();
  t.cpu = cpu_seconds() - c0;
  return t;
}

static double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Seconds of wall time of one plain ffmpeg run, or -1.
static double ffmpeg_once(const std::vector<std::string>& args) {
  auto t0 = std::chrono::steady_clock::now();
  auto r = run_process("ffmpeg", args);
  if (!r.ok() || r->status != 0) {
    std::fprintf(stderr, "ffmpeg: %s\n", r.ok() ? r->err.c_str() : r.error().c_str());
    return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int main(int argc, char** argv) {
  ignore_sigpipe();
  double seconds = argc > 1 ? std::atof(argv[1]) : 30;
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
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

  const std::string picture =
      "[0:v]scale='trunc(iw*sar/2)*2':ih,setsar=1,crop=608:1080:656:0,scale=1080:1920:flags=lanczos";
  const std::vector<std::string> encode = {"-c:v", "libx264", "-preset", "medium", "-crf", "23", "-c:a", "copy"};
  auto plain_args = [&](bool layered, const fs::path& out) {
    std::vector<std::string> a = {"-nostdin", "-y", "-v", "error", "-i", video.string()};
    if (layered) a.insert(a.end(), {"-i", (dir / "layer.mov").string()});
    a.insert(a.end(), {"-filter_complex",
                       layered ? picture + "[bg];[bg][1:v]overlay=0:1344:format=auto:shortest=1,format=yuv420p[vout]"
                               : picture + ",format=yuv420p[vout]",
                       "-map", "[vout]", "-map", "0:a?"});
    a.insert(a.end(), encode.begin(), encode.end());
    a.push_back(out.string());
    return a;
  };

  // Alternated, so a change in the machine's load falls on all three alike.
  std::vector<double> ours, layered, bare, ours_cpu, layered_cpu, bare_cpu;
  json mp4 = base;
  mp4["outputPath"] = (dir / "ours.mp4").string();
  for (int r = 0; r < runs; ++r) {
    Timed o = timed([&] { return export_once(*app, mp4, frames); });
    Timed l = timed([&] { return ffmpeg_once(plain_args(true, dir / "layered.mp4")); });
    Timed b = timed([&] { return ffmpeg_once(plain_args(false, dir / "bare.mp4")); });
    if (o.wall < 0 || l.wall < 0 || b.wall < 0) return 1;
    std::printf("run %d: export %.2f s (cpu %.1f s), ffmpeg over the ProRes layer %.2f s (cpu %.1f s), without "
                "captions %.2f s (cpu %.1f s)\n",
                r + 1, o.wall, o.cpu, l.wall, l.cpu, b.wall, b.cpu);
    std::fflush(stdout);
    ours.push_back(o.wall);
    layered.push_back(l.wall);
    bare.push_back(b.wall);
    ours_cpu.push_back(o.cpu);
    layered_cpu.push_back(l.cpu);
    bare_cpu.push_back(b.cpu);
  }
  double mo = median(ours), ml = median(layered), mb = median(bare);
  double co = median(ours_cpu), cl = median(layered_cpu), cb = median(bare_cpu);
  std::printf("clip %.0f s 1080p30 → 1080x1920 with a 1080x400 band, medians of %d runs\n", seconds, runs);
  std::printf("export %.2f s (%.2f× real time)\n", mo, mo / seconds);
  std::printf("against ffmpeg overlaying the ProRes layer (%.2f s): ratio %.3f (processor time %.3f)\n", ml, mo / ml,
              co / cl);
  std::printf("against the same re-encode without captions (%.2f s): ratio %.3f (goal ≤ 1.25; processor time %.3f)\n",
              mb, mo / mb, co / cb);
  fs::remove_all(dir);
  return 0;
}
