// Hardware H.264 encoder detection: try each encoder on a tiny generated
// picture and keep the first of the list that works.
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include "common/text.h"
#include "media/probe.h"
#include "media/tools.h"
#include "platform/process.h"
#include "platform/settings.h"

namespace morvela {

ojson to_json(const GpuInfo& g) {
  ojson o = ojson::object();
  o["available"] = g.available;
  o["encoder"] = g.encoder;
  o["name"] = g.name;
  return o;
}

namespace {

// How long one test encode may take. A working encoder needs a fraction of a
// second; a driver that hangs must not stall every export start, so a run
// past the limit is killed and counts as failed.
std::chrono::milliseconds encoder_test_limit() {
  double secs = parse_f64(setting("ENCODER_TEST_TIMEOUT_SECS")).value_or(20);
  if (!(secs > 0)) secs = 20;
  return std::chrono::milliseconds(static_cast<long long>(std::min(secs, 3600.0) * 1000));
}

// True when the child has ended (it is left waitable for Child::wait).
bool has_ended(pid_t pid) {
  siginfo_t info{};
  for (;;) {
    int r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0) return info.si_pid == pid;
    if (errno != EINTR) return true;  // not our child any more: nothing to wait for
  }
}

bool encoder_works(const std::string& ffmpeg, const char* encoder, std::chrono::milliseconds limit) {
  SpawnOptions opts;
  // Nothing reads the test's output; discarding it means a chatty failure can
  // never fill a pipe and stall.
  opts.out = Stdio::Null;
  opts.err = Stdio::Null;
  auto started =
      spawn_process(ffmpeg, {"-f", "lavfi", "-i", "nullsrc=s=256x256:d=1", "-c:v", encoder, "-f", "null", "-"}, opts);
  if (!started.ok()) return false;
  Child child = std::move(started).value();

  auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::milliseconds(1);
  while (!has_ended(child.pid())) {
    if (std::chrono::steady_clock::now() >= deadline) {
      child.kill();
      // A process stuck inside a driver may not die at once; reap it in the
      // background rather than wait here.
      std::thread([c = std::move(child)]() mutable { c.wait(); }).detach();
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  return child.wait().success();
}

}  // namespace

GpuInfo detect_gpu() {
  const std::string ffmpeg = bundled_tool("ffmpeg");
  const auto limit = encoder_test_limit();
  // Both tests run at once (every export start waits for them); NVENC still
  // wins when both work.
  auto qsv = std::async(std::launch::async, [&] { return encoder_works(ffmpeg, "h264_qsv", limit); });
  bool nvenc = encoder_works(ffmpeg, "h264_nvenc", limit);
  bool quicksync = qsv.get();
  GpuInfo g;
  if (nvenc) {
    g.available = true;
    g.encoder = "h264_nvenc";
    g.name = "NVIDIA NVENC";
  } else if (quicksync) {
    g.available = true;
    g.encoder = "h264_qsv";
    g.name = "Intel QuickSync";
  }
  return g;
}

}  // namespace morvela
