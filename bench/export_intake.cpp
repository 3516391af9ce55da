// Caption intake alone: inflate + parse + frame writer into /dev/null, for
// 1080×400 caption bands. Prints frames per second on one core and the peak
// resident memory.
//
//   build/bench_export_intake [seconds-of-video=60]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "export/batch.h"
#include "export/channel.h"
#include "export/writer.h"
#include "support/deflate.h"

using namespace morvela::exporting;

// Appends the lowest byte first, whatever the machine's byte order: 400 becomes 0x90, 0x01, 0, 0.
static void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  const int fps = 30;
  const Band band{0, 1344, 1080, 400};
  const uint32_t total = static_cast<uint32_t>(seconds * fps);

  // Batches as the interface writes them: a new 900×160 patch every third
  // frame (text with anti-aliased edges), repeats between, 8 MiB per body.
  std::vector<std::vector<uint8_t>> bodies;
  std::vector<uint8_t> cur;
  uint32_t frames = 0;
  size_t raw_bytes = 0;
  while (frames < total) {
    cur.push_back(2);
    // The position is in whole-frame coordinates, not relative to the band: rows 1464 to 1623 lie
    // inside the band's 1344 to 1743.
    for (uint32_t v : {90u, 1344u + 120u, 900u, 160u}) put32(cur, v);
    for (uint32_t i = 0; i < 900u * 160u; ++i) {
      // The stripes of opaque pixels shift with the frame number, so one patch differs from the
      // next.
      uint8_t a = ((i / 7 + frames) % 5 == 0) ? 255 : 0;
      cur.insert(cur.end(), {255, 255, 255, a});
    }
    cur.push_back(1);
    // Two repeats after the patch make three frames, hence the step below; a total that is no
    // multiple of three is overshot, 100 giving 102.
    put32(cur, 2);
    frames += 3;
    // Checked only after a whole patch and its repeats, 576022 bytes, so a full body holds 15 of
    // them, or 45 frames, and slightly exceeds 8 MiB.
    if (cur.size() >= 8u * 1024 * 1024 || frames >= total) {
      raw_bytes += cur.size();
      bodies.push_back(morvela::test::deflate_raw(cur, 1));
      cur.clear();
    }
  }
  struct rusage before;
  // Taken once the bodies exist, so their memory is already in this peak.
  getrusage(RUSAGE_SELF, &before);

  int fd = ::open("/dev/null", O_WRONLY);
  auto [tx, rx] = Channel<Msg>::make(24);
  auto err = std::make_shared<ErrorSlot>();
  auto canvas = make_canvas(band);
  auto t0 = std::chrono::steady_clock::now();
  // The thread takes over the receiver and the canvas, while the error slot is shared so main can
  // read it after the join.
  std::thread writer([rx = std::move(rx), fd, band, err, c = std::move(*canvas)]() mutable {
    write_frames(std::move(rx), fd, band, fps, err, std::move(c));
  });
  for (const auto& b : bodies) {
    auto records = take_batch(b.data(), b.size(), true, batch_rules(band));
    if (!records.ok()) return 1;
    emit_batch(*records, [&](Msg&& m) { return tx.send(std::move(m)); });
  }
  { auto done = std::move(tx); }
  // The sender is destroyed just before this, so the writer is not left waiting for more; joining
  // inside the timed span counts the frames still queued.
  writer.join();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  struct rusage after;
  getrusage(RUSAGE_SELF, &after);
  std::printf("frames %u in %.3f s: %.0f frames/s (%.1f× real time at %d fps)\n", frames, secs, frames / secs,
              frames / secs / fps, fps);
  // Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB.
  std::printf("batches %zu, %.1f MiB raw, peak RSS %.1f MiB (before intake %.1f MiB)\n", bodies.size(),
              raw_bytes / 1048576.0, after.ru_maxrss / 1024.0, before.ru_maxrss / 1024.0);
  return err->get() ? 1 : 0;
}
