// Project thumbnails grabbed with ffmpeg, and showing the projects folder.
#include <cmath>
#include <system_error>

#include "common/text.h"
#include "media/tools.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "workspace/projects.h"

namespace morvela::projects {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> capture_args(const std::string& seek, const std::string& video, const std::string& out) {
  return {"-hide_banner",
          "-loglevel",
          "error",
          "-ss",
          seek,
          "-i",
          video,
          "-frames:v",
          "1",
          "-vf",
          "scale=w=480:h=270:force_original_aspect_ratio=decrease",
          "-q:v",
          "4",
          "-y",
          out};
}

}  // namespace

Result<std::string> capture_thumbnail(const std::string& id, const std::string& video, double seconds) {
  TRY(fs::path dir, project_dir(id));
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Err(os_error_text(ec));
  std::string thumb = path_text(dir / "thumb.jpg");
  if (!fs::exists(video, ec)) return Err("The source video is no longer at that path");
  if (is_unreadable_media(video)) return Err("Could not read a frame: " + utf8_lossy(video) + " is not a video file");

  // ffmpeg writes beside the thumbnail and the picture is moved into place
  // once it exists: a seek past the end makes ffmpeg exit with 0 and write
  // nothing, and the picture already there must neither pass for a capture
  // nor be lost to one that failed. Both paths go to ffmpeg in absolute
  // form, so that a name like "-x" or "concat:..." can never be read as an
  // option or a protocol.
  const fs::path part = dir / "thumb.part.jpg";
  const std::string ffmpeg = bundled_tool("ffmpeg");
  const std::string input = tool_path_arg(video);
  const std::string output = tool_path_arg(path_text(part));
  double seek = std::isnan(seconds) ? 0.0 : std::max(seconds, 0.0);
  auto attempt = [&](double at) -> Result<ProcessOutput> {
    fs::remove(part, ec);
    auto r = run_process(ffmpeg, capture_args(fixed(at, 3), input, output));
    if (!r.ok()) return Err("Failed to run ffmpeg: " + r.error());
    return r;
  };
  auto captured = [&](const ProcessOutput& run) {
    return run.success() && fs::is_regular_file(part, ec) && fs::file_size(part, ec) > 0;
  };
  auto keep = [&]() -> Result<std::string> {
    fs::rename(part, dir / "thumb.jpg", ec);
    if (ec) return Err("Could not save the thumbnail: " + os_error_text(ec));
    return thumb;
  };
  TRY(ProcessOutput first, attempt(seek));
  if (captured(first)) return keep();
  // A seek past the end writes no frame: the first frame stands in.
  TRY(ProcessOutput second, attempt(0.0));
  if (captured(second)) return keep();
  fs::remove(part, ec);
  std::string why(trim_ascii_space(utf8_lossy(second.err)));
  return Err("Could not read a frame: " + (why.empty() ? std::string("ffmpeg captured no picture") : why));
}

Status reveal_projects_dir() {
  fs::path root = projects_root();
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return Err(os_error_text(ec));
  auto r = opener::show_folder(path_text(root));
  if (!r.ok()) return Err("Could not open the folder: " + r.error());
  return ok_status();
}

}  // namespace morvela::projects
