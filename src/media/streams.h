#pragma once
// What the export reads of its source's streams when it starts, beyond the
// probe's answer: every sound track's codec and channels, and the picture as ffmpeg's
// decoder hands it to a filter graph. Nothing else needs it, so the probe's
// answer does not carry it.
#include <cstdint>
#include <string>
#include <vector>

namespace morvela {

struct SourceStreams {
  // Whether either reader answered; every field below is unset otherwise.
  bool read = false;
  // The codec of every sound track in the file's order, as ffprobe names it
  // ("" when it does not tell).
  std::vector<std::string> sound_codecs;
  // The channel layout of every sound track in the same order, as ffmpeg
  // names it in a filter graph ("mono", "stereo", "5.1(side)"): a track that
  // names none has the layout ffmpeg gives its number of channels; "" when
  // not even that is told.
  std::vector<std::string> sound_layouts;
  // The first picture stream (cover art left out) as stored, and whether its
  // rotation turns it a quarter turn (ffmpeg then turns it before filtering).
  uint32_t stored_width = 0, stored_height = 0;
  bool turned = false;
  // Its rotation in degrees, as the file states it (0 when it states none).
  double rotation = 0;
};

// Read inside this process with libavformat, else with ffprobe. Never fails:
// a file neither reads gives `read` false. Blocks the calling thread.
SourceStreams read_source_streams(const std::string& path);

// The same reading from ffprobe's JSON answer (its streams with codec_type,
// codec_name, channels, channel_layout, width, height, disposition,
// side_data_list and tags).
SourceStreams parse_source_streams(const std::string& ffprobe_json);

// A layout in ffmpeg's order of channels, by the name ffmpeg gives it, from
// a layout's name and, when it has none that ffmpeg orders (unset, or a
// custom order), from its number of channels; "" from neither.
std::string sound_layout_name(const std::string& name, int channels);

}  // namespace morvela
