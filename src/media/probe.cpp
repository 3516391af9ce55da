#include "media/probe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include "common/text.h"
#include "media/av_libraries.h"
#include "media/packets.h"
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
  if (!(*num > 0) || !(*den > 0)) return std::nullopt;
  return *num / *den;
}

double parse_fps(const std::string& text) {
  std::vector<std::string_view> parts;
  std::string_view rest = text;
  for (;;) {
    auto slash = rest.find('/');
    parts.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (parts.size() == 2) {
    double num = parse_f64(parts[0]).value_or(30);
    double den = parse_f64(parts[1]).value_or(1);
    return den > 0 ? num / den : 30;
  }
  return parse_f64(text).value_or(30);
}

namespace {

// The last normal component of a path as the user wrote it ("a/b/" gives
// "b"); empty for "/", "." or a path ending in "..".
std::string last_component(const std::string& path) {
  std::string_view last;
  std::string_view rest = path;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view piece = rest.substr(0, slash);
    if (!piece.empty() && piece != ".") last = piece;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (last == "..") return "";
  return utf8_lossy(last);
}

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

bool is_type(const ojson& stream, const char* type) {
  if (!stream.is_object()) return false;
  auto it = stream.find("codec_type");
  return it != stream.end() && it->is_string() && it->get_ref<const std::string&>() == type;
}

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

// The Matroska muxer's DURATION tag ("HH:MM:SS.nnnnnnnnn") in seconds.
std::optional<double> tag_length(const std::string& t) {
  unsigned h = 0, m = 0;
  double sec = 0;
  if (std::sscanf(t.c_str(), "%u:%u:%lf", &h, &m, &sec) == 3) return h * 3600.0 + m * 60.0 + sec;
  return std::nullopt;
}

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

uint32_t clamp_u32(double v) {
  constexpr double max = std::numeric_limits<uint32_t>::max();
  if (!(v >= 0)) return 0;
  return v >= max ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(v);
}

// The picture as it is shown: the stored size widened by the sample aspect
// ratio, and turned when the rotation is a quarter turn either way.
void set_shown_size(VideoInfo& info, uint64_t stored_w, uint64_t stored_h, double angle, double sar) {
  bool turned = std::isfinite(angle) && std::fmod(std::round(std::fabs(angle)), 180.0) == 90.0;
  double shown = std::round(static_cast<double>(stored_w) * sar);
  uint32_t shown_w = std::max<uint32_t>(2, clamp_u32(shown));
  uint32_t h = clamp_u32(static_cast<double>(stored_h));
  info.width = turned ? h : shown_w;
  info.height = turned ? shown_w : h;
}

// What a file of sound alone reports as its picture.
void set_sound_only(VideoInfo& info, std::string codec) {
  info.width = 1080;
  info.height = 1920;
  info.fps = 30;
  info.codec = std::move(codec);
  info.audio_only = true;
  info.has_audio = true;
}

// Whether the first bytes are those of a container or stream the
// application opens (MP4, MOV and M4A boxes, Matroska and WebM, RIFF for WAV
// and AVI, ASF, FLV, MP3 with or without its tag, ADTS and ADIF AAC, FLAC,
// Ogg and Opus).
bool has_media_signature(std::string_view b) {
  auto at = [&](size_t pos, std::string_view sig) {
    return b.size() >= pos + sig.size() && b.substr(pos, sig.size()) == sig;
  };
  for (std::string_view box : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot", "uuid"})
    if (at(4, box)) return true;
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

// Whether the file tells no length at all: neither its container nor any of
// its streams (a WebM or Matroska written to a pipe, as browsers' and screen
// recorders save them, a FLAC written to a pipe).
bool tells_no_length(const VideoInfo& info) {
  return !(info.duration > 0) && !(info.video_duration > 0) && !(info.audio_duration > 0);
}

// A length the container only estimated, or does not tell at all, replaced by
// where its packets end. A stream's own length is then the same estimate or
// none, so none is kept.
void measure_length(VideoInfo& info) {
  auto length = packets_length(info.path, info.audio_only);
  if (!length) return;
  info.duration = *length;
  info.video_duration = 0;
  info.audio_duration = 0;
  info.length_from_packets = true;
}

}  // namespace

std::optional<std::string> media_problem(const std::string& path) {
  std::error_code ec;
  auto st = fs::status(fs::path(path), ec);
  if (ec || st.type() == fs::file_type::not_found) return std::nullopt;
  if (st.type() != fs::file_type::regular) return "not_media";
  auto size = fs::file_size(fs::path(path), ec);
  if (ec) return std::nullopt;
  if (size == 0) return "empty";
  std::ifstream in(fs::path(path), std::ios::binary);
  char head[16] = {};
  in.read(head, sizeof head);
  if (!in && in.gcount() == 0) return std::nullopt;
  if (!has_media_signature(std::string_view(head, static_cast<size_t>(in.gcount())))) return "not_media";
  auto probed = get_video_info(path);
  if (!probed.ok() && probed.error() == "FFprobe failed") return "damaged";
  return std::nullopt;
}

double mapped_duration(const VideoInfo& v, bool sound_mapped) {
  double container = v.duration;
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
    if (double start = number_text_or(*fmt, "start_time", NAN); !std::isnan(start)) info.start_time = start;
  }
  const ojson* video = nullptr;
  const ojson* audio = nullptr;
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
  } else if (audio) {
    set_sound_only(info, text_or(*audio, "codec_name", "unknown"));
  } else {
    return Err("This file has no video or audio");
  }
  if (run->err.find(kEstimatedLength) != std::string::npos || tells_no_length(info)) measure_length(info);
  return info;
}

namespace {

// A time as ffprobe's JSON carries it and get_video_info reads it back:
// printed with six decimals, then parsed. Nothing for a time the file does not
// give; a time that is not a finite number spoils the whole reading.
struct Seconds {
  bool spoiled = false;
  std::optional<double> value;
};
Seconds seconds_of(int64_t ts, AVRational tb) {
  if (ts == AV_NOPTS_VALUE) return {};
  double d = static_cast<double>(ts) * av_q2d(tb);
  if (!std::isfinite(d)) return {true, std::nullopt};
  char text[400];
  auto [end, ec] = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed, 6);
  if (ec != std::errc()) return {true, std::nullopt};
  return {false, parse_f64(std::string_view(text, static_cast<size_t>(end - text)))};
}

// A tag named exactly `key`. A tag that is there twice, or whose value is not
// plain ASCII, could read differently once it has gone through ffprobe's
// JSON, so it spoils the reading.
struct Tag {
  bool spoiled = false;
  const char* value = nullptr;
};
Tag tag_of(const AVDictionary* tags, const char* key) {
  const AVDictionaryEntry* first = av_dict_get(tags, key, nullptr, AV_DICT_MATCH_CASE);
  if (!first) return {};
  if (av_dict_get(tags, key, first, AV_DICT_MATCH_CASE)) return {true, nullptr};
  for (const char* c = first->value; *c; ++c)
    if (static_cast<unsigned char>(*c) >= 0x80) return {true, nullptr};
  return {false, first->value};
}

std::string codec_name_of(const AvLibraries& l, const AVCodecParameters* par, const char* fallback) {
  const AVCodecDescriptor* d = l.descriptor(par->codec_id);
  return d && d->name ? d->name : fallback;
}

struct Reading {
  const AvLibraries& lav;
  bool spoiled = false;

  // As stream_length reads it from ffprobe's answer.
  double stream_length(const AVStream* st) {
    Seconds d = seconds_of(st->duration, st->time_base);
    spoiled |= d.spoiled;
    if (d.value.value_or(0) > 0) return *d.value;
    for (const char* key : {"DURATION", "duration"}) {
      Tag t = tag_of(st->metadata, key);
      spoiled |= t.spoiled;
      if (!t.value) continue;
      if (auto length = tag_length(t.value)) return *length;
    }
    return 0;
  }

  // As rotation_of reads it: the first display matrix's rotation, which
  // ffprobe prints as a whole number, else the "rotate" tag.
  double rotation(const AVStream* st) {
    for (int i = 0; i < st->nb_side_data; ++i) {
      const AVPacketSideData& sd = st->side_data[i];
      if (sd.type != AV_PKT_DATA_DISPLAYMATRIX) continue;
      if (sd.size < 9 * sizeof(int32_t)) break;
      double r = av_display_rotation_get(reinterpret_cast<const int32_t*>(sd.data));
      if (!std::isfinite(r)) break;
      return static_cast<double>(static_cast<long long>(r));
    }
    spoiled |= true;
    return 0;
  }

  double tagged_rotation(const AVStream* st) {
    Tag t = tag_of(st->metadata, "rotate");
    spoiled |= t.spoiled;
    return t.value ? parse_f64(t.value).value_or(0) : 0;
  }

  bool has_display_matrix(const AVStream* st) {
    for (int i = 0; i < st->nb_side_data; ++i)
      if (st->side_data[i].type == AV_PKT_DATA_DISPLAYMATRIX) return true;
    return false;
  }

  // ffprobe opens a decoder for every stream it has one for, and gives up on
  // the file when one of them will not open.
  bool decoders_open(const AVFormatContext* ctx) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
      const AVStream* st = ctx->streams[i];
      if (st->codecpar->codec_id == AV_CODEC_ID_PROBE) continue;
      const AVCodec* codec = lav.find_decoder(st->codecpar->codec_id);
      if (!codec) continue;
      AVCodecContext* dec = lav.alloc_decoder(codec);
      if (!dec) return false;
      bool opened = lav.parameters_to_context(dec, st->codecpar) >= 0;
      if (opened) {
        dec->pkt_timebase = st->time_base;
        dec->framerate = st->avg_frame_rate;
        opened = lav.open_decoder(dec, codec, nullptr) >= 0;
      }
      lav.free_decoder(&dec);
      if (!opened) return false;
    }
    return true;
  }

  std::optional<VideoInfo> read(const std::string& path) {
    std::string url = tool_path_arg(path);
    if (url.empty()) return std::nullopt;
    AVFormatContext* ctx = nullptr;
    AVDictionary* options = nullptr;
    // ffprobe's own setting for MPEG transport streams.
    av_dict_set(&options, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    int opened = lav.open_input(&ctx, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0 || !ctx) return std::nullopt;
    struct Closer {
      const AvLibraries& lav;
      AVFormatContext*& ctx;
      ~Closer() { lav.close_input(&ctx); }
    } closer{lav, ctx};
    if (lav.find_stream_info(ctx, nullptr) < 0) return std::nullopt;
    if (!decoders_open(ctx)) return std::nullopt;

    VideoInfo info;
    info.path = path;
    info.filename = last_component(path);
    Seconds whole = seconds_of(ctx->duration, AV_TIME_BASE_Q);
    spoiled |= whole.spoiled;
    info.duration = whole.value.value_or(0);
    Seconds start = seconds_of(ctx->start_time, AV_TIME_BASE_Q);
    spoiled |= start.spoiled;
    info.start_time = start.value;
    int64_t size = ctx->pb ? lav.io_size(ctx->pb) : -1;
    if (size >= 0) info.file_size_mb = static_cast<double>(size) / 1048576.0;
    const AVStream* video = nullptr;
    const AVStream* audio = nullptr;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
      const AVStream* st = ctx->streams[i];
      if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        info.has_audio = true;
        if (!audio) {
          audio = st;
          info.sound_codec = codec_name_of(lav, st->codecpar, "");
          info.audio_duration = stream_length(st);
        }
      }
      if (!video && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
        video = st;
    }
    if (video) {
      const AVCodecParameters* par = video->codecpar;
      uint64_t stored_w = par->width >= 0 ? static_cast<uint64_t>(par->width) : 1920;
      uint64_t stored_h = par->height >= 0 ? static_cast<uint64_t>(par->height) : 1080;
      double angle = has_display_matrix(video) ? rotation(video) : tagged_rotation(video);
      double sar = 1;
      AVRational guessed = lav.guess_sample_aspect(ctx, const_cast<AVStream*>(video), nullptr);
      if (guessed.num > 0 && guessed.den > 0) sar = static_cast<double>(guessed.num) / guessed.den;
      set_shown_size(info, stored_w, stored_h, angle, sar);
      info.sample_aspect = sar;
      info.codec = codec_name_of(lav, par, "unknown");
      const char* pixels = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
      info.pixel_format = pixels ? pixels : "";
      AVRational rate = video->r_frame_rate;
      info.fps = rate.den > 0 ? static_cast<double>(rate.num) / rate.den : 30;
      info.audio_only = false;
      info.video_duration = stream_length(video);
    } else if (audio) {
      set_sound_only(info, codec_name_of(lav, audio->codecpar, "unknown"));
    } else {
      return std::nullopt;  // ffprobe says what is wrong
    }
    if (spoiled) return std::nullopt;
    // The method ffprobe's warning tells: no stream had a length, and the
    // bit rate gave one.
    bool estimated = ctx->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE && ctx->duration != AV_NOPTS_VALUE;
    if (estimated || tells_no_length(info)) measure_length(info);
    return info;
  }
};

}  // namespace

std::optional<VideoInfo> read_video_info(const std::string& path) {
  if (is_unreadable_media(path)) return std::nullopt;
  const AvLibraries* l = av_reading();
  if (!l) return std::nullopt;
  return Reading{*l}.read(path);
}

Result<VideoInfo> probe_video(const std::string& path) {
  if (auto info = read_video_info(path)) return std::move(*info);
  return get_video_info(path);
}

}  // namespace morvela
