/*
 * Builds a VideoInfo from ffprobe's JSON, then lets the file's packets correct a length or frame
 * rate that the container cannot supply. get_video_info picks the first sound stream and the first
 * picture that is not cover art, fills the record from them, and calls settle_from_packets last,
 * since that step reads the path, lengths and audio_only already set. probe_video puts the
 * in-process reader in front of it. media_problem explains a refusal, with cheap checks on type,
 * size and first bytes before it probes.
 */
#include "media/probe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>

#include "common/text.h"
#include "media/fraction.h"
#include "media/packets.h"
#include "media/probe_shared.h"
#include "media/tools.h"
#include "platform/process.h"

namespace morvela {

namespace fs = std::filesystem;

ojson to_json(const VideoInfo& v) {
  ojson o = ojson::object();
  o["path"] = v.path;
  o["filename"] = v.filename;
  o["width"] = v.width;
  o["height"] = v.height;
  o["duration"] = v.duration;
  o["file_size_mb"] = v.file_size_mb;
  o["fps"] = v.fps;
  o["codec"] = v.codec;
  o["audio_only"] = v.audio_only;
  o["has_audio"] = v.has_audio;
  return o;
}

std::optional<double> parse_ratio(const std::string& text) {
  auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  auto num = parse_f64(trim_ascii_space(std::string_view(text).substr(0, colon)));
  if (!num) return std::nullopt;
  auto den = parse_f64(trim_ascii_space(std::string_view(text).substr(colon + 1)));
  if (!den) return std::nullopt;
  // Written as negations so that NaN is refused along with zero and negatives. "4:3" gives 1.333;
  // "0:1" gives nothing, and get_video_info then keeps square pixels.
  if (!(*num > 0) || !(*den > 0)) return std::nullopt;
  return *num / *den;
}

double parse_fps(const std::string& text) {
  if (auto f = split_fraction(text)) {
    // "30000/1001" gives 29.97 and "0/0" gives 30. A part that is not a number counts as 30 above
    // the line or 1 below it, so "25/x" gives 25.
    double num = f->num.value_or(30);
    double den = f->den.value_or(1);
    return den > 0 ? num / den : 30;
  }
  return parse_f64(text).value_or(30);
}

// The helpers both readers use (media/probe_shared.h).

std::string last_component(const std::string& path) {
  std::string_view last;
  std::string_view rest = path;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view piece = rest.substr(0, slash);
    if (!piece.empty() && piece != ".") last = piece;
    // Stopping here is what ends the loop: npos + 1 wraps to 0, so nothing would be removed from
    // rest and the same piece would be read forever.
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (last == "..") return "";
  return utf8_lossy(last);
}

std::optional<double> tag_length(const std::string& t) {
  unsigned h = 0, m = 0;
  double sec = 0;
  // All three fields must be read, so "N/A" gives nothing. "00:01:30.500000000" gives 0 + 60 +
  // 30.5 = 90.5.
  if (std::sscanf(t.c_str(), "%u:%u:%lf", &h, &m, &sec) == 3) return h * 3600.0 + m * 60.0 + sec;
  return std::nullopt;
}

namespace {

uint32_t clamp_u32(double v) {
  constexpr double max = std::numeric_limits<uint32_t>::max();
  // Casting a double outside the target's range is undefined, so both ends are settled first; the
  // negated test also sends NaN to 0.
  if (!(v >= 0)) return 0;
  return v >= max ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(v);
}

}  // namespace

bool quarter_turn(double angle) {
  // The absolute value treats -90 and 90 alike, and rounding lets an angle computed from a matrix,
  // such as 89.99, count. 270 leaves 90 after 180 is taken off; 180 leaves 0.
  return std::isfinite(angle) && std::fmod(std::round(std::fabs(angle)), 180.0) == 90.0;
}

void set_shown_size(VideoInfo& info, uint64_t stored_w, uint64_t stored_h, double angle, double sar) {
  bool turned = quarter_turn(angle);
  // The ratio belongs to the stored pixels, so it widens the width before any turn: 1440x1080 at
  // 4:3 shows as 1920x1080, and as 1080x1920 with a rotation of 90. Only the widened side has a
  // floor of 2.
  double shown = std::round(static_cast<double>(stored_w) * sar);
  uint32_t shown_w = std::max<uint32_t>(2, clamp_u32(shown));
  uint32_t h = clamp_u32(static_cast<double>(stored_h));
  info.width = turned ? h : shown_w;
  info.height = turned ? shown_w : h;
}

void set_sound_only(VideoInfo& info, std::string codec) {
  info.width = 1080;
  info.height = 1920;
  info.fps = 30;
  info.codec = std::move(codec);
  info.audio_only = true;
  info.has_audio = true;
}

// One stream with a length is enough to make this false, even when duration itself is 0. Zero,
// negative and NaN all count as no length.
bool tells_no_length(const VideoInfo& info) {
  return !(info.duration > 0) && !(info.video_duration > 0) && !(info.audio_duration > 0);
}

namespace {

void set_length_from_packets(VideoInfo& info, double length) {
  info.duration = length;
  // The old stream lengths must go: mapped_duration takes the smaller of stream and container, so
  // a stale 100 beside a measured 180 would win. At 0 both fall back to duration.
  info.video_duration = 0;
  info.audio_duration = 0;
  info.length_from_packets = true;
}

}  // namespace

void settle_from_packets(VideoInfo& info, bool length_wanted, const std::optional<StatedRate>& stated) {
  if (info.audio_only || !stated || !rate_needs_count(*stated)) {
    if (!length_wanted) return;
    if (auto length = packets_length(info.path, info.audio_only)) set_length_from_packets(info, *length);
    return;
  }
  // One pass gives both: the picture's packets are read whole anyway.
  PacketCount count = count_picture_packets(info.path, length_wanted);
  if (length_wanted && count.length) set_length_from_packets(info, *count.length);
  info.fps = picture_rate(*stated, count.picture);
}

namespace {

// ffprobe writes durations, sizes and start times as JSON strings, so a real JSON number gets the
// fallback here.
double number_text_or(const ojson& obj, const char* key, double fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return fallback;
  return parse_f64(it->get_ref<const std::string&>()).value_or(fallback);
}

std::string text_or(const ojson& obj, const char* key, const char* fallback) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

// A "num/den" whose two parts are numbers above 0 (an average rate that is
// stated; "0/0" states none).
std::optional<FractionText> stated_fraction(const std::string& text) {
  auto f = split_fraction(text);
  if (!f || !f->num || !f->den || !(*f->num > 0) || !(*f->den > 0)) return std::nullopt;
  return f;
}

// One over a time base written "num/den"; 0 when it does not tell.
double ticks_per_second(const std::string& time_base) {
  auto tb = stated_fraction(time_base);
  return tb ? *tb->den / *tb->num : 0;
}

}  // namespace

bool is_type(const ojson& stream, const char* type) {
  if (!stream.is_object()) return false;
  auto it = stream.find("codec_type");
  return it != stream.end() && it->is_string() && it->get_ref<const std::string&>() == type;
}

// Without this test a song with an album picture would be probed as a video. A missing flag counts
// as not cover art.
bool is_cover_art(const ojson& stream) {
  auto d = stream.find("disposition");
  if (d == stream.end() || !d->is_object()) return false;
  auto a = d->find("attached_pic");
  if (a == d->end() || !a->is_number_integer()) return false;
  return a->is_number_unsigned() ? a->get<uint64_t>() != 0 : a->get<int64_t>() != 0;
}

uint64_t dimension_or(const ojson& stream, const char* key, uint64_t fallback) {
  auto it = stream.find(key);
  if (it == stream.end() || !it->is_number_integer()) return fallback;
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  int64_t v = it->get<int64_t>();
  return v >= 0 ? static_cast<uint64_t>(v) : fallback;
}

double rotation_of(const ojson& stream) {
  auto sd = stream.find("side_data_list");
  if (sd != stream.end() && sd->is_array()) {
    for (const auto& e : *sd) {
      if (!e.is_object()) continue;
      auto r = e.find("rotation");
      if (r != e.end() && r->is_number()) return r->get<double>();
    }
  }
  auto tags = stream.find("tags");
  if (tags != stream.end()) return number_text_or(*tags, "rotate", 0);
  return 0;
}

namespace {

// A stream's length: its "duration", or the Matroska muxer's DURATION tag,
// 0 when neither is there.
double stream_length(const ojson& s) {
  double d = number_text_or(s, "duration", 0);
  if (d > 0) return d;
  auto tags = s.find("tags");
  if (tags == s.end() || !tags->is_object()) return 0;
  for (const char* key : {"DURATION", "duration"}) {
    auto it = tags->find(key);
    if (it == tags->end() || !it->is_string()) continue;
    if (auto length = tag_length(it->get_ref<const std::string&>())) return *length;
  }
  return 0;
}

// Whether the first bytes are those of a container or stream the
// application opens (MP4, MOV and M4A boxes, Matroska and WebM, RIFF for WAV
// and AVI, ASF, FLV, MP3 with or without its tag, ADTS and ADIF AAC, FLAC,
// Ogg and Opus).
bool has_media_signature(std::string_view b) {
  auto at = [&](size_t pos, std::string_view sig) {
    // Size comes first because substr throws when pos lies past the end; a file of a few bytes
    // just fails to match.
    return b.size() >= pos + sig.size() && b.substr(pos, sig.size()) == sig;
  };
  for (std::string_view box : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot", "uuid"})
    if (at(4, box)) return true;
  // These views are built from plain literals, which end at the first zero byte; a signature
  // containing one would need an explicit length.
  for (std::string_view sig :
       {std::string_view("\x1a\x45\xdf\xa3"), std::string_view("RIFF"), std::string_view("RF64"),
        std::string_view("\x30\x26\xb2\x75\x8e\x66\xcf\x11"), std::string_view("FLV"), std::string_view("ID3"),
        std::string_view("ADIF"), std::string_view("fLaC"), std::string_view("OggS")})
    if (at(0, sig)) return true;
  // An MPEG audio frame or an ADTS header: eleven set bits of frame sync.
  return b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xff && (static_cast<unsigned char>(b[1]) & 0xe0) == 0xe0;
}

// What libavformat says, at the warning level, when it has guessed a file's
// length from its bit rate because the container tells none: an MP3 without
// a length header, raw AAC. The guess is off by as much as the bit rate
// varies; a quiet start makes a file seem far longer or shorter.
constexpr std::string_view kEstimatedLength = "Estimating duration from bitrate";

}  // namespace

std::optional<std::string> media_problem(const std::string& path) {
  std::error_code ec;
  auto st = fs::status(fs::path(path), ec);
  if (ec || st.type() == fs::file_type::not_found) return std::nullopt;
  // Settled before the open below, which could block on a named pipe. status follows links, so a
  // link to a regular file goes on.
  if (st.type() != fs::file_type::regular) return "not_media";
  auto size = fs::file_size(fs::path(path), ec);
  if (ec) return std::nullopt;
  if (size == 0) return "empty";
  std::ifstream in(fs::path(path), std::ios::binary);
  char head[16] = {};
  in.read(head, sizeof head);
  // A file shorter than 16 bytes also fails the read but leaves its count, and goes on to the
  // signature test with what it has.
  if (!in && in.gcount() == 0) return std::nullopt;
  if (!has_media_signature(std::string_view(head, static_cast<size_t>(in.gcount())))) return "not_media";
  auto probed = get_video_info(path);
  // The text must match get_video_info's exactly. Its other errors, a tool that did not start
  // among them, give no reason here.
  if (!probed.ok() && probed.error() == "FFprobe failed") return "damaged";
  return std::nullopt;
}

double mapped_duration(const VideoInfo& v, bool sound_mapped) {
  double container = v.duration;
  // In a container of 12 s, a picture of 10 and a sound of 10.5 give 10.5 with the sound mapped
  // and 10 without. A mapped sound of unknown length counts as 12. With no container length the
  // stream's own is taken as it is.
  auto known = [&](double d) { return d > 0 ? (container > 0 ? std::min(d, container) : d) : container; };
  double out = 0;
  if (!v.audio_only) out = known(v.video_duration);
  if (sound_mapped || v.audio_only) out = std::max(out, v.has_audio ? known(v.audio_duration) : 0.0);
  return out > 0 ? out : container;
}

Result<VideoInfo> get_video_info(const std::string& path) {
  if (is_unreadable_media(path)) return Err("FFprobe failed");
  // At the warning level ffprobe says when a length is only estimated.
  auto run = run_process(bundled_tool("ffprobe"), {"-v", "warning", "-print_format", "json", "-show_format",
                                                   "-show_streams", tool_path_arg(path)});
  if (!run.ok()) return Err("FFprobe error: " + run.error() + ". Install FFmpeg.");
  if (!run->success()) return Err("FFprobe failed");

  ojson doc;
  try {
    doc = ojson::parse(run->out);
  } catch (const ojson::exception& e) {
    return Err(std::string("JSON parse error: ") + e.what());
  }
  const ojson* streams = nullptr;
  if (doc.is_object()) {
    auto it = doc.find("streams");
    if (it != doc.end() && it->is_array()) streams = &*it;
  }
  if (!streams) return Err("No streams");

  VideoInfo info;
  info.path = path;
  info.filename = last_component(path);
  auto fmt = doc.find("format");
  if (fmt != doc.end()) {
    info.duration = number_text_or(*fmt, "duration", 0);
    info.file_size_mb = number_text_or(*fmt, "size", 0) / 1048576.0;
    // NAN stands for absent, so a stated start of 0 is kept apart from none.
    if (double start = number_text_or(*fmt, "start_time", NAN); !std::isnan(start)) info.start_time = start;
  }
  // Both point into doc, which must stay alive and unchanged until they are last used.
  const ojson* video = nullptr;
  const ojson* audio = nullptr;
  std::optional<StatedRate> stated;
  for (const auto& s : *streams) {
    if (is_type(s, "audio")) {
      info.has_audio = true;
      if (!audio) {
        audio = &s;
        info.sound_codec = text_or(s, "codec_name", "");
        info.audio_duration = stream_length(s);
      }
    }
    if (!video && is_type(s, "video") && !is_cover_art(s)) video = &s;
  }

  if (video) {
    const ojson& s = *video;
    uint64_t stored_w = dimension_or(s, "width", 1920);
    uint64_t stored_h = dimension_or(s, "height", 1080);
    double sar = 1;
    auto sar_it = s.find("sample_aspect_ratio");
    if (sar_it != s.end() && sar_it->is_string()) {
      if (auto r = parse_ratio(sar_it->get<std::string>())) sar = *r;
    }
    set_shown_size(info, stored_w, stored_h, rotation_of(s), sar);
    info.sample_aspect = sar;
    info.codec = text_or(s, "codec_name", "unknown");
    info.pixel_format = text_or(s, "pix_fmt", "");
    auto fr = s.find("r_frame_rate");
    info.fps = parse_fps(fr != s.end() && fr->is_string() ? fr->get<std::string>() : std::string("30/1"));
    info.audio_only = false;
    info.video_duration = stream_length(s);
    // A recording stating "1000/1" with a time base of "1/1000" gives 1000 for both, the sign that
    // its rate is only its clock. Sound alone leaves stated empty.
    stated = StatedRate{info.fps, ticks_per_second(text_or(s, "time_base", "")),
                        stated_fraction(text_or(s, "avg_frame_rate", "")).has_value()};
  } else if (audio) {
    set_sound_only(info, text_or(*audio, "codec_name", "unknown"));
  } else {
    return Err("This file has no video or audio");
  }
  // An estimated length is above 0, so tells_no_length alone would miss it; the warning text has
  // to be looked for too.
  settle_from_packets(info, run->err.find(kEstimatedLength) != std::string::npos || tells_no_length(info), stated);
  return info;
}

Result<VideoInfo> probe_video(const std::string& path) {
  if (auto info = read_video_info(path)) return std::move(*info);
  return get_video_info(path);
}

}  // namespace morvela
