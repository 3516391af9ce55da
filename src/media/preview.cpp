#include "media/preview.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "common/json.h"
#include "common/text.h"
#include "media/colour.h"
#include "media/ebml.h"
#include "media/fraction.h"
#include "media/tools.h"
#include "platform/file_cache.h"
#include "platform/process.h"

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

// ------------------------------------------------------------ packet times

struct StreamTimes {
  std::string type;           // "video", "audio", ...
  double time_base = 0;       // seconds per tick
  std::vector<double> times;  // its packet times in the stretch read, in file order
  std::optional<double> first() const {
    if (times.empty()) return std::nullopt;
    return *std::min_element(times.begin(), times.end());
  }
};

// Each stream of a file with the earliest packet time in its first seconds.
Result<std::vector<StreamTimes>> first_packet_times(const std::string& path) {
  auto run = run_process(bundled_tool("ffprobe"), {"-v", "error", "-read_intervals", "%+3", "-show_entries",
                                                   "stream=index,codec_type,time_base:packet=stream_index,pts_time",
                                                   "-of", "json", tool_path_arg(path)});
  if (!run.ok()) return Err("Failed to run ffprobe: " + run.error());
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
  }
  return streams;
}

// How far the copy moved a stream, in its ticks: the most common difference
// between the packets' times in each (a time rounded to a tick either way may
// differ by one from the rest).
long long shift_ticks(const StreamTimes& want, const StreamTimes& got) {
  if (want.time_base <= 0) return 0;
  std::map<long long, int> votes;
  for (size_t k = 0; k < want.times.size() && k < got.times.size(); ++k)
    ++votes[std::llround((want.times[k] - got.times[k]) / want.time_base)];
  long long best = 0;
  int most = 0;
  for (auto [ticks, n] : votes)
    if (n > most) best = ticks, most = n;
  return best;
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

Status run_ffmpeg(const std::vector<std::string>& args) {
  auto run = run_process(bundled_tool("ffmpeg"), args);
  if (!run.ok()) return Err("Failed to run ffmpeg: " + run.error());
  if (!run->success()) return Err(std::string(trim_ascii_space(utf8_lossy(run->err))));
  return ok_status();
}

// One lock per cache file, so that two calls for one file make it once.
std::mutex& lock_for(const fs::path& file) {
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard<std::mutex> hold(guard);
  auto& slot = locks[file.string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

constexpr int64_t kDay = 24 * 3600;
// Kept free beside the copy, so that it never fills the disk to its last byte.
constexpr uint64_t kSpare = 64ull << 20;

std::string megabytes(uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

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

Result<fs::path> preview_file(const std::string& source, PreviewKind kind) {
  TRY(std::string bytes, file_cache::identity_bytes(source));
  bytes += kind == PreviewKind::Seek ? "seek" : kind == PreviewKind::Colour ? "colour" : "none";
  file_cache::put_le(bytes, 1, 4);  // the way copies are made; raised when it changes
  return file_cache::file_in("preview", file_cache::siphash13(bytes), ".mkv");
}

Status write_seekable_copy(const std::string& source, const fs::path& out) {
  TRY(auto original, first_packet_times(source));
  const auto streams = copied_streams(original);
  // A short trial copy tells how the muxer moves each stream (it writes an
  // Opus track's codec delay into its times once more, for one), and each
  // stream is then shifted back by as much.
  // Named as a partial file, so that one left by a killed run is cleared.
  const fs::path trial = file_cache::partial_of(out, ".mkv");
  auto trial_run = run_ffmpeg(copy_args(source, trial, {"-t", "1"}));
  auto tried = trial_run.ok() ? first_packet_times(trial.string()) : Result<std::vector<StreamTimes>>(Err(""));
  std::error_code ignore;
  fs::remove(trial, ignore);
  if (!trial_run.ok()) return Err(trial_run.error());
  if (!tried.ok()) return Err(tried.error());
  std::vector<std::string> shifts;
  for (size_t i = 0; i < streams.size() && i < tried->size(); ++i) {
    long long ticks = shift_ticks(streams[i], (*tried)[i]);
    if (ticks == 0) continue;
    std::string by = (ticks > 0 ? "+" : "-") + std::to_string(std::llabs(ticks));
    shifts.insert(shifts.end(), {"-bsf:" + std::to_string(i), "setts=pts=PTS" + by + ":dts=DTS" + by});
  }
  TRY_STATUS(run_ffmpeg(copy_args(source, out, shifts)));

  TRY(auto copied, first_packet_times(out.string()));
  auto moved = copied_streams(copied);
  for (size_t i = 0; i < streams.size(); ++i) {
    const auto& want = streams[i].times;
    const auto& got = i < moved.size() ? moved[i].times : std::vector<double>{};
    bool same = want.size() == got.size();
    for (size_t k = 0; same && k < want.size(); ++k) same = std::fabs(want[k] - got[k]) <= 0.0005;
    if (!same) return Err("its times differ from the recording's");
  }
  return ok_status();
}

namespace {

// A full-range YUV picture (a phone's "yuvj420p"): the window's player draws
// it with the contrast of a limited-range one stretched once more.
bool full_range_yuv(const PictureColour& c) {
  return c.pixel_format.rfind("yuv", 0) == 0 && (c.range == "pc" || c.pixel_format.rfind("yuvj", 0) == 0);
}

// Only the range made limited: the matrix, primaries and transfer stay the
// source's, and the encoder writes them as the frames carry them.
constexpr const char* kLimitedRange = "scale=in_range=pc:out_range=tv,format=yuv420p";

}  // namespace

Status write_sdr_proxy(const std::string& source, const std::string& filters, const fs::path& out) {
  // Square pixels first, as the export has them; then the shown size held to
  // 1920 on its longer side (the preview's picture is rarely larger on the
  // screen); then the export's conversion, at that size as in the export.
  const std::string picture =
      "scale='trunc(iw*sar/2)*2':ih,setsar=1,"
      "scale='if(gte(iw,ih),min(1920,iw),-2)':'if(gte(iw,ih),-2,min(1920,ih))',setsar=1," +
      filters;
  std::vector<std::string> args = {
      "-hide_banner", "-loglevel", "error",     "-nostdin", "-y",  "-i",    tool_path_arg(source),
      "-map",         "0:V:0",     "-map",      "0:a?",     "-vf", picture, "-c:v",
      "libx264",      "-preset",   "ultrafast", "-crf",     "18"};
  if (filters != kLimitedRange)
    args.insert(args.end(), {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"});
  args.insert(args.end(), {"-color_range", "tv", "-c:a", "copy", "-copyts", "-avoid_negative_ts", "disabled", "-f",
                           "matroska", tool_path_arg(out.string())});
  return run_ffmpeg(args);
}

PreviewSource prepare_preview(const std::string& path) {
  PreviewSource answer;
  if (is_unreadable_media(path)) return answer;
  // A picture the export converts gets a proxy (which has its own index);
  // else a recording without an index gets a copy; else the original serves.
  const PictureColour colour = read_picture_colour(path);
  // BT.601 or PAL primaries the window's player shows as they are, as it
  // always has: only a picture it would show washed out gets the export's
  // conversion.
  const SdrConversion conversion = sdr_conversion(colour);
  std::string filters = conversion == SdrConversion::ToneMap || conversion == SdrConversion::Gamut
                            ? sdr_conversion_filters(colour)
                            : "";
  if (filters.empty() && full_range_yuv(colour)) filters = kLimitedRange;
  if (!filters.empty()) answer.kind = PreviewKind::Colour;
  else if (lacks_seek_index(path)) answer.kind = PreviewKind::Seek;
  else return answer;
  auto file = preview_file(path, answer.kind);
  if (!file.ok()) {
    answer.error = file.error();
    return answer;
  }
  std::lock_guard<std::mutex> hold(lock_for(*file));
  std::error_code ec;
  if (fs::is_regular_file(*file, ec)) {
    answer.path = path_text(*file);
    return answer;
  }
  const fs::path folder = file->parent_path();
  const std::string what = answer.kind == PreviewKind::Seek ? "seekable copy" : "tone-mapped preview";
  file_cache::remove_stale_partials(folder, ".mkv", kDay);

  // A proxy is rarely larger than its source; a copy is as large.
  const uint64_t need = fs::file_size(path, ec) + kSpare;
  struct statvfs disk;
  if (::statvfs(folder.c_str(), &disk) == 0 &&
      static_cast<uint64_t>(disk.f_bavail) * static_cast<uint64_t>(disk.f_frsize) < need) {
    answer.error = "there is no room on the disk for its " + what + " (" + megabytes(need) + " needed)";
    return answer;
  }
  fs::path partial = file_cache::partial_of(*file, ".mkv");
  auto made = answer.kind == PreviewKind::Seek ? write_seekable_copy(path, partial)
                                               : write_sdr_proxy(path, filters, partial);
  if (made.ok()) made = file_cache::finish(partial, *file);
  if (!made.ok()) {
    fs::remove(partial, ec);
    answer.error = "its " + what + " could not be made: " + made.error();
    return answer;
  }
  file_cache::prune(folder, ".mkv", kPreviewCacheLimit, *file);
  answer.path = path_text(*file);
  return answer;
}

}  // namespace morvela
