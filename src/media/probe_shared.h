#pragma once
// What the probe's two readers share: ffprobe's in probe.cpp, which defines
// these, and the one inside this process in av_probe.cpp. The probe's own,
// for nothing outside it.
#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "media/frame_rate.h"
#include "media/probe.h"

namespace morvela {

// The last normal component of a path as the user wrote it ("a/b/" gives
// "b"); empty for "/", "." or a path ending in "..".
std::string last_component(const std::string& path);

// The Matroska muxer's DURATION tag ("HH:MM:SS.nnnnnnnnn") in seconds.
std::optional<double> tag_length(const std::string& t);

// Whether a rotation in degrees turns the picture a quarter turn either way
// (90, -90, 270; not 0 or 180).
bool quarter_turn(double angle);

// ffprobe's JSON of one stream: its codec_type is `type`; it is cover art
// (disposition attached_pic); a size field, or `fallback`; its rotation in
// degrees (the first side data's, else the "rotate" tag, else 0).
bool is_type(const ojson& stream, const char* type);
bool is_cover_art(const ojson& stream);
uint64_t dimension_or(const ojson& stream, const char* key, uint64_t fallback);
double rotation_of(const ojson& stream);

// The picture as it is shown: the stored size widened by the sample aspect
// ratio, and turned when the rotation is a quarter turn either way.
void set_shown_size(VideoInfo& info, uint64_t stored_w, uint64_t stored_h, double angle, double sar);

// What a file of sound alone reports as its picture.
void set_sound_only(VideoInfo& info, std::string codec);

// Whether the file tells no length at all: neither its container nor any of
// its streams (a WebM or Matroska written to a pipe, as browsers' and screen
// recorders save them, a FLAC written to a pipe).
bool tells_no_length(const VideoInfo& info);

// What the file's packets settle: a length the container only estimated, or
// does not tell at all (`length_wanted`), replaced by where its packets end
// (a stream's own length is then the same estimate or none, so none is
// kept); and the picture's rate, when the one `stated` for its stream cannot
// be its own (nothing for sound alone). A file whose stated rate can be its
// picture's has its packets read for its length alone, or not at all.
void settle_from_packets(VideoInfo& info, bool length_wanted, const std::optional<StatedRate>& stated);

}  // namespace morvela
