#include "media/preview.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <variant>
#include <vector>

#include "common/json.h"
#include "common/log.h"
#include "common/text.h"
#include "media/colour.h"
#include "media/ebml.h"
#include "media/fraction.h"
#include "media/probe.h"
#include "media/streams.h"
#include "media/tools.h"
#include "platform/file_cache.h"
#include "platform/process.h"
#include "platform/runtime.h"

namespace morvela {

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------ the seek index

// Whether a seek head's content names the Cues.
bool seek_head_names_cues(const std::vector<unsigned char>& content) {
  for (uint64_t pos = 0; pos < content.size();) {
    auto seek = ebml::element_at(content.data() + pos, content.size() - pos, 0);
    if (!seek || seek->unknown_size) return false;
    uint64_t start = pos + seek->data, end = start + seek->size;
    if (end > content.size()) return false;
    if (seek->id == ebml::kSeek) {
      for (uint64_t at = start; at < end;) {
        auto child = ebml::element_at(content.data() + at, end - at, 0);
        if (!child || child->unknown_size || at + child->data + child->size > end) break;
        if (child->id == ebml::kSeekId && child->size == 4) {
          const unsigned char* v = content.data() + at + child->data;
          uint32_t named = (uint32_t{v[0]} << 24) | (uint32_t{v[1]} << 16) | (uint32_t{v[2]} << 8) | v[3];
          if (named == ebml::kCues) return true;
        }
        at += child->data + child->size;
      }
    }
    pos = end;
  }
  return false;
}

// ------------------------------------------------------------ the work's children

// Why a child was stopped before its end.
enum class Stopped { No, Cancelled, NoRoom };

// What the work watches while a child runs: the run being cancelled, and the
// free room of the disk the file grows on.
struct Watch {
  const std::atomic<bool>* cancelled = nullptr;
  std::function<uint64_t()> room;  // none for a child that writes nothing
};

struct Ran {
  ProcessOutput output;
  Stopped stopped = Stopped::No;
};

// How often a running child's watch is looked at: at the fastest copy, a few
// megabytes are written in between, well inside the spare.
constexpr int kWatchMs = 50;

// Runs a program below the window's priority, both outputs collected, ended
// as soon as its watch says so (and, for a writer, counted as out of room
// when the room fell below the spare by the time it ended).
Result<Ran> run_watched(const std::string& program, const std::vector<std::string>& args, const Watch& watch) {
  SpawnOptions opts;
  opts.background = true;
  TRY(Child child, spawn_process(program, args, opts));
  Ran ran;
  auto check = [&] {
    if (ran.stopped != Stopped::No) return;
    if (watch.cancelled && watch.cancelled->load()) ran.stopped = Stopped::Cancelled;
    else if (watch.room && watch.room() < kPreviewSpare) ran.stopped = Stopped::NoRoom;
    if (ran.stopped != Stopped::No) child.kill();
  };
  std::string out, err;
  int fds[2] = {child.stdout_fd(), child.stderr_fd()};
  char buf[65536];
  while (fds[0] >= 0 || fds[1] >= 0) {
    struct pollfd polled[2];
    int n = 0;
    for (int fd : fds)
      if (fd >= 0) polled[n++] = {fd, POLLIN, 0};
    int r = ::poll(polled, static_cast<nfds_t>(n), kWatchMs);
    if (r < 0 && errno != EINTR) break;
    for (int k = 0; r > 0 && k < n; ++k) {
      if (!(polled[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::read(polled[k].fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      int which = polled[k].fd == fds[0] ? 0 : 1;
      if (got <= 0) fds[which] = -1;
      else (which == 0 ? out : err).append(buf, static_cast<size_t>(got));
    }
    check();
  }
  child.close_stdout();
  child.close_stderr();
  ran.output = child.wait();
  check();
  ran.output.out = std::move(out);
  ran.output.err = std::move(err);
  return ran;
}

// A failure of the work: the plain sentence for the toast, or a stop.
struct Failure {
  Stopped stopped = Stopped::No;
  std::string why;
};
template <class T>
using Made = std::variant<T, Failure>;

constexpr const char* kOutOfRoom = "the disk ran out of room while it was made";

Failure failure_of(Stopped stopped) { return {stopped, stopped == Stopped::NoRoom ? kOutOfRoom : "cancelled"}; }

// ffmpeg's own lines go to the log; the answer keeps one plain sentence.
Made<Unit> run_ffmpeg(const std::vector<std::string>& args, const Watch& watch) {
  auto run = run_watched(bundled_tool("ffmpeg"), args, watch);
  if (!run.ok()) {
    log::warn("preview: ffmpeg could not be started: " + run.error());
    return Failure{Stopped::No, "ffmpeg could not be started"};
  }
  if (run->stopped != Stopped::No) return failure_of(run->stopped);
  if (!run->output.success()) {
    log::warn("preview: ffmpeg failed: " + std::string(trim_ascii_space(utf8_lossy(run->output.err))));
    return Failure{Stopped::No, "ffmpeg could not make it from this file"};
  }
  return Unit{};
}

// ------------------------------------------------------------ packet times

struct StreamTimes {
  std::string type;           // "video", "audio", ...
  double time_base = 0;       // seconds per tick
  std::vector<double> times;  // its packet times in the stretch read, in file order
  // Each packet's duration, when the file gives one.
  std::vector<std::optional<double>> durations;
};

// Each stream of a file with the times of its packets in its first seconds.
Result<std::vector<StreamTimes>> first_packet_times(const std::string& path, const Watch& watch = {}) {
  auto ran = run_watched(bundled_tool("ffprobe"),
                         {"-v", "error", "-read_intervals", "%+3", "-show_entries",
                          "stream=index,codec_type,time_base:packet=stream_index,pts_time,duration_time", "-of", "json",
                          tool_path_arg(path)},
                         watch);
  if (!ran.ok()) return Err("Failed to run ffprobe: " + ran.error());
  if (ran->stopped != Stopped::No) return Err("cancelled");
  const ProcessOutput* run = &ran->output;
  if (!run->success()) return Err("ffprobe failed: " + std::string(trim_ascii_space(utf8_lossy(run->err))));
  ojson doc = ojson::parse(run->out, nullptr, false);
  if (!doc.is_object()) return Err("ffprobe gave no answer");
  std::vector<StreamTimes> streams;
  for (const auto& s : doc.value("streams", ojson::array())) {
    StreamTimes t;
    t.type = s.value("codec_type", "");
    auto tb = split_fraction(s.value("time_base", ""));
    if (tb && tb->num && tb->den && *tb->den != 0) t.time_base = *tb->num / *tb->den;
    size_t index = s.value("index", streams.size());
    if (streams.size() <= index) streams.resize(index + 1);
    streams[index] = t;
  }
  for (const auto& p : doc.value("packets", ojson::array())) {
    size_t index = p.value("stream_index", size_t{0});
    auto pts = parse_f64(p.value("pts_time", ""));
    if (index >= streams.size() || !pts) continue;
    streams[index].times.push_back(*pts);
    streams[index].durations.push_back(parse_f64(p.value("duration_time", "")));
  }
  return streams;
}

// Matroska keeps times in whole milliseconds: a copy's time may lie half of
// one from the source's.
constexpr double kTimeSlack = 0.0005 + 1e-6;

// How far the copy moved a stream, in its ticks: the most common difference
// between the packets' times in each, in the copy's whole milliseconds (a
// time rounded to them either way differs from the rest by less than one).
long long shift_ticks(const StreamTimes& want, const StreamTimes& got) {
  if (want.time_base <= 0) return 0;
  std::map<long long, int> votes;
  for (size_t k = 0; k < want.times.size() && k < got.times.size(); ++k)
    ++votes[std::llround((want.times[k] - got.times[k]) * 1000)];
  long long best = 0;
  int most = 0;
  for (auto [ms, n] : votes)
    if (n > most || (n == most && std::llabs(ms) < std::llabs(best))) best = ms, most = n;
  return std::llround(static_cast<double>(best) / 1000 / want.time_base);
}

// The picture streams, then the sound streams, as "-map 0:v? -map 0:a?" puts
// them in the copy.
std::vector<StreamTimes> copied_streams(const std::vector<StreamTimes>& all) {
  std::vector<StreamTimes> out;
  for (const char* type : {"video", "audio"})
    for (const auto& s : all)
      if (s.type == type) out.push_back(s);
  return out;
}

// Where both readings surely hold every packet of every stream: a little
// before the earliest point at which the reading of a stream stopped (a
// reading stops at one packet, and the streams' packets around it lie in an
// order of the muxer's choosing; a picture's reordered frames lie a few
// frames apart).
constexpr double kReadEdge = 0.25;
double common_span_end(const std::vector<StreamTimes>& a, const std::vector<StreamTimes>& b) {
  double end = INFINITY;
  for (const auto* file : {&a, &b})
    for (const auto& s : *file)
      if (!s.times.empty()) end = std::min(end, *std::max_element(s.times.begin(), s.times.end()) - kReadEdge);
  return end;
}

// Whether one stream's packets before `end` are the same in both, in order.
bool same_packets(const StreamTimes& want, const StreamTimes& got, double end) {
  auto before = [end](const StreamTimes& s) {
    std::vector<size_t> kept;
    for (size_t k = 0; k < s.times.size(); ++k)
      if (s.times[k] < end) kept.push_back(k);
    return kept;
  };
  const auto w = before(want), g = before(got);
  if (w.size() != g.size()) return false;
  for (size_t i = 0; i < w.size(); ++i) {
    if (std::fabs(want.times[w[i]] - got.times[g[i]]) > kTimeSlack) return false;
    const auto& dw = want.durations[w[i]];
    const auto& dg = got.durations[g[i]];
    // A duration the source leaves out the copy may state (the muxer's
    // default for the track); two stated ones must agree.
    if (dw && dg && std::fabs(*dw - *dg) > 2 * kTimeSlack) return false;
  }
  return true;
}

constexpr const char* kTimesDiffer = "the copy's times differ from the original's";

Status compare_copy(const std::vector<StreamTimes>& original, const std::vector<StreamTimes>& copied) {
  const auto want = copied_streams(original), got = copied_streams(copied);
  if (want.size() != got.size()) return Err(kTimesDiffer);
  const double end = common_span_end(want, got);
  for (size_t i = 0; i < want.size(); ++i)
    if (!same_packets(want[i], got[i], end)) return Err(kTimesDiffer);
  return ok_status();
}

std::vector<std::string> copy_args(const std::string& source, const fs::path& out,
                                   const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", tool_path_arg(source),
                                   "-map", "0:v?", "-map", "0:a?", "-c", "copy",
                                   // Times as the source has them: no shift to a zero or positive start.
                                   "-copyts", "-avoid_negative_ts", "disabled"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"-f", "matroska", tool_path_arg(out.string())});
  return args;
}

// The most a writer may add to the disk: what it holds above the spare.
// ffmpeg checks it once a cluster is written, so it may pass it by one
// cluster, which the spare takes.
std::vector<std::string> size_limit(const Watch& watch) {
  if (!watch.room) return {};
  uint64_t room = watch.room();
  return {"-fs", std::to_string(room > kPreviewSpare ? room - kPreviewSpare : 1)};
}

// Whether a writer stopped at its size limit rather than at its end.
bool hit_limit(const std::vector<std::string>& limit, const fs::path& out) {
  std::error_code ec;
  auto size = fs::file_size(out, ec);
  return limit.size() == 2 && !ec && size >= std::stoull(limit[1]);
}

Made<Unit> make_copy(const std::string& source, const fs::path& out, const Watch& watch) {
  auto original = first_packet_times(source, {watch.cancelled, {}});
  if (!original.ok()) return Failure{Stopped::No, "ffprobe could not read the file"};
  const auto streams = copied_streams(*original);
  // A short trial copy tells how the muxer moves each stream (it writes an
  // Opus track's codec delay into its times once more, for one), and each
  // stream is then shifted back by as much.
  // Named as a partial file, so that one left by a killed run is cleared.
  const fs::path trial = file_cache::partial_of(out, ".mkv");
  auto limit = size_limit(watch);
  std::vector<std::string> extra = {"-t", "1"};
  extra.insert(extra.end(), limit.begin(), limit.end());
  auto trial_run = run_ffmpeg(copy_args(source, trial, extra), watch);
  auto tried = std::holds_alternative<Unit>(trial_run) ? first_packet_times(trial.string(), {watch.cancelled, {}})
                                                       : Result<std::vector<StreamTimes>>(Err(""));
  std::error_code ignore;
  fs::remove(trial, ignore);
  if (auto* failed = std::get_if<Failure>(&trial_run)) return *failed;
  if (watch.cancelled && watch.cancelled->load()) return failure_of(Stopped::Cancelled);
  if (!tried.ok()) return Failure{Stopped::No, "ffprobe could not read its trial copy"};
  const auto trial_streams = copied_streams(*tried);
  std::vector<std::string> args;
  for (size_t i = 0; i < streams.size() && i < trial_streams.size(); ++i) {
    long long ticks = shift_ticks(streams[i], trial_streams[i]);
    if (ticks == 0) continue;
    std::string by = (ticks > 0 ? "+" : "-") + std::to_string(std::llabs(ticks));
    args.insert(args.end(), {"-bsf:" + std::to_string(i), "setts=pts=PTS" + by + ":dts=DTS" + by});
  }
  limit = size_limit(watch);
  args.insert(args.end(), limit.begin(), limit.end());
  auto made = run_ffmpeg(copy_args(source, out, args), watch);
  if (auto* failed = std::get_if<Failure>(&made)) return *failed;
  if (hit_limit(limit, out)) return failure_of(Stopped::NoRoom);

  auto copied = first_packet_times(out.string(), {watch.cancelled, {}});
  if (!copied.ok()) return Failure{Stopped::No, "ffprobe could not read the copy"};
  auto same = compare_copy(*original, *copied);
  if (!same.ok()) return Failure{Stopped::No, same.error()};
  return Unit{};
}

}  // namespace

bool lacks_seek_index(const std::string& path) {
  ebml::File file(path);
  if (!file.is_open()) return false;
  auto segment = ebml::segment(file);
  if (!segment) return false;
  const off_t length = ::lseek(file.fd(), 0, SEEK_END);
  uint64_t end = static_cast<uint64_t>(length);
  if (!segment->unknown_size) end = std::min(end, segment->end());
  for (uint64_t pos = segment->data; pos < end;) {
    auto el = file.element(pos);
    if (!el) break;
    if (el->id == ebml::kCues) return false;
    if (el->id == ebml::kSeekHead && !el->unknown_size && el->size <= (1u << 20)) {
      std::vector<unsigned char> content(el->size);
      if (file.read_exact(el->data, content.data(), content.size()) && seek_head_names_cues(content)) return false;
    }
    // A cluster of unknown size (a live recording) cannot be stepped over:
    // no index was found before it.
    if (el->unknown_size) break;
    pos = el->end();
  }
  return true;
}

std::string preview_kind_name(PreviewKind kind) {
  switch (kind) {
    case PreviewKind::Seek: return "seek";
    case PreviewKind::Hdr: return "hdr";
    case PreviewKind::Gamut: return "gamut";
    case PreviewKind::Range: return "range";
    case PreviewKind::None: break;
  }
  return "";
}

PreviewKind preview_kind_named(const std::string& name) {
  for (PreviewKind k : {PreviewKind::Seek, PreviewKind::Hdr, PreviewKind::Gamut, PreviewKind::Range})
    if (preview_kind_name(k) == name) return k;
  return PreviewKind::None;
}

namespace {

// The way the preview's files are made. Raised with any change to what a copy
// or a proxy holds, so that no one keeps one made the old way.
constexpr uint32_t kPreviewVersion = 2;

}  // namespace

Result<fs::path> preview_file(const std::string& source, PreviewKind kind) {
  TRY(std::string bytes, file_cache::identity_bytes(source));
  bytes += preview_kind_name(kind);
  file_cache::put_le(bytes, kPreviewVersion, 4);
  return file_cache::file_in("preview", file_cache::siphash13(bytes), ".mkv");
}

namespace {

// A proxy's longer side at most: about as large as the preview shows it.
constexpr int kProxyLongSide = 1280;

// Only the range made limited: the matrix, primaries and transfer stay the
// source's, and the encoder writes them as the frames carry them.
constexpr const char* kLimitedRange = "scale=in_range=pc:out_range=tv,format=yuv420p";

std::vector<std::string> proxy_args(const std::string& source, const std::string& filters, const fs::path& out,
                                    const std::vector<std::string>& limit) {
  // Square pixels first, as the export has them; then the shown size held to
  // the preview's; then the export's conversion, at that size as in the
  // export.
  const std::string side = std::to_string(kProxyLongSide);
  const std::string picture = "scale='trunc(iw*sar/2)*2':ih,setsar=1,scale='if(gte(iw,ih),min(" + side +
                              ",iw),-2)':'if(gte(iw,ih),-2,min(" + side + ",ih))',setsar=1," + filters;
  std::vector<std::string> args = {
      "-hide_banner", "-loglevel", "error",     "-nostdin", "-y",  "-i",    tool_path_arg(source),
      "-map",         "0:V:0",     "-map",      "0:a?",     "-vf", picture, "-c:v",
      "libx264",      "-preset",   "ultrafast", "-crf",     "18"};
  if (filters != kLimitedRange)
    args.insert(args.end(), {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"});
  args.insert(args.end(), {"-color_range", "tv", "-c:a", "copy", "-copyts", "-avoid_negative_ts", "disabled"});
  args.insert(args.end(), limit.begin(), limit.end());
  args.insert(args.end(), {"-f", "matroska", tool_path_arg(out.string())});
  return args;
}

Made<Unit> make_proxy(const std::string& source, const std::string& filters, const fs::path& out, const Watch& watch) {
  const auto limit = size_limit(watch);
  auto made = run_ffmpeg(proxy_args(source, filters, out, limit), watch);
  if (auto* failed = std::get_if<Failure>(&made)) return *failed;
  if (hit_limit(limit, out)) return failure_of(Stopped::NoRoom);
  return Unit{};
}

// ------------------------------------------------------------ what a file needs

// A full-range YUV picture (a phone's "yuvj420p", a browser's recording).
bool full_range_yuv(const PictureColour& c) {
  return c.pixel_format.rfind("yuv", 0) == 0 && (c.range == "pc" || c.pixel_format.rfind("yuvj", 0) == 0);
}

// Whether the file is Matroska or WebM (its EBML magic), whose picture's
// range the window's player reads; it overlooks the range of one in MP4 or
// MOV.
bool is_matroska(const std::string& path) {
  ebml::File file(path);
  unsigned char magic[4];
  return file.read_exact(0, magic, 4) && ((uint32_t{magic[0]} << 24) | (uint32_t{magic[1]} << 16) |
                                          (uint32_t{magic[2]} << 8) | magic[3]) == ebml::kHeader;
}

// One file the preview is served, and how it is made.
struct Step {
  PreviewKind kind = PreviewKind::None;
  // The proxy's conversion; a stream copy when empty.
  std::string filters;
};

// The files a file needs, in the order they are served: a seekable copy
// first, for a recording without an index; then one that shows its colours
// as the export does. Empty when the original serves as it is.
std::vector<Step> plan_for(const std::string& path) {
  std::vector<Step> steps;
  if (lacks_seek_index(path)) steps.push_back({PreviewKind::Seek, ""});
  const PictureColour colour = read_picture_colour(path);
  // BT.601 or PAL primaries the window's player shows as they are, as it
  // always has: only a picture it would show washed out gets the export's
  // conversion.
  const SdrConversion conversion = sdr_conversion(colour);
  if (conversion == SdrConversion::ToneMap || conversion == SdrConversion::Gamut) {
    steps.push_back(
        {conversion == SdrConversion::ToneMap ? PreviewKind::Hdr : PreviewKind::Gamut, sdr_conversion_filters(colour)});
  } else if (full_range_yuv(colour) && !is_matroska(path)) {
    // Matroska carries no turn, so a turned picture is made limited instead.
    const SourceStreams streams = read_source_streams(path);
    bool upright = std::fmod(std::fabs(streams.rotation), 360) < 0.5;
    steps.push_back({PreviewKind::Range, upright ? "" : kLimitedRange});
  }
  return steps;
}

// What a proxy of the file is likely to take: x264 at CRF 18 and its fastest
// preset spends some half a bit a pixel on a camera's picture (it is often
// larger than its source), and the sound is copied. A picture full of noise
// takes more, which the watch over the disk's room catches.
uint64_t proxy_estimate(const std::string& path) {
  auto info = probe_video(path);
  if (!info.ok() || info->width == 0 || info->height == 0 || info->duration <= 0) return 0;
  double w = info->width, h = info->height;
  double scale = std::min(1.0, kProxyLongSide / std::max(w, h));
  double fps = std::clamp(info->fps, 1.0, 60.0);
  double bits = w * scale * h * scale * fps * info->duration * 0.5;
  if (info->has_audio) bits += 128000 * info->duration;
  return static_cast<uint64_t>(bits / 8);
}

std::string megabytes(uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

uint64_t disk_room(const fs::path& folder) {
  struct statvfs disk;
  if (::statvfs(folder.c_str(), &disk) != 0) return UINT64_MAX;
  return static_cast<uint64_t>(disk.f_bavail) * static_cast<uint64_t>(disk.f_frsize);
}

constexpr int64_t kDay = 24 * 3600;

// Makes one step's file at `file`, watched by `cancelled`.
PreviewSource make_step(const std::string& path, const Step& step, const fs::path& file,
                        const std::function<uint64_t()>& given_room, const std::atomic<bool>& cancelled) {
  PreviewSource answer;
  answer.kind = step.kind;
  const fs::path folder = file.parent_path();
  file_cache::remove_stale_partials(folder, ".mkv", kDay);
  Watch watch{&cancelled, given_room ? given_room : [folder] { return disk_room(folder); }};

  // Refused before anything is written when the room is plainly short: a
  // copy is as large as its source.
  std::error_code ec;
  const uint64_t need = (step.filters.empty() ? fs::file_size(path, ec) : proxy_estimate(path)) + kPreviewSpare;
  if (watch.room() < need) {
    answer.error = "there is no room on the disk for it (" + megabytes(need) + " needed)";
    return answer;
  }
  const fs::path partial = file_cache::partial_of(file, ".mkv");
  auto made = step.filters.empty() ? make_copy(path, partial, watch) : make_proxy(path, step.filters, partial, watch);
  std::optional<Failure> failed;
  if (auto* f = std::get_if<Failure>(&made)) failed = *f;
  else if (auto done = file_cache::finish(partial, file); !done.ok()) failed = Failure{Stopped::No, done.error()};
  if (failed) {
    fs::remove(partial, ec);
    answer.cancelled = failed->stopped == Stopped::Cancelled;
    if (!answer.cancelled) answer.error = failed->why;
    return answer;
  }
  file_cache::prune(folder, ".mkv", kPreviewCacheLimit, file);
  answer.path = path_text(file);
  return answer;
}

// ------------------------------------------------------------ the runs

// One run making one cache file, and those waiting for it.
struct Run {
  std::set<std::string> waiters;
  int unnamed = 0;  // callers that never leave
  std::atomic<bool> cancelled{false};
  bool done = false;
  PreviewSource answer;
};

class Runs {
 public:
  static Runs& instance() {
    static Runs* runs = new Runs();
    return *runs;
  }

  // Waits for the run making `file`, begun with `make` when none is under
  // way; answers cancelled as soon as `waiter` is let go.
  PreviewSource wait(const std::string& file, const std::optional<std::string>& waiter,
                     std::function<PreviewSource(const std::atomic<bool>&)> make) {
    std::unique_lock<std::mutex> hold(mu_);
    auto let_go = [&] { return waiter && gone_.count(*waiter) > 0; };
    std::shared_ptr<Run> run;
    for (;;) {
      if (let_go()) return cancelled();
      auto it = runs_.find(file);
      if (it == runs_.end()) {
        run = std::make_shared<Run>();
        runs_[file] = run;
        Runtime::instance().spawn([this, file, run, make = std::move(make)] {
          PreviewSource answer = make(run->cancelled);
          std::lock_guard<std::mutex> g(mu_);
          run->answer = std::move(answer);
          run->done = true;
          runs_.erase(file);
          changed_.notify_all();
        });
        break;
      }
      // A cancelled run is ending: a new one begins once it has.
      if (!it->second->cancelled) {
        run = it->second;
        break;
      }
      changed_.wait(hold);
    }
    if (waiter) run->waiters.insert(*waiter);
    else ++run->unnamed;
    changed_.wait(hold, [&] { return run->done || let_go(); });
    if (!waiter) --run->unnamed;
    return run->done ? run->answer : cancelled();
  }

  void let_go(const std::string& waiter) {
    std::lock_guard<std::mutex> hold(mu_);
    if (gone_.insert(waiter).second) {
      order_.push_back(waiter);
      // Enough to cover the waiters of every view that could still call.
      if (order_.size() > 1024) {
        gone_.erase(order_.front());
        order_.pop_front();
      }
    }
    for (auto& [file, run] : runs_)
      if (run->waiters.erase(waiter) && run->waiters.empty() && run->unnamed == 0) run->cancelled = true;
    changed_.notify_all();
  }

 private:
  static PreviewSource cancelled() {
    PreviewSource answer;
    answer.cancelled = true;
    return answer;
  }
  std::mutex mu_;
  std::condition_variable changed_;
  std::map<std::string, std::shared_ptr<Run>> runs_;
  std::set<std::string> gone_;
  std::deque<std::string> order_;
};

}  // namespace

PreviewSource prepare_preview(const std::string& path, const PreviewRequest& request) {
  PreviewSource answer;
  if (is_unreadable_media(path)) return answer;
  const std::vector<Step> steps = plan_for(path);
  auto step = steps.begin();
  if (request.kind != PreviewKind::None)
    step = std::find_if(steps.begin(), steps.end(), [&](const Step& s) { return s.kind == request.kind; });
  if (step == steps.end()) return answer;
  const PreviewKind next = step + 1 != steps.end() ? (step + 1)->kind : PreviewKind::None;

  answer.kind = step->kind;
  auto file = preview_file(path, step->kind);
  if (!file.ok()) {
    answer.error = file.error();
  } else {
    std::error_code ec;
    if (fs::is_regular_file(*file, ec)) {
      answer.path = path_text(*file);
    } else {
      answer = Runs::instance().wait(file->string(), request.waiter,
                                     [path, step = *step, to = *file,
                                      room = request.room](const std::atomic<bool>& cancelled) {
                                       return make_step(path, step, to, room, cancelled);
                                     });
    }
  }
  if (!answer.cancelled) answer.next = next;
  return answer;
}

void cancel_preview(const std::string& waiter) { Runs::instance().let_go(waiter); }

Status check_copy(const std::string& source, const std::string& copy) {
  TRY(auto original, first_packet_times(source));
  TRY(auto copied, first_packet_times(copy));
  return compare_copy(original, copied);
}

}  // namespace morvela
