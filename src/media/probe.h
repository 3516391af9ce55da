#pragma once
// The media probe and encoder detection (used by transcription, export and
// voice clean-up as well as by their own commands).
#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/result.h"

namespace morvela {

struct VideoInfo {
  std::string path;
  std::string filename;
  uint32_t width = 0;
  uint32_t height = 0;
  double duration = 0;
  double file_size_mb = 0;
  double fps = 30;
  std::string codec;
  bool audio_only = false;
  bool has_audio = false;
  // For the export's own choices, not sent to the interface: the picture
  // stream's pixel format and the first sound stream's codec ("" when the
  // file has none or ffprobe does not tell).
  std::string pixel_format;
  std::string sound_codec;
  // The picture's sample aspect ratio (width of a stored pixel over its
  // height): 1 for square pixels and when the file does not tell.
  double sample_aspect = 1;
  // The picture's and the first sound stream's own lengths in seconds, 0 when
  // the file does not tell. A container can outlast both (a subtitle, data or
  // chapter track that ends late), so what an export or a read check can
  // expect is the length of the streams it uses, not `duration`.
  double video_duration = 0;
  double audio_duration = 0;
  // When the file's times begin, in seconds; nothing when it does not tell
  // (a WAV, raw AAC), and its times then begin at 0.
  std::optional<double> start_time;
  // The container gave only an estimate of its length (an MP3 without a
  // length header, raw AAC) or none at all, nor did any stream (a WebM or
  // Matroska written to a pipe, a piped FLAC), so `duration` is where its
  // packets end, read from its last megabytes or from its start.
  bool length_from_packets = false;
};
ojson to_json(const VideoInfo& v);

// How long the streams an export maps last: the picture (none for an
// audio-only file) and the sound when it is mapped. A stream whose length is
// unknown counts as the container's; never longer than the container.
double mapped_duration(const VideoInfo& v, bool sound_mapped);

// Runs ffprobe on the file, and reads its packets when the container gives
// only an estimate of its length, or neither it nor a stream gives one, and
// when the picture's stated rate cannot be its own (media/frame_rate.h): a
// browser's recording states its 1 ms time base, 1000 fps.
// Blocks the calling thread (call it from a task).
Result<VideoInfo> get_video_info(const std::string& path);

// The answer get_video_info gives, read inside this process with the
// libavformat ffprobe is built on, so no program starts: nothing when the
// library is missing, the file does not open or read here, or anything in it
// would make the two answers differ. Blocks like get_video_info.
std::optional<VideoInfo> read_video_info(const std::string& path);

// read_video_info, else get_video_info: every refusal and its message is
// still ffprobe's.
Result<VideoInfo> probe_video(const std::string& path);

// Why a file the probe refuses cannot be read, when that can be told:
// "empty" (no bytes at all), "not_media" (not a video or audio file, or not a
// file), "damaged" (it opens as a media file the probe cannot read). Nothing
// when the file reads, is missing, or fails for another reason.
std::optional<std::string> media_problem(const std::string& path);

std::optional<double> parse_ratio(const std::string& text);
double parse_fps(const std::string& text);

struct GpuInfo {
  bool available = false;
  std::string encoder = "libx264";
  std::string name = "CPU";
};
ojson to_json(const GpuInfo& g);

// Tries the hardware H.264 encoders with ffmpeg; never fails.
GpuInfo detect_gpu();

}  // namespace morvela
