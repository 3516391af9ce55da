#include "export/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/text.h"
#include "common/unicode.h"
#include "export/readback.h"
#include "export/writer.h"
#include "media/ffmpeg_log.h"
#include "media/probe.h"
#include "media/readable.h"

namespace morvela::exporting {

std::optional<int64_t> progress_value(std::string_view line) {
  if (line.size() < 12) return std::nullopt;
  std::string_view key = line.substr(0, 12);
  if (key != "out_time_us=" && key != "out_time_ms=") return std::nullopt;
  std::string_view v = text::trim_white_space(line.substr(12));
  if (v.empty()) return std::nullopt;
  bool signed_ = v[0] == '+' || v[0] == '-';
  std::string_view digits = signed_ ? v.substr(1) : v;
  if (digits.empty()) return std::nullopt;
  if (v[0] == '+') v.remove_prefix(1);
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // from_chars takes the minus sign itself (no plus), which keeps the full range.
  int64_t out = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return std::nullopt;
  return out;
}

ProgressStep progress_step(int64_t value, double total_us, double& last_sent) {
  ProgressStep s;
  double percent = static_cast<double>(value) / total_us * 100.0;
  if (percent < 0) percent = 0;
  if (percent > 99) percent = 99;
  if (percent - last_sent >= 0.5) {
    last_sent = percent;
    s.send = true;
    s.percent = percent;
    s.current_time = static_cast<double>(value) / 1000000.0;
  }
  return s;
}

ojson progress_payload(double percent, double current_time, double total_duration, const std::string& job) {
  ojson p = ojson::object();
  p["percent"] = percent;
  p["current_time"] = current_time;
  p["total_duration"] = total_duration;
  p["job"] = job;
  return p;
}

namespace {

// A whole picture ends within a frame or two of its expected length (frame
// times round, a stream's length differs from its container's by a few
// hundredths, a caption stream may end a frame early). Short by more than
// three frames and more than a quarter of a second is none of these: the
// source stopped being readable there, or the captions ran out.
constexpr double kShortFrames = 3;
constexpr double kShortSeconds = 0.25;

// A time of the output on the source's timeline, through the kept ranges.
double source_time(double t, const std::vector<Range>& keep) {
  double before = 0;
  for (const auto& [start, end] : keep) {
    if (t <= before + (end - start)) return start + (t - before);
    before += end - start;
  }
  return keep.empty() ? t : keep.back().second;
}

}  // namespace

Result<double> written_picture(const std::filesystem::path& part, OutputFormat format, double fps) {
  if (format == OutputFormat::Png) {
    uint64_t frames = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(part, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".png") ++frames;
    if (ec) return Err("Could not read " + path_text(part) + ": " + os_error_text(ec));
    return static_cast<double>(frames) / (fps > 0 ? fps : 30);
  }
  // MP4 and ProRes outputs tell their picture's length in their index, read
  // here without starting ffprobe; anything else, or a file this reading
  // cannot open, goes to ffprobe as before.
  if (format == OutputFormat::Mp4 || format == OutputFormat::Prores)
    if (auto length = indexed_picture_length(part)) return *length;
  TRY(VideoInfo info, get_video_info(part.native()));
  // The container lasts as long as the sound, which runs on when the picture stops.
  return info.video_duration > 0 ? info.video_duration : info.duration;
}

std::optional<std::string> short_picture(const ExpectedLength& e, double written, std::optional<double> captions_end) {
  double frame = 1 / (e.fps > 0 ? e.fps : 30);
  double slack = std::max(kShortFrames * frame, kShortSeconds);
  written = std::max(0.0, written);
  if (!(e.picture - written > slack)) return std::nullopt;
  // The picture ended where the caption stream did (the overlay stops with
  // the shorter of its inputs), or could have ended nowhere else.
  if ((captions_end && *captions_end <= written + slack) || !e.source_picture)
    return "The captions ended at " + clock_text(captions_end.value_or(written), true) + " of " +
           clock_text(e.picture, false) + ". Try the export again.";
  return cut_short_text(source_time(written, e.keep), e.source_duration, true);
}

std::string encoder_failure(const ProcessOutput& exit, std::string_view err) {
  if (!exit.exited) {
    const char* name = strsignal(exit.signal);
    return "FFmpeg failed: " + std::string(name ? name : "ended by a signal") + " (signal " +
           std::to_string(exit.signal) + ")";
  }
  std::string reason = ffmpeg_stop_reason(err);
  if (reason.empty()) reason = "it gave no reason (exit status " + std::to_string(exit.status) + ")";
  return "FFmpeg failed: " + reason;
}

namespace {

// The failure of an encoder that succeeded with less picture than the export
// needs, measured on what it wrote: its progress times run on with the sound.
std::optional<std::string> short_output(const MonitorInputs& in) {
  if (!in.expected) return std::nullopt;
  // A caption frame the writer refused ended the captions; that is the answer.
  if (in.writer_error) {
    auto stored = in.writer_error->get();
    if (stored && *stored != kStoppedReading) return std::nullopt;
  }
  // An output that is gone (its folder removed meanwhile) is for the finishing
  // step to report: its message names the file.
  std::error_code gone;
  if (!std::filesystem::exists(in.part, gone)) return std::nullopt;
  auto written = written_picture(in.part, in.format, in.expected->fps);
  if (!written.ok()) return "The exported video could not be read back: " + written.error();
  std::optional<double> captions_end;
  if (in.captions_end) {
    int64_t frames = in.captions_end->load();
    if (frames >= 0) captions_end = static_cast<double>(frames) / (in.expected->fps > 0 ? in.expected->fps : 30);
  }
  return short_picture(*in.expected, *written, captions_end);
}

}  // namespace

Status monitor_export(MonitorInputs in) {
  // Reading: lines of the progress output through an 8 KiB buffer.
  {
    char buf[8192];
    std::string pending;
    double last_sent = -1;
    bool stop = false;
    auto handle_line = [&](std::string_view line) {
      if (!valid_utf8(line)) {
        stop = true;
        return;
      }
      auto v = progress_value(line);
      if (!v) return;
      ProgressStep s = progress_step(*v, in.total_us, last_sent);
      if (s.send && in.app)
        in.app->emit("export-progress", progress_payload(s.percent, s.current_time, in.duration, in.job));
    };
    while (!stop) {
      ssize_t n = ::read(in.progress_fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buf, static_cast<size_t>(n));
      size_t start = 0;
      for (;;) {
        size_t lf = pending.find('\n', start);
        if (lf == std::string::npos) break;
        std::string_view line(pending.data() + start, lf - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        handle_line(line);
        start = lf + 1;
        if (stop) break;
      }
      pending.erase(0, start);
    }
    if (!stop && !pending.empty()) handle_line(pending);
    ::close(in.progress_fd);
  }

  // Waiting: the lock is held for the whole wait, so a cancel's kill comes
  // either before it or after the exit has been collected.
  bool had_process = false;
  ProcessOutput exit;
  {
    std::lock_guard<std::mutex> g(in.child->lock);
    if (in.child->child) {
      had_process = true;
      exit = in.child->child->wait();
    }
  }
  std::optional<std::string> err_bytes = in.collector.join();
  if (in.graph_file) {
    std::error_code ec;
    std::filesystem::remove(*in.graph_file, ec);
  }
  Status result = ok_status();
  if (in.cancelled->load()) result = Err("Export cancelled");
  else if (!had_process) result = Err("FFmpeg was not running");
  else if (!exit.success() || ffmpeg_output_failed(err_bytes.value_or("")))
    result = Err(encoder_failure(exit, err_bytes.value_or("")));
  else if (auto short_by = short_output(in)) result = Err(*short_by);
  if (in.ended) in.ended->set(result);
  return result;
}

}  // namespace morvela::exporting
