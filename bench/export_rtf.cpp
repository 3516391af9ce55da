// Export real-time factor: a generated 1080p30 clip reframed to 1080×1920
// with spoken-word captions, exported through the commands (start → frames →
// finish), against three runs of plain ffmpeg with the same encoder settings:
// burning the same captions from an ASS file with libass (the file made by
// the interface's own ASS writer, bench/export_ass.ts), overlaying the same
// caption frames pre-rendered to a ProRes 4444 layer, and the same re-encode
// without captions. The export's caption frames are the ASS file's own,
// drawn by libass onto a transparent frame and cut into batches as the
// interface's frame batcher cuts them (the caption's rectangle, repeats,
// blank stretches), so both burn the same pictures. Ratios of the medians of
// alternated runs are the figures. Beside them, the same clip exported as it
// is (no reframing, no captions) and retagged with BT.601's primaries,
// transfer and matrix, as phones and PAL material tag theirs, which the
// export converts to BT.709: the cost of that conversion.
//
//   build/bench_export_rtf [seconds=30] [runs=3]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app/startup.h"
#include "media/probe.h"
#include "platform/process.h"
#include "support/deflate.h"
#include "support/in_process.h"

using namespace morvela;
namespace fs = std::filesystem;

using test::call;
using test::named;

namespace {

constexpr uint32_t kWidth = 1080, kHeight = 1920, kFps = 30;

void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct Rect {
  uint32_t x = 0, y = 0, w = 0, h = 0;
};

// The caption frames as the interface's frame batcher sends them: bodies of
// at most 60 frames (its pull size) or 8 MiB, each frame a patch of the
// caption's rectangle, a repeat of the frame before or a blank; compressed
// as the web view compresses them. `band` is the union of every rectangle,
// widened to even numbers.
struct Captions {
  Rect band;
  std::vector<std::vector<uint8_t>> bodies;
  uint32_t frames = 0, patches = 0, blanks = 0;
};

// Reads exactly `n` bytes; false at the end of the stream.
bool read_full(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t got = ::read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

std::optional<Captions> caption_frames(const fs::path& ass, double seconds) {
  auto child = spawn_process(
      "ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                 "color=black@0:s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                     ":r=" + std::to_string(kFps) + ":d=" + std::to_string(seconds) + ",format=rgba",
                 "-vf", "ass=filename='" + ass.string() + "':alpha=1", "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
  if (!child.ok()) return std::nullopt;
  const size_t row = size_t(kWidth) * 4;
  std::vector<uint8_t> frame(row * kHeight), previous;
  Rect shown;  // the rectangle of the previous frame; w 0: blank
  struct Record {
    int kind;  // 0 blank, 1 repeat, 2 patch
    Rect r;
    std::vector<uint8_t> pixels;
  };
  std::vector<Record> records;
  Captions c;
  bool any = false;
  uint32_t left = kWidth, top = kHeight, right = 0, bottom = 0;
  while (read_full(child->stdout_fd(), frame.data(), frame.size())) {
    Rect r{kWidth, kHeight, 0, 0};
    uint32_t rx1 = 0, ry1 = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
      const uint8_t* p = frame.data() + y * row;
      for (uint32_t x = 0; x < kWidth; ++x) {
        if (p[x * 4 + 3] == 0) continue;
        r.x = std::min(r.x, x);
        r.y = std::min(r.y, y);
        rx1 = std::max(rx1, x + 1);
        ry1 = std::max(ry1, y + 1);
      }
    }
    if (rx1 == 0) {
      records.push_back({0, {}, {}});
      shown = {};
      c.blanks++;
    } else {
      r.w = rx1 - r.x;
      r.h = ry1 - r.y;
      std::vector<uint8_t> pixels;
      pixels.reserve(size_t(r.w) * r.h * 4);
      for (uint32_t y = r.y; y < ry1; ++y)
        pixels.insert(pixels.end(), frame.begin() + y * row + r.x * 4, frame.begin() + y * row + rx1 * 4);
      if (shown.w && shown.x == r.x && shown.y == r.y && shown.w == r.w && shown.h == r.h && pixels == previous) {
        records.push_back({1, {}, {}});
      } else {
        records.push_back({2, r, pixels});
        previous = std::move(pixels);
        shown = r;
        c.patches++;
      }
      any = true;
      left = std::min(left, r.x);
      top = std::min(top, r.y);
      right = std::max(right, rx1);
      bottom = std::max(bottom, ry1);
    }
    c.frames++;
  }
  if (!child->wait().success() || !any) return std::nullopt;
  c.band.x = left / 2 * 2;
  c.band.y = top / 2 * 2;
  c.band.w = std::min(kWidth - c.band.x, (right - c.band.x + 1) / 2 * 2);
  c.band.h = std::min(kHeight - c.band.y, (bottom - c.band.y + 1) / 2 * 2);

  // Runs of blanks or repeats become one record each; no run crosses a body.
  std::vector<uint8_t> body;
  int run_kind = -1;
  uint32_t run = 0, in_body = 0;
  auto close_run = [&] {
    if (run_kind < 0) return;
    body.push_back(static_cast<uint8_t>(run_kind));
    put32(body, run);
    run_kind = -1;
    run = 0;
  };
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& rec = records[i];
    if (rec.kind == 2) {
      close_run();
      body.push_back(2);
      for (uint32_t v : {rec.r.x, rec.r.y, rec.r.w, rec.r.h}) put32(body, v);
      body.insert(body.end(), rec.pixels.begin(), rec.pixels.end());
    } else {
      if (run_kind != rec.kind) close_run();
      run_kind = rec.kind;
      run++;
    }
    if (++in_body == 60 || body.size() >= 8u * 1024 * 1024 || i + 1 == records.size()) {
      close_run();
      c.bodies.push_back(test::deflate_raw(body));
      body.clear();
      in_body = 0;
    }
  }
  return c;
}

// Runs one export through the commands; seconds of wall time, or -1.
double export_once(App& app, const json& args, const Captions& captions) {
  auto t0 = std::chrono::steady_clock::now();
  auto id = call(app, named("export_stream_start", args));
  if (!id.ok()) {
    std::fprintf(stderr, "start: %s\n", id.error().c_str());
    return -1;
  }
  for (const auto& b : captions.bodies) {
    Request r;
    r.name = "export_stream_frames";
    r.raw = true;
    r.body = b;
    r.headers["x-job"] = id->get<std::string>();
    r.headers["x-enc"] = "deflate";
    auto sent = call(app, std::move(r));
    if (!sent.ok()) std::fprintf(stderr, "frames: %s\n", sent.error().c_str());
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
double cpu_seconds() {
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
Timed timed(F run) {
  double c0 = cpu_seconds();
  Timed t;
  t.wall = run();
  t.cpu = cpu_seconds() - c0;
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Seconds of wall time of one plain ffmpeg run, or -1.
double ffmpeg_once(const std::vector<std::string>& args) {
  auto t0 = std::chrono::steady_clock::now();
  auto r = run_process("ffmpeg", args);
  if (!r.ok() || r->status != 0) {
    std::fprintf(stderr, "ffmpeg: %s\n", r.ok() ? r->err.c_str() : r.error().c_str());
    return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string loadavg() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
  ignore_sigpipe();
  double seconds = argc > 1 ? std::atof(argv[1]) : 30;
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::string load_before = loadavg();
  // Its own folder, so two runs at once do not write over each other's clip.
  fs::path dir = fs::temp_directory_path() / ("morvela-bench-export-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path video = dir / "clip.mp4", ass = dir / "captions.ass";
  std::string s = std::to_string(seconds);
  if (run_process("ffmpeg", {"-v",
                             "error",
                             "-y",
                             "-f",
                             "lavfi",
                             "-i",
                             "testsrc2=size=1920x1080:rate=30:duration=" + s,
                             "-f",
                             "lavfi",
                             "-i",
                             "sine=duration=" + s,
                             "-c:v",
                             "libx264",
                             "-preset",
                             "veryfast",
                             "-pix_fmt",
                             "yuv420p",
                             "-c:a",
                             "aac",
                             video.string()})
          ->status != 0)
    return 1;
  // The same picture tagged BT.601 in its bitstream, without a re-encode.
  fs::path tagged = dir / "tagged.mp4";
  if (run_process("ffmpeg", {"-v", "error", "-y", "-i", video.string(), "-c", "copy", "-bsf:v",
                             "h264_metadata=colour_primaries=6:transfer_characteristics=6:matrix_coefficients=6",
                             tagged.string()})
          ->status != 0)
    return 1;
  // The interface's ASS writer, run by vite-node from the interface's folder.
  fs::path ui = fs::path(MORVELA_SOURCE_DIR) / "ui";
  SpawnOptions in_ui;
  in_ui.cwd = ui.string();
  auto written = run_process((ui / "node_modules/.bin/vite-node").string(),
                             {(fs::path(MORVELA_SOURCE_DIR) / "bench/export_ass.ts").string(), s,
                              std::to_string(kWidth), std::to_string(kHeight)},
                             in_ui);
  if (!written.ok() || !written->success()) {
    std::fprintf(stderr, "the ASS file could not be written: %s\n",
                 written.ok() ? written->err.c_str() : written.error().c_str());
    return 1;
  }
  std::ofstream(ass) << written->out;
  auto captions = caption_frames(ass, seconds);
  if (!captions) {
    std::fprintf(stderr, "libass drew no caption frames\n");
    return 1;
  }
  const Rect band = captions->band;
  std::printf("captions: %u frames, %u patches, %u blank frames, band %ux%u at %u,%u\n", captions->frames,
              captions->patches, captions->blanks, band.w, band.h, band.x, band.y);

  auto app = make_app();
  json base = {{"videoPath", video.string()}, {"fps", kFps},
               {"outWidth", kWidth},          {"outHeight", kHeight},
               {"crop", {656, 0, 608, 1080}}, {"band", {band.x, band.y, band.w, band.h}}};
  // The same caption frames as a ProRes 4444 layer (not timed).
  json layer = base;
  layer["format"] = "prores";
  layer["outputPath"] = (dir / "layer.mov").string();
  fs::remove(dir / "layer.mov");
  if (export_once(*app, layer, *captions) < 0) return 1;

  const std::string picture =
      "[0:v]scale='trunc(iw*sar/2)*2':ih,setsar=1,crop=608:1080:656:0,scale=1080:1920:flags=lanczos";
  const std::string at = std::to_string(band.x) + ":" + std::to_string(band.y);
  const std::vector<std::string> encode = {"-c:v", "libx264", "-preset", "medium", "-crf", "23", "-c:a", "copy"};
  auto plain_args = [&](const std::string& graph, bool layered, const fs::path& out) {
    std::vector<std::string> a = {"-nostdin", "-y", "-v", "error", "-i", video.string()};
    if (layered) a.insert(a.end(), {"-i", (dir / "layer.mov").string()});
    a.insert(a.end(), {"-filter_complex", graph, "-map", "[vout]", "-map", "0:a?"});
    a.insert(a.end(), encode.begin(), encode.end());
    a.push_back(out.string());
    return a;
  };
  auto layered_args = plain_args(picture + "[bg];[bg][1:v]overlay=" + at +
                                     ":format=auto:shortest=1,format=yuv420p[vout]",
                                 true, dir / "layered.mp4");
  auto libass_args = plain_args(picture + ",ass=filename='" + ass.string() + "',format=yuv420p[vout]", false,
                                dir / "libass.mp4");
  auto bare_args = plain_args(picture + ",format=yuv420p[vout]", false, dir / "bare.mp4");

  // Alternated, so a change in the machine's load falls on all six alike.
  struct Series {
    const char* name;
    std::vector<double> wall, cpu;
  } ours{"export"}, libass{"ffmpeg burning the ASS file with libass"}, layered{"ffmpeg overlaying the ProRes layer"},
      bare{"the same re-encode without captions"}, as_is{"the clip exported as it is"},
      bt601{"the clip tagged BT.601 exported as it is"};
  json mp4 = base;
  mp4["outputPath"] = (dir / "ours.mp4").string();
  json plain = {{"videoPath", video.string()}, {"fps", kFps}, {"outputPath", (dir / "as_is.mp4").string()}};
  json retagged = plain;
  retagged["videoPath"] = tagged.string();
  retagged["outputPath"] = (dir / "bt601.mp4").string();
  const Captions none;
  for (int r = 0; r < runs; ++r) {
    Timed o = timed([&] { return export_once(*app, mp4, *captions); });
    Timed a = timed([&] { return ffmpeg_once(libass_args); });
    Timed l = timed([&] { return ffmpeg_once(layered_args); });
    Timed b = timed([&] { return ffmpeg_once(bare_args); });
    Timed u = timed([&] { return export_once(*app, plain, none); });
    Timed t = timed([&] { return export_once(*app, retagged, none); });
    if (o.wall < 0 || a.wall < 0 || l.wall < 0 || b.wall < 0 || u.wall < 0 || t.wall < 0) return 1;
    std::printf(
        "run %d: export %.2f s (cpu %.1f s), libass %.2f s (cpu %.1f s), ProRes layer %.2f s (cpu %.1f s), "
        "without captions %.2f s (cpu %.1f s), as it is %.2f s (cpu %.1f s), tagged BT.601 %.2f s (cpu %.1f s); "
        "load %s\n",
        r + 1, o.wall, o.cpu, a.wall, a.cpu, l.wall, l.cpu, b.wall, b.cpu, u.wall, u.cpu, t.wall, t.cpu,
        loadavg().c_str());
    std::fflush(stdout);
    for (auto [series, x] : {std::pair{&ours, o}, {&libass, a}, {&layered, l}, {&bare, b}, {&as_is, u}, {&bt601, t}}) {
      series->wall.push_back(x.wall);
      series->cpu.push_back(x.cpu);
    }
  }
  // What the start spends on the source before ffmpeg can begin: the probe
  // read in this process, against the ffprobe run it replaced.
  std::vector<double> in_process, ffprobe;
  for (int r = 0; r < 5; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    bool read = read_video_info(video.string()).has_value();
    auto t1 = std::chrono::steady_clock::now();
    bool probed = get_video_info(video.string()).ok();
    auto t2 = std::chrono::steady_clock::now();
    if (!read || !probed) return 1;
    in_process.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    ffprobe.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  double mo = median(ours.wall), co = median(ours.cpu);
  std::printf("clip %.0f s 1080p30 → 1080x1920, captions in a %ux%u band, medians of %d runs\n", seconds, band.w,
              band.h, runs);
  std::printf("export %.2f s (%.2f× real time)\n", mo, mo / seconds);
  struct Peer {
    const Series* s;
    const char* goal;
  };
  for (auto [peer, goal] : {Peer{&libass, " (goal ≤ 1.08)"}, Peer{&layered, ""}, Peer{&bare, " (goal ≤ 1.10)"}}) {
    double m = median(peer->wall), c = median(peer->cpu);
    std::printf("against %s (%.2f s): ratio %.3f%s; processor time %.3f\n", peer->name, m, mo / m, goal, co / c);
  }
  std::printf(
      "the clip tagged BT.601 (%.2f s) against the same exported as it is (%.2f s): ratio %.3f (goal ≤ 1.05); "
      "processor time %.3f\n",
      median(bt601.wall), median(as_is.wall), median(bt601.wall) / median(as_is.wall),
      median(bt601.cpu) / median(as_is.cpu));
  std::printf("the source's probe at the start: %.1f ms in process, %.1f ms by ffprobe (medians of 5)\n",
              median(in_process), median(ffprobe));
  std::printf("load average: %s at the start, %s at the end\n", load_before.c_str(), loadavg().c_str());
  fs::remove_all(dir);
  return 0;
}
