#include "export/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/text.h"
#include "export/partial.h"
#include "media/ffmpeg_log.h"
#include "media/readable.h"

namespace morvela::exporting {

std::optional<int64_t> progress_value(std::string_view line) {
  if (line.size() < 12) return std::nullopt;
  std::string_view key = line.substr(0, 12);
  if (key != "out_time_us=" && key != "out_time_ms=") return std::nullopt;
  std::string_view v = trim_unicode(line.substr(12));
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

// A whole encode ends within a frame of its length (the last progress time is
// the start of the last packet, not its end), or within one audio frame when
// the sound lasts longest (up to about 0.14 s at low sample rates), and a
// container's length differs from its streams' by a few hundredths. Short by
// more than three frames and more than a quarter of a second is none of these:
// the source stopped being readable there.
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

std::optional<std::string> short_encode(const ExpectedLength& e, std::optional<int64_t> written_us) {
  double written = written_us ? std::max<double>(0, static_cast<double>(*written_us)) / 1000000.0 : 0;
  double frame = 1 / (e.fps > 0 ? e.fps : 30);
  if (!(e.duration - written > std::max(kShortFrames * frame, kShortSeconds))) return std::nullopt;
  return cut_short_text(source_time(written, e.keep), e.source_duration);
}

std::string encoder_failure(const ProcessOutput& exit, std::string_view err) {
  if (!exit.exited) {
    const char* name = strsignal(exit.signal);
    return "FFmpeg failed: " + std::string(name ? name : "ended by a signal") + " (signal " + std::to_string(exit.signal) +
           ")";
  }
  std::string reason = ffmpeg_stop_reason(err);
  if (reason.empty()) reason = "it gave no reason (exit status " + std::to_string(exit.status) + ")";
  return "FFmpeg failed: " + reason;
}

Status monitor_export(MonitorInputs in) {
  // The furthest output time the encoder reported.
  std::optional<int64_t> written;
  // Reading: lines of the progress output through an 8 KiB buffer.
  {
    char buf[8192];
    std::string pending;
    double last_sent = -1;
    bool stop = false;
    auto handle_line = [&](std::string_view line) {
      if (utf8_lossy(line) != line) {
        stop = true;
        return;
      }
      auto v = progress_value(line);
      if (!v) return;
      if (!written || *v > *written) written = v;
      ProgressStep s = progress_step(*v, in.total_us, last_sent);
      if (s.send && in.app) in.app->emit("export-progress", progress_payload(s.percent, s.current_time, in.duration, in.job));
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
  else if (in.expected) {
    if (auto cut = short_encode(*in.expected, written)) result = Err(*cut);
  }
  if (in.ended) in.ended->set(result.ok() ? EncoderEnd::Succeeded : EncoderEnd::Failed, result.ok() ? "" : result.error());
  return result;
}

}  // namespace morvela::exporting
