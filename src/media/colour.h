#pragma once
// How a file's picture says its colours are to be read: the tags players go
// by, the light an HDR picture reaches, and whether its frames are two
// interlaced fields. The export reads it when it
// starts; nothing else needs it, so the probe's answer does not carry it.
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.h"

namespace morvela {

struct PictureColour {
  // The picture as stored, before any rotation.
  uint32_t width = 0, height = 0;
  // ffmpeg's names ("yuv420p10le"; "bt709", "smpte170m", "bt2020nc"; "bt2020";
  // "smpte2084", "arib-std-b67"; "tv", "pc"), "" for a field the file leaves
  // unset.
  std::string pixel_format, matrix, primaries, transfer, range;
  // The brightest light the file says its picture holds, in cd/m² (its
  // content light level, else its mastering display's peak); 0 when it does
  // not say.
  double peak_nits = 0;
  // How the picture's two fields are woven into each frame, as ffmpeg names
  // it: "progressive", or interlaced "tt", "bb", "tb", "bt" (the first letter
  // the field stored first, the second the one shown first); "" when neither
  // the file nor its first frame tells.
  std::string field_order;
};

// The first picture stream's colour (cover art left out), read inside this
// process with libavformat; a file that does not open with it, a PQ picture
// whose light levels its container does not hold, or one whose field order
// neither it nor its stream's reading tells (raw DV, AVI), is read with
// ffprobe, from the stream and its first frame. Never fails: a file neither
// reads, or one without a picture, gives every field unset. Blocks the
// calling thread.
PictureColour read_picture_colour(const std::string& path);

// The same reading from ffprobe's JSON answer.
PictureColour parse_picture_colour(const std::string& ffprobe_json);

// What a picture needs before it is shown as SDR BT.709, as phones and
// desktop players show it.
enum class SdrConversion {
  None,
  // PQ or HLG to SDR BT.709: linear light, BT.709 primaries, tone-mapped.
  ToneMap,
  // BT.2020 with an SDR transfer to BT.709, with no tone mapping.
  Gamut,
  // BT.601 or PAL primaries (as some phones and PAL material tag them) to
  // BT.709's, for players that adapt primaries to the display (mpv,
  // Chromium), which would otherwise shift the captions' colours with the
  // picture's. A player that does not shows such a picture as it is, so a
  // preview may leave it unconverted.
  Primaries,
};
SdrConversion sdr_conversion(const PictureColour& source);

// The matrix players read an untagged picture of this height with: BT.709
// from 720 lines up, else BT.601 (as "smpte170m").
std::string default_matrix(uint32_t height);

// The ffmpeg filters (zscale, lut3d, limiter) that make this picture SDR
// BT.709 in 8-bit 4:2:0, limited range, every sample within video range,
// joined by ","; "" when it needs no conversion. The export and the preview
// both show a picture through it. For an HDR picture the chain reads its
// table (tone_map_table), which it writes first when it is missing.
std::string sdr_conversion_filters(const PictureColour& source);

// The table an HDR picture's chain reads, in the cache folder's "colour"
// folder: written there when missing (a few megabytes, named by the
// transfer, primaries and light it maps, the oldest pruned past a limit).
// Fails with why it could not be written.
Result<std::filesystem::path> tone_map_table(const PictureColour& source);

}  // namespace morvela
