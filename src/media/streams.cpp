/*
 * Collects each sound stream's codec and channel layout, and the stored size and rotation of the
 * first picture that is not cover art. read_source_streams tries the libraries in this process
 * first and falls back to ffprobe's JSON; both ways go through native_layout_name and
 * quarter_turn, so their answers take the same form. sound_codecs and sound_layouts grow together,
 * so an index means the same stream in both. A result whose read is still false tells the caller
 * that nothing was learned.
 */
#include "media/streams.h"

#include <algorithm>
#include <cstdint>
#include <optional>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
}

#include "common/json.h"
#include "common/text.h"
#include "media/av_libraries.h"
#include "media/probe_shared.h"
#include "media/tools.h"
#include "platform/process.h"

namespace morvela {

namespace {

std::string native_layout_name(const AVChannelLayout& layout, int channels) {
  AVChannelLayout chosen{};
  // Only a layout in native order keeps its own channels; otherwise the count picks the default,
  // so 2 gives "stereo". A count without a default layout leaves the order unspecified, and the
  // name stays empty.
  if (layout.order == AV_CHANNEL_ORDER_NATIVE && layout.nb_channels > 0) {
    if (av_channel_layout_copy(&chosen, &layout) < 0) return "";
  } else if (channels > 0) {
    av_channel_layout_default(&chosen, channels);
  }
  std::string name;
  char text[128];
  if (chosen.order == AV_CHANNEL_ORDER_NATIVE && av_channel_layout_describe(&chosen, text, sizeof text) > 0)
    name = text;
  av_channel_layout_uninit(&chosen);
  return name;
}

// The first display matrix's rotation, else the "rotate" tag's.
double rotation_in_process(const AVStream* st) {
  for (int i = 0; i < st->nb_side_data; ++i) {
    const AVPacketSideData& sd = st->side_data[i];
    // The size is checked because the call reads nine 32-bit values from the data.
    if (sd.type == AV_PKT_DATA_DISPLAYMATRIX && sd.size >= 9 * sizeof(int32_t))
      return av_display_rotation_get(reinterpret_cast<const int32_t*>(sd.data));
  }
  const AVDictionaryEntry* tag = av_dict_get(st->metadata, "rotate", nullptr, AV_DICT_MATCH_CASE);
  return tag ? parse_f64(tag->value).value_or(0) : 0;
}

std::optional<SourceStreams> read_in_process(const std::string& path) {
  std::optional<AvInput> input = AvInput::open(path);
  if (!input) return std::nullopt;
  const AvLibraries* l = &input->libraries();
  AVFormatContext* ctx = input->context();
  SourceStreams s;
  s.read = true;
  bool picture = false;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVStream* st = ctx->streams[i];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      const AVCodecDescriptor* d = l->descriptor(par->codec_id);
      // An unknown codec still adds an empty name, which keeps the two lists in step.
      s.sound_codecs.push_back(d && d->name ? d->name : "");
      s.sound_layouts.push_back(native_layout_name(par->ch_layout, par->ch_layout.nb_channels));
    }
    if (!picture && par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      picture = true;
      // The sizes in par are signed: a negative one would turn into a huge unsigned number.
      s.stored_width = par->width > 0 ? static_cast<uint32_t>(par->width) : 0;
      s.stored_height = par->height > 0 ? static_cast<uint32_t>(par->height) : 0;
      s.rotation = rotation_in_process(st);
      s.turned = quarter_turn(s.rotation);
    }
  }
  return s;
}

}  // namespace

std::string sound_layout_name(const std::string& name, int channels) {
  AVChannelLayout layout{};
  // An empty or unknown name leaves a blank layout, so the channel count decides.
  if (name.empty() || av_channel_layout_from_string(&layout, name.c_str()) < 0) layout = AVChannelLayout{};
  std::string native = native_layout_name(layout, channels);
  av_channel_layout_uninit(&layout);
  return native;
}

SourceStreams parse_source_streams(const std::string& text) {
  SourceStreams s;
  // With exceptions off, bad JSON gives a discarded value, which is no object, so read stays
  // false.
  ojson doc = ojson::parse(text, nullptr, false);
  if (!doc.is_object()) return s;
  auto streams = doc.find("streams");
  if (streams == doc.end() || !streams->is_array()) return s;
  s.read = true;
  bool picture = false;
  for (const auto& st : *streams) {
    if (is_type(st, "audio")) {
      auto c = st.find("codec_name");
      s.sound_codecs.push_back(c != st.end() && c->is_string() ? c->get<std::string>() : "");
      auto layout = st.find("channel_layout");
      auto channels = st.find("channels");
      s.sound_layouts.push_back(
          sound_layout_name(layout != st.end() && layout->is_string() ? layout->get<std::string>() : "",
                            channels != st.end() && channels->is_number_integer() ? channels->get<int>() : 0));
    }
    if (!picture && is_type(st, "video") && !is_cover_art(st)) {
      picture = true;
      // Capped before the cast, which would wrap 4294967296 to 0. An absent size gives 0 here, not
      // the probe's 1920x1080.
      s.stored_width = static_cast<uint32_t>(std::min<uint64_t>(dimension_or(st, "width", 0), UINT32_MAX));
      s.stored_height = static_cast<uint32_t>(std::min<uint64_t>(dimension_or(st, "height", 0), UINT32_MAX));
      s.rotation = rotation_of(st);
      s.turned = quarter_turn(s.rotation);
    }
  }
  return s;
}

SourceStreams read_source_streams(const std::string& path) {
  // A named pipe or a device is never opened: reading would take what is meant for another.
  if (is_unreadable_media(path)) return {};
  if (auto s = read_in_process(path)) return std::move(*s);
  auto run = run_process(bundled_tool("ffprobe"),
                         {"-v", "error", "-show_streams", "-print_format", "json", tool_path_arg(path)});
  // A failed run shows only in read staying false; no error text reaches the caller.
  if (!run.ok() || !run->success()) return {};
  return parse_source_streams(run->out);
}

}  // namespace morvela
