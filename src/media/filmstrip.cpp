// The timeline's filmstrip: evenly spaced frames shrunk to 64×36 tiles in one
// JPEG row, answered as Base64.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "media/filmstrip.h"

#include "common/text.h"
#include "media/probe.h"
#include "media/tools.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace morvela {

namespace {

namespace fs = std::filesystem;

// Removes the temporary image however the request ends.
struct RemoveOnExit {
  fs::path path;
  ~RemoveOnExit() {
    std::error_code ec;
    // The error_code form reports a file that was never written without throwing from the
    // destructor.
    fs::remove(path, ec);
  }
};

Result<std::string> read_whole(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Err(os_error_text(errno));
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal has moved no data and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno, so the read's error is saved first.
      int e = errno;
      ::close(fd);
      return Err(os_error_text(e));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

Result<std::string> video_filmstrip(const std::string& path, uint32_t count) {
  // A count of 0 becomes 4 and 500 becomes 120, so the tile row has at least four places.
  const uint32_t n = std::clamp<uint32_t>(count, 4, 120);
  const std::string input = tool_path_arg(path);
  if (is_unreadable_media(path)) return Err("Could not read video duration");

  auto probe = run_process(bundled_tool("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of",
                                                     "default=noprint_wrappers=1:nokey=1", input});
  if (!probe.ok()) return Err("Failed to run ffprobe: " + probe.error());
  auto read = parse_f64(trim_ascii_space(utf8_lossy(probe->out)));
  // A recording written to a pipe tells no length (ffprobe prints N/A): the
  // media probe takes it from where its packets end, as the timeline shows it.
  if (!read) {
    auto probed = probe_video(path);
    // The probe's duration is taken only when it was measured from packets; otherwise the request
    // ends with the error below.
    if (probed.ok() && probed->length_from_packets) read = probed->duration;
  }
  if (!read) return Err("Could not read video duration");
  const double duration = *read;
  // The rate below divides by the duration, so zero and negative values stop here.
  if (duration <= 0) return Err("Video has no duration");

  // For 12 tiles over 60 seconds this is 0.2 fps, one frame every 5 seconds.
  const double rate = n / duration;
  // Declared before ffmpeg runs, so every return from here on removes the image; the UUID keeps
  // simultaneous requests from sharing a file.
  RemoveOnExit image{paths::temp_dir() / ("morvela_strip_" + new_uuid() + ".jpg")};
  // Scaling covers the tile and the crop trims the excess: a 640×480 picture becomes 64×48, then
  // 64×36.
  const std::string filter = "fps=" + fixed(rate, 6) +
                             ",scale=64:36:force_original_aspect_ratio=increase,crop=64:36,tile=" + std::to_string(n) +
                             "x1";
  // The tile filter joins the sampled frames into one picture, hence a single output frame.
  auto run = run_process(bundled_tool("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-i", input, "-vf", filter,
                                                  "-frames:v", "1", "-q:v", "4", "-y", tool_path_arg(image.path)});
  if (!run.ok()) return Err("Failed to run ffmpeg: " + run.error());
  std::error_code ec;
  // A zero exit status without an image also counts as failure.
  if (run->success() && fs::exists(image.path, ec)) {
    auto bytes = read_whole(image.path);
    if (!bytes.ok()) return Err("Failed to read filmstrip: " + bytes.error());
    return base64_encode(*bytes);
  }
  return Err("Filmstrip generation failed: " + utf8_lossy(run->err));
}

}  // namespace morvela
