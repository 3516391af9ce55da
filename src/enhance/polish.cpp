/*
 * Builds ffmpeg filter chains for the chosen polish steps, runs ffmpeg and puts the finished FLAC
 * in place. With loudness on, polish_track goes over the source twice: once to measure the sound
 * after the hum and boost filters, once to encode it with the gain worked out from that reading.
 * Both runs use run_ffmpeg, which reads progress from standard output while a thread collects
 * standard error, the log in which parse_loudnorm finds the measurement.
 */
#include "enhance/polish.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <thread>

#include "common/json.h"
#include "common/text.h"
#include "enhance/cache.h"
#include "media/tools.h"
#include "platform/process.h"

namespace morvela::enhance {

namespace fs = std::filesystem;

// `level=false` stops alimiter from raising its output towards full scale, which would shift the
// loudness just set; `latency=true` makes up for its look-ahead delay, so the sound stays in time.
static std::string limiter(const char* ceiling) {
  return std::string("alimiter=limit=") + ceiling + ":attack=5:release=50:level=false:latency=true";
}

// The order matters: hum and boost filters come before the gain because the gain is measured on
// their output, and the limiter comes last so that it catches the peaks they raise.
std::string polish_filters(const Cleanup& o, bool apply_gain, double gain_db) {
  std::vector<std::string> f = {"aresample=48000"};
  if (o.hum != Hum::Off) {
    int base = o.hum == Hum::Hz50 ? 50 : 60;
    // Notches the mains frequency and its harmonics up to the sixth: 50, 100 and so on to 300 for
    // 50 Hz. With a Q of 12 the width grows with the frequency, from about 4 Hz at 50 to 25 Hz at
    // 300.
    for (int k = 1; k <= 6; ++k) f.push_back("bandreject=f=" + std::to_string(base * k) + ":t=q:w=12");
  }
  if (o.boost) {
    f.push_back("highpass=f=80:p=2");
    f.push_back("equalizer=f=4000:t=q:w=0.9:g=3");
    f.push_back("acompressor=threshold=0.1:ratio=3:attack=8:release=150:knee=4:makeup=1.6");
    f.push_back("deesser=i=0.4:m=0.5:f=0.5");
  }
  if (o.loudness && apply_gain) {
    f.push_back("volume=" + fixed(gain_db, 2) + "dB");
    f.push_back(limiter("0.84"));
  } else if (!o.loudness && o.boost) {
    // Boost alone also needs a limiter, as its makeup gain can push peaks up. In the measuring run
    // (loudness on, apply_gain false) neither branch is taken, so no limiter bends the reading.
    f.push_back(limiter("0.95"));
  }
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) out += (i ? "," : "") + f[i];
  return out;
}

std::optional<double> parse_loudnorm(const std::string& log) {
  // loudnorm prints its report at the end of the run, so the search starts from the last opening
  // brace and passes over braces in earlier log lines.
  auto open = log.rfind('{');
  if (open == std::string::npos) return std::nullopt;
  auto close = log.find('}', open);
  if (close == std::string::npos) return std::nullopt;
  json obj = json::parse(log.substr(open, close - open + 1), nullptr, false);
  if (obj.is_discarded() || !obj.is_object()) return std::nullopt;
  auto it = obj.find("input_i");
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  std::string s = it->get<std::string>();
  // Silence is reported as "-inf"; it counts as a valid measurement, for which loudness_gain then
  // answers 0 dB.
  if (s.find("inf") != std::string::npos) return -INFINITY;
  return parse_f64(trim_ascii_space(s));
}

double loudness_gain(double measured) {
  // The target is -14 LUFS: a reading of -20 gives +6 dB, while -45 would need 31 and is held to
  // 24. Silence and readings below -70 stay as they are.
  if (!std::isfinite(measured) || measured < -70.0) return 0.0;
  return std::clamp(-14.0 - measured, -30.0, 24.0);
}

std::string log_tail(const std::string& log, size_t n) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    size_t nl = log.find('\n', start);
    std::string line = log.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r' && nl != std::string::npos) line.pop_back();
    lines.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // With fewer than `n` lines the whole log is used. Blank lines count towards `n`, but a final
  // newline adds no empty line.
  size_t from = lines.size() > n ? lines.size() - n : 0;
  std::string out;
  for (size_t i = from; i < lines.size(); ++i) out += (i > from ? " " : "") + lines[i];
  return out;
}

Result<std::string> run_ffmpeg(const std::vector<std::string>& args, double duration, const CancelFlag& cancel,
                               const Progress& on_percent) {
  SpawnOptions opts;
  opts.in = Stdio::Null;
  opts.out = Stdio::Pipe;
  opts.err = Stdio::Pipe;
  auto child = spawn_process(bundled_tool("ffmpeg"), args, opts);
  if (!child.ok()) return Err("FFmpeg could not start: " + child.error());
  Child& c = *child;
  int err_fd = c.release_stderr();
  if (err_fd < 0) return Err("No log from ffmpeg");
  std::string log;
  // Standard error needs a reader of its own: if its pipe filled up, ffmpeg would block and the
  // progress loop below would wait forever. `log` belongs to this thread until it is joined.
  std::thread reader([err_fd, &log] {
    drain_fd(err_fd, [&](const char* d, size_t l) { log.append(d, l); });
    ::close(err_fd);
  });
  if (c.stdout_fd() < 0) {
    c.kill();
    c.wait();
    reader.join();
    return Err("No progress from ffmpeg");
  }
  double last = -1.0;
  std::string pending;
  char buf[8192];
  bool cancelled = false;
  auto handle_line = [&](const std::string& line) {
    const std::string key = "out_time_us=";
    if (!(duration > 0) || line.compare(0, key.size(), key) != 0) return;
    auto v = parse_f64(trim_ascii_space(std::string_view(line).substr(key.size())));
    if (!v) return;
    // out_time_us is in microseconds: 50000000 of a 200 s track gives 25 percent. The cap of 99
    // leaves 100 to polish_track, which reports it once the file is in place.
    double p = std::clamp(*v / 1e6 / duration * 100.0, 0.0, 99.0);
    if (p - last >= 1.0) {
      if (on_percent) on_percent(p);
      last = p;
    }
  };
  for (;;) {
    ssize_t n = ::read(c.stdout_fd(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    size_t pos;
    // A read can end in the middle of a line; the rest stays in `pending` until its newline
    // arrives. The cancel flag is checked once per complete line, so ffmpeg's regular progress
    // output also sets how soon a cancel is noticed.
    while ((pos = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, pos);
      pending.erase(0, pos + 1);
      if (cancel && cancel->load()) {
        cancelled = true;
        break;
      }
      handle_line(line);
    }
    if (cancelled) break;
  }
  if (cancelled) {
    c.kill();
    c.close_stdout();
    c.wait();
    reader.join();  // the killed child's standard error closes at once
    return Err("Enhancement cancelled");
  }
  c.close_stdout();
  ProcessOutput st = c.wait();
  reader.join();
  if (!valid_utf8(log)) log.clear();
  // A cancel that came after the last progress line still wins here, even if ffmpeg ended well.
  if (cancel && cancel->load()) return Err("Enhancement cancelled");
  if (st.success()) return log;
  return Err("FFmpeg could not polish the sound: " + log_tail(log, 4));
}

Status polish_track(const std::string& source, const fs::path& destination, const Cleanup& o, double duration,
                    uint64_t channels, const CancelFlag& cancel, const Progress& progress) {
  bool apply_gain = false;
  double gain = 0.0, base = 0.0;
  std::string src = tool_path_arg(source);
  std::string ch = std::to_string(channels);
  if (o.loudness) {
    // The null output discards the sound, as only the log matters here. The "info" level is needed
    // because loudnorm prints its report at that level.
    std::string chain = polish_filters(o, false, 0.0) + ",loudnorm=print_format=json";
    TRY(std::string log, run_ffmpeg({"-nostdin", "-hide_banner", "-nostats", "-v", "info", "-progress", "pipe:1", "-i",
                                     src, "-vn", "-map", "0:a:0", "-af", chain, "-ac", ch, "-f", "null", "-"},
                                    duration, cancel, [&](double p) {
                                      if (progress) progress(p * 0.5);
                                    }));
    auto measured = parse_loudnorm(log);
    if (!measured) return Err("The loudness could not be measured.");
    gain = loudness_gain(*measured);
    apply_gain = true;
    // The measuring run filled the first half of the progress, so the encoding run continues from
    // 50: its own 40 percent is reported as 70.
    base = 50.0;
  }
  // Encoding goes to a partial file, and finish is reached only after a successful run, so a
  // failed or cancelled one never gets as far as the destination.
  fs::path partial = partial_of(destination);
  std::string chain = polish_filters(o, apply_gain, gain);
  auto run = run_ffmpeg({"-nostdin", "-hide_banner",
                         "-nostats", "-v",
                         "info",     "-progress",
                         "pipe:1",   "-y",
                         "-i",       src,
                         "-vn",      "-map",
                         "0:a:0",    "-af",
                         chain,      "-ac",
                         ch,         "-c:a",
                         "flac",     tool_path_arg(partial.string())},
                        duration, cancel, [&](double p) {
                          if (progress) progress((100.0 - base) * p / 100.0 + base);
                        });
  if (!run.ok()) {
    std::error_code ec;
    fs::remove(partial, ec);
    return run.err();
  }
  TRY_STATUS(finish(partial, destination));
  if (progress) progress(100.0);
  return ok_status();
}

}  // namespace morvela::enhance
