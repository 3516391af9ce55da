// The probe's answer read inside this process, with the libavformat ffprobe
// is built on (loaded by media/av_libraries), so that no program starts for
// the files it reads as ffprobe would.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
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
#include "media/probe.h"
#include "media/probe_shared.h"
#include "media/tools.h"

namespace morvela {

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
    std::optional<StatedRate> stated;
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
      const AVRational tb = video->time_base, average = video->avg_frame_rate;
      stated = StatedRate{info.fps, tb.num > 0 && tb.den > 0 ? static_cast<double>(tb.den) / tb.num : 0,
                          average.num > 0 && average.den > 0};
    } else if (audio) {
      set_sound_only(info, codec_name_of(lav, audio->codecpar, "unknown"));
    } else {
      return std::nullopt;  // ffprobe says what is wrong
    }
    if (spoiled) return std::nullopt;
    // The method ffprobe's warning tells: no stream had a length, and the
    // bit rate gave one.
    bool estimated = ctx->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE && ctx->duration != AV_NOPTS_VALUE;
    settle_from_packets(info, estimated || tells_no_length(info), stated);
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

}  // namespace morvela
