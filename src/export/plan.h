#pragma once
// Everything one export's ffmpeg run needs, gathered by the start command
// once its checks have passed; the command line and the filter graph are
// both built from it alone.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "export/colour.h"
#include "export/options.h"

namespace morvela::exporting {

// The bottom picture layer.
struct Backdrop {
  enum class Kind { Video, Colour, Transparent };
  Kind kind = Kind::Video;
  std::optional<Crop> crop;  // Video
  std::string hex;           // Colour: six hexadecimal digits
  double duration = 0;       // Colour, Transparent: export duration in seconds
  uint32_t width = 0;        // Colour, Transparent
  uint32_t height = 0;

  static Backdrop video(std::optional<Crop> crop = std::nullopt) {
    Backdrop b;
    b.kind = Kind::Video;
    b.crop = crop;
    return b;
  }
  static Backdrop colour(std::string hex, double duration, uint32_t w, uint32_t h) {
    Backdrop b;
    b.kind = Kind::Colour;
    b.hex = std::move(hex);
    b.duration = duration;
    b.width = w;
    b.height = h;
    return b;
  }
  static Backdrop transparent(double duration, uint32_t w, uint32_t h) {
    Backdrop b;
    b.kind = Kind::Transparent;
    b.duration = duration;
    b.width = w;
    b.height = h;
    return b;
  }
};

// Where the export's sound comes from.
enum class SoundSource { None, Input0, InputN };

struct ExportPlan {
  std::string video_path;
  OutputFormat format = OutputFormat::Mp4;
  double fps = 30;
  Backdrop backdrop;
  std::string encoder = "libx264";
  std::optional<std::string> audio_file;
  bool has_audio = false;
  // The codec of each of the source's sound tracks in the file's order ("aac",
  // "pcm_s16le", ...; "" when unknown), for the source's own sound: every
  // track is mapped, cut and bleeped, and each is copied only when MP4 can
  // hold it. Empty when unknown: the sound is then one track.
  std::vector<std::string> sound_codecs;
  // The channel layout of each of those tracks, or of the separate sound
  // file, as ffmpeg names it ("mono", "5.1"; "" when unknown): the bleep
  // chain gives its tone and its pieces that layout, so a track keeps its
  // channels. A track whose layout is unknown becomes stereo there.
  std::vector<std::string> sound_layouts;
  // The source's picture (Video): its pixel format as ffprobe names it ("" when
  // unknown) and its sample aspect ratio, 1 for square pixels.
  std::string pixel_format;
  double sample_aspect = 1;
  // How the source's fields are woven, as ffmpeg names it ("progressive",
  // "tt", "bb", "tb", "bt"; "" when unknown).
  std::string field_order;
  // Video: the picture as ffmpeg hands it to the graph (its stored size,
  // turned by its rotation; 0 by 0 when unknown), and the size the probe says
  // it is shown at, which the output size and the band were laid out on.
  std::pair<uint32_t, uint32_t> source_size{0, 0}, shown_size{0, 0};
  std::optional<Band> band;
  std::optional<std::pair<uint32_t, uint32_t>> scale;
  // The source's picture with its odd last column or row dropped, to this
  // even size, for an encoder that needs even sizes (Video, no output size).
  std::optional<std::pair<uint32_t, uint32_t>> even_size;
  std::optional<Glass> glass;
  std::optional<std::vector<Range>> keep;
  std::optional<std::vector<Range>> bleeps;
  // MP4: how players are to read the output's colours, and what the picture
  // chain does to the source's colours first.
  OutputColour colour;
  // The caption frames reach ffmpeg as yuva420p, converted already with the
  // output's matrix.
  bool caption_yuva = false;

  SoundSource sound_source() const;
  // Index of the separate sound input: 1, or 2 with a caption band.
  int sound_input_index() const { return band ? 2 : 1; }
  // How many sound tracks the export's sound source has: 0 without one, 1
  // for a separate sound file.
  size_t sound_tracks() const;
  // A separate sound input exists (audio_file, or the source of a Colour backdrop).
  bool has_sound_input() const;
  // The picture chain first widens the source to square pixels: before a
  // crop, whose rectangle is in shown pixels, and for every source whose
  // pixels are not square, so the band is laid on the picture as shown.
  bool squares_pixels() const;
  // The source's frames are two interlaced fields each: the picture chain
  // deinterlaces them first, before anything scales the picture or lays the
  // captions on it, one frame for each frame.
  bool deinterlaces() const;
  // The size of the picture the captions are laid on, followed through the
  // picture chain from the source as ffmpeg hands it over (before the
  // dropped odd last column or row of `even_size`); the band must lie inside.
  std::pair<uint32_t, uint32_t> picture_size() const;
  // The MP4 encoder is told to write 8-bit 4:2:0, which phones and players
  // decode: the source's picture is in another format (10-bit, 4:2:2, 4:4:4,
  // RGB).
  bool converts_to_yuv420p() const;
  // The output picture's range tag: "pc" for a full-range source whose
  // picture reaches the encoder in its own pixel format (ffmpeg carries the
  // range through a scale or a cut), else "tv": the caption overlay, the
  // colour conversion and the encoder's conversion to 4:2:0 all give limited
  // range.
  std::string output_range() const;

  // The whole filter graph, or nothing when the export needs no filtering.
  std::optional<std::string> graph() const;
  // The picture chain ending in "[vout]".
  std::optional<std::string> picture_graph(bool after_cuts) const;
  // The filters that put the source's picture on the output's frame grid.
  std::string grid_filters() const;
  // The jump-cut chain, each part ending in ";".
  std::optional<std::string> cuts() const;
  // The bleep chain, each part ending in ";": one for every sound track.
  std::optional<std::string> bleep() const;
  std::string bleep_track(size_t t) const;

  // The ffmpeg argument list (program name not included). `ffmpeg_major` picks
  // how the graph file is named: "-/filter_complex" from ffmpeg 7 on,
  // "-filter_complex_script" before.
  std::vector<std::string> args(const std::filesystem::path& part,
                                const std::optional<std::filesystem::path>& graph_file, int ffmpeg_major) const;
};

// Sorts, clamps to [0, duration] and merges ranges; drops non-finite and
// too-short ones.
std::vector<Range> tidy_ranges(std::vector<Range> ranges, double duration);

// Whether an export's overlay can take its caption frames as yuva420p: MP4
// over a generated colour or over a picture in 8-bit 4:2:0 (`picture_pixels`
// as ffprobe names it: the source's format, or yuv420p once a colour
// conversion has made it so). Other pictures and the transparent formats keep
// RGBA frames, which ffmpeg converts or blends itself.
bool caption_pixels_yuva(OutputFormat format, Backdrop::Kind backdrop, const std::string& picture_pixels);

// A picture format that is already 8-bit 4:2:0 (`pixels` as ffprobe names it).
bool is_8bit_420(const std::string& pixels);

// Sound codecs that go into MP4 by stream copy and that MP4 players play.
bool mp4_can_copy_audio(const std::string& codec);

}  // namespace morvela::exporting
