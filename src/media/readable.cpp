#include "media/readable.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "media/probe.h"
#include "media/tools.h"
#include "platform/process.h"

namespace morvela {

namespace {

// The end is read from this far before it: the reader starts at the keyframe
// before that point, so one group of pictures at most is read, and no
// picture is decoded.
constexpr double kTailSeconds = 1.0;

// The last packet ends within a packet of its stream's length, and a
// container's length differs from its streams' by a few hundredths; short by
// more than three frames and more than a quarter of a second is none of these.
constexpr double kShortFrames = 3;
constexpr double kShortSeconds = 0.25;

// The text of `key=` in one line of ffprobe's compact output
// ("packet|codec_type=video|pts_time=1.000000|..."), empty when absent.
std::string_view text_of(std::string_view line, std::string_view key) {
  while (!line.empty()) {
    std::string_view part = line.substr(0, line.find('|'));
    line.remove_prefix(std::min(line.size(), part.size() + 1));
    if (part.size() > key.size() && part.substr(0, key.size()) == key && part[key.size()] == '=')
      return part.substr(key.size() + 1);
  }
  return {};
}

// A number of that line; "N/A" and absent keys give nothing.
std::optional<double> number_of(std::string_view line, std::string_view key) {
  return parse_f64(trim_ascii_space(text_of(line, key)));
}

// How far the packets of the picture (unless the file is sound only: a cover
// picture is no stream to read) and the sound reach, in seconds from the
// file's start, reading from `from` seconds after it, or from the start.
// Nothing when no packet tells its time. ffprobe stops at the first packet it
// cannot read, so a file cut short ends where its bytes do.
Result<std::optional<double>> packets_reach(const std::string& path, std::optional<double> from,
                                            const VideoInfo& info) {
  std::vector<std::string> args = {
      "-v",  "quiet",  "-show_entries", "packet=codec_type,pts_time,dts_time,duration_time:format=start_time",
      "-of", "compact"};
  if (from) {
    // "+" seeks from the file's own start time, which need not be zero. A
    // file that tells none (a WAV) refuses it; its times begin at zero.
    args.push_back("-read_intervals");
    args.push_back((info.start_time ? "+" : "") + fixed(*from, 3) + "%");
  }
  args.push_back(tool_path_arg(path));
  auto run = run_process(bundled_tool("ffprobe"), args);
  if (!run.ok()) return Err("FFprobe error: " + run.error() + ". Install FFmpeg.");

  std::optional<double> reach;
  double start = 0;
  std::string_view rest = run->out;
  while (!rest.empty()) {
    std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    if (line.rfind("format|", 0) == 0) {
      start = number_of(line, "start_time").value_or(0);
      continue;
    }
    if (line.rfind("packet|", 0) != 0) continue;
    std::string_view type = text_of(line, "codec_type");
    if (!(type == "audio" || (type == "video" && !info.audio_only))) continue;
    auto at = number_of(line, "pts_time");
    if (!at) at = number_of(line, "dts_time");
    if (!at) continue;
    double end = *at + std::max(0.0, number_of(line, "duration_time").value_or(0));
    reach = std::max(reach.value_or(end), end);
  }
  if (reach) *reach -= start;
  return reach;
}

}  // namespace

std::string cut_short_text(double readable, double length, bool picture) {
  return std::string(picture ? "The video" : "The file") + " could only be read up to " + clock_text(readable, true) +
         " of " + clock_text(length, false) + ". The file may be damaged.";
}

Result<std::optional<std::string>> check_media_end(const std::string& path) {
  TRY(VideoInfo info, get_video_info(path));
  const std::optional<std::string> whole;
  // Its length is where its packets were read to end: nothing is promised
  // that they could fall short of.
  if (info.length_from_packets) return whole;
  // What an export of the picture and its sound reads; a subtitle or data
  // track that outlasts them is never read.
  double length = mapped_duration(info, true);
  if (!(length > 0)) return whole;
  double frame = info.audio_only ? 0 : 1 / (info.fps > 0 ? info.fps : 30);
  double slack = std::max(kShortFrames * frame, kShortSeconds);
  auto reaches = [&](const std::optional<double>& r) { return r && *r >= length - slack; };

  TRY(std::optional<double> tail, packets_reach(path, std::max(0.0, length - kTailSeconds), info));
  if (reaches(tail)) return whole;
  // Nothing near the end, or short of it: read from the start to learn where
  // the packets stop. A file that cannot seek is told whole here too.
  TRY(std::optional<double> all, packets_reach(path, std::nullopt, info));
  if (!all || reaches(all)) return whole;
  return std::optional<std::string>(cut_short_text(*all, length, !info.audio_only));
}

}  // namespace morvela
