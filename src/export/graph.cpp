#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "common/text.h"
#include "export/plan.h"

namespace morvela::exporting {

namespace {

std::string f6(double v) { return fixed(v, 6); }
std::string f4(double v) { return fixed(v, 4); }
std::string num(uint64_t v) { return std::to_string(v); }

}  // namespace

SoundSource ExportPlan::sound_source() const {
  switch (backdrop.kind) {
    case Backdrop::Kind::Transparent: return SoundSource::None;
    case Backdrop::Kind::Colour: return SoundSource::InputN;
    case Backdrop::Kind::Video:
      if (audio_file) return SoundSource::InputN;
      return has_audio ? SoundSource::Input0 : SoundSource::None;
  }
  return SoundSource::None;
}

bool ExportPlan::has_sound_input() const {
  if (backdrop.kind == Backdrop::Kind::Transparent) return false;
  return audio_file.has_value() || backdrop.kind == Backdrop::Kind::Colour;
}

size_t ExportPlan::sound_tracks() const {
  SoundSource source = sound_source();
  if (source == SoundSource::None) return 0;
  if (audio_file) return 1;
  return std::max<size_t>(1, sound_codecs.size());
}

namespace {

// A label of the sound chain for sound track t: the first track's as they
// have always been, a later one's with "_t" added ("[abl]", "[abl_1]").
std::string track_label(const std::string& name, size_t t) {
  return "[" + name + (t ? "_" + num(t) : std::string()) + "]";
}

// Sound track t of the sound source: "[0:a]" is its first.
std::string sound_label(const ExportPlan& p, size_t t) {
  std::string input = std::to_string(p.sound_source() == SoundSource::InputN ? p.sound_input_index() : 0);
  return "[" + input + ":a" + (t ? ":" + num(t) : std::string()) + "]";
}

}  // namespace

std::optional<std::string> ExportPlan::bleep() const {
  if (!bleeps || bleeps->empty() || sound_source() == SoundSource::None) return std::nullopt;
  // Every track is bleeped alike: a second track often carries the same voice.
  std::string out;
  for (size_t t = 0; t < sound_tracks(); ++t) out += bleep_track(t);
  return out;
}

namespace {

// Sound track t's layout as the plan knows it; stereo when it does not, or
// names one ffmpeg would not know.
std::string layout_of(const ExportPlan& p, size_t t) {
  if (t >= p.sound_layouts.size() || p.sound_layouts[t].empty()) return "stereo";
  AVChannelLayout l{};
  bool known = av_channel_layout_from_string(&l, p.sound_layouts[t].c_str()) >= 0 && l.nb_channels > 0;
  av_channel_layout_uninit(&l);
  return known ? p.sound_layouts[t] : "stereo";
}

// What every piece of a bleeped track is made into, so the pieces join: the
// tone's rate and sample format, the track's own channels.
std::string conversion(const std::string& layout) {
  return "aresample=48000,aformat=sample_fmts=fltp:channel_layouts=" + layout;
}

// The mono tone spread over the track's channels: into every one that can
// carry speech, at the level the conversion gives each channel of a stereo
// track (-3 dB), and none into the low-frequency channel, which carries no
// speech and whose speaker would not play a 1 kHz tone. Stereo needs nothing:
// the conversion itself spreads it so.
std::string spread_tone(const std::string& layout) {
  if (layout == "stereo") return "";
  AVChannelLayout l{};
  if (av_channel_layout_from_string(&l, layout.c_str()) < 0) return "";
  std::vector<std::string> outs, every;
  for (int i = 0; i < l.nb_channels; ++i) {
    std::string out = "c" + num(static_cast<uint64_t>(i)) + "=0.7071*c0";
    AVChannel ch = av_channel_layout_channel_from_index(&l, static_cast<unsigned>(i));
    if (ch != AV_CHAN_LOW_FREQUENCY && ch != AV_CHAN_LOW_FREQUENCY_2) outs.push_back(out);
    every.push_back(out);
  }
  av_channel_layout_uninit(&l);
  if (outs.empty()) outs = every;
  if (outs.empty()) return "";
  std::string pan = "pan=" + layout;
  for (const auto& o : outs) pan += "|" + o;
  return pan + ",";
}

}  // namespace

std::string ExportPlan::bleep_track(size_t t) const {
  const std::string layout = layout_of(*this, t);
  const std::string convert = conversion(layout);
  struct Seg {
    bool tone;
    double start, end;
    bool open;
  };
  std::vector<Seg> segs;
  double cursor = 0.0;
  for (const auto& [s, e] : *bleeps) {
    if (s > cursor + 0.000001) segs.push_back({false, cursor, s, false});
    segs.push_back({true, s, e, false});
    cursor = e;
  }
  segs.push_back({false, cursor, 0, true});
  size_t passes = 0;
  for (const auto& s : segs)
    if (!s.tone) ++passes;

  std::string out = sound_label(*this, t) + convert + ",asplit=" + num(passes);
  for (size_t k = 0; k < passes; ++k) out += track_label("bs" + num(k), t);
  out += ";";
  size_t k = 0;
  for (size_t j = 0; j < segs.size(); ++j) {
    const Seg& s = segs[j];
    if (s.tone) {
      double d = s.end - s.start;
      double f = std::min(d / 3, 0.004);
      out += "sine=frequency=1000:sample_rate=48000:duration=" + f6(d) + ",volume=" + shortest(2.83) + "," +
             spread_tone(layout) + convert + ",afade=t=in:d=" + f4(f) + ",afade=t=out:st=" + f6(d - f) + ":d=" + f4(f) +
             track_label("bk" + num(j), t) + ";";
    } else {
      out += track_label("bs" + num(k), t) + "atrim=start=" + f6(s.start) +
             (s.open ? std::string() : ":end=" + f6(s.end)) + ",asetpts=PTS-STARTPTS" + track_label("bk" + num(j), t) +
             ";";
      ++k;
    }
  }
  for (size_t j = 0; j < segs.size(); ++j) out += track_label("bk" + num(j), t);
  out += "concat=n=" + num(segs.size()) + ":v=0:a=1" + track_label("abl", t) + ";";
  return out;
}

// The source's picture on the output's frame grid: output frame k, at k/fps,
// shows the picture frame nearest its time, so the overlay pairs it with
// caption frame k, drawn for that time. Stored times are neither on the grid
// (Matroska keeps whole milliseconds, a browser stamps frames as they were
// captured) nor always at the export's rate, and the overlay would otherwise
// take the caption frame at or before each picture frame's own time: one
// stored a fraction of a millisecond early got the caption frame before.
//
// Each frame goes to its nearest slot; a frame whose nearest slot the frame
// before it took (two frames of a burst a few milliseconds apart) goes to the
// next slot, as long as that is within one frame of its own time, else it
// takes the slot over. Nothing is dropped that can be shown near its time,
// and nothing falls behind the sound. The fps filter then fills the slots
// that no frame took with the frame before, and those before the first frame
// (a picture that starts after the sound) with the first.
//
// The expression also runs once at the picture's end, with no frame (its
// position unknown): the end always falls after the last frame's slot, so the
// last frame is never taken over by the end. In the expression, 0 holds the
// frame's time in output frames, 1 its slot and 2 the slot of the frame
// before; times are taken in microseconds so that a coarse stored time base
// cannot move a slot.
std::string ExportPlan::grid_filters() const {
  std::string f = shortest(fps);
  return "settb=AVTB,setpts='st(0,PTS*TB*" + f + ");st(1,floor(ld(0)+0.5));st(1,if(N,max(ld(1),ld(2)+1),ld(1)));" +
         "st(1,if(gt(ld(1)-ld(0),1)*not(isnan(POS)),ld(2),ld(1)));st(2,ld(1));floor(ld(1)/(" + f +
         "*TB)+0.5)',fps=" + f + ":start_time=0";
}

std::optional<std::string> ExportPlan::cuts() const {
  if (!keep || keep->empty() || backdrop.kind == Backdrop::Kind::Transparent) return std::nullopt;
  bool picture = backdrop.kind == Backdrop::Kind::Video;
  bool sound = sound_source() != SoundSource::None;
  if (!picture && !sound) return std::nullopt;
  const auto& ranges = *keep;
  size_t n = ranges.size();
  std::string out;
  if (picture) {
    out += "[0:v]" + grid_filters() + ",split=" + num(n);
    for (size_t i = 0; i < n; ++i) out += "[vs" + num(i) + "]";
    out += ";";
    for (size_t i = 0; i < n; ++i)
      out += "[vs" + num(i) + "]trim=start=" + f6(ranges[i].first) + ":end=" + f6(ranges[i].second) +
             ",setpts=PTS-STARTPTS[vk" + num(i) + "];";
  }
  // Every sound track is cut at the same times as the picture, and all are
  // joined in one concat, so they stay with it.
  size_t tracks = sound ? sound_tracks() : 0;
  bool bleeped = bleep().has_value();
  for (size_t t = 0; t < tracks; ++t) {
    std::string src = bleeped ? track_label("abl", t) : sound_label(*this, t);
    out += src + "asplit=" + num(n);
    for (size_t i = 0; i < n; ++i) out += track_label("as" + num(i), t);
    out += ";";
    for (size_t i = 0; i < n; ++i) {
      double d = ranges[i].second - ranges[i].first;
      double f = std::min(0.25 * d, 0.012);
      std::string piece = track_label("as" + num(i), t) + "atrim=start=" + f6(ranges[i].first) +
                          ":end=" + f6(ranges[i].second) + ",asetpts=PTS-STARTPTS";
      if (i > 0) piece += ",afade=t=in:st=0:d=" + f4(f);
      if (i + 1 < n) piece += ",afade=t=out:st=" + f6(d - f) + ":d=" + f4(f);
      out += piece + track_label("ak" + num(i), t) + ";";
    }
  }
  std::string labels;
  for (size_t i = 0; i < n; ++i) {
    if (picture) labels += "[vk" + num(i) + "]";
    for (size_t t = 0; t < tracks; ++t) labels += track_label("ak" + num(i), t);
  }
  std::string sound_outs;
  for (size_t t = 0; t < tracks; ++t) sound_outs += track_label("acut", t);
  out += labels + "concat=n=" + num(n) + ":v=" + (picture ? "1" : "0") + ":a=" + num(tracks) +
         (picture ? "[vcut]" : "") + sound_outs + ";";
  return out;
}

bool ExportPlan::deinterlaces() const {
  if (backdrop.kind != Backdrop::Kind::Video) return false;
  return field_order == "tt" || field_order == "bb" || field_order == "tb" || field_order == "bt";
}

// One frame out for each frame in (not one for each field), so the rate and
// the frame count stay the source's, each from the field shown first ("tb"
// shows its bottom field first, "bt" its top).
static std::string deinterlace_filter(const std::string& field_order) {
  bool top_first = field_order == "tt" || field_order == "bt";
  return std::string("bwdif=mode=send_frame:parity=") + (top_first ? "tff" : "bff") + ":deint=all";
}

bool ExportPlan::squares_pixels() const {
  return backdrop.kind == Backdrop::Kind::Video && (backdrop.crop || sample_aspect != 1);
}

// The limited-range pixel format of a full-range picture's, as a format
// filter: a "yuvj" format's own; another YUV format unchanged; none when
// unknown.
static std::string limited_format(const std::string& pixels) {
  if (pixels.rfind("yuv", 0) != 0) return "";
  if (pixels.rfind("yuvj", 0) == 0) return ",format=yuv" + pixels.substr(4);
  return ",format=" + pixels;
}

// The sample-aspect fix. Pixels that are not square are scaled to the size
// the probe shows: the picture reaches the graph turned already, with its
// sample aspect turned too, and widening a turned picture (1080×1440 at 3:4)
// would narrow it (810×1440) where the stage laid out 1080×1920.
static std::string square_pixels_filter(const ExportPlan& p) {
  if (p.sample_aspect != 1 && p.shown_size.first && p.shown_size.second)
    return "scale=" + num(p.shown_size.first) + ":" + num(p.shown_size.second) + ",setsar=1";
  return "scale='trunc(iw*sar/2)*2':ih,setsar=1";
}

std::pair<uint32_t, uint32_t> ExportPlan::picture_size() const {
  if (backdrop.kind != Backdrop::Kind::Video) return {backdrop.width, backdrop.height};
  if (scale) return *scale;
  if (backdrop.crop) return {backdrop.crop->w, backdrop.crop->h};
  bool shown_known = shown_size.first && shown_size.second;
  if (sample_aspect != 1 && shown_known) return shown_size;
  // Unknown, the source is taken to be handed over as the probe shows it.
  auto size = source_size.first && source_size.second ? source_size : shown_size;
  if (sample_aspect == 1) return size;
  return {static_cast<uint32_t>(std::trunc(size.first * sample_aspect / 2) * 2), size.second};
}

std::optional<std::string> ExportPlan::picture_graph(bool after_cuts) const {
  bool video = backdrop.kind == Backdrop::Kind::Video;
  std::string start = (cuts() && video) ? "[vcut]" : "[0:v]";
  std::vector<std::string> filters;
  // Before the cuts when there are any, so each kept stretch starts on a slot.
  if (video && start == "[0:v]") filters.push_back(grid_filters());
  // Then, before anything else: scaling or cropping an interlaced picture
  // mixes its two fields, and captions laid over one would be deinterlaced
  // with it.
  if (deinterlaces()) filters.push_back(deinterlace_filter(field_order));
  if (squares_pixels()) filters.push_back(square_pixels_filter(*this));
  if (video && backdrop.crop) {
    const Crop& c = *backdrop.crop;
    filters.push_back("crop=" + num(c.w) + ":" + num(c.h) + ":" + num(c.x) + ":" + num(c.y));
  }
  // A scale whose aspect is not exact (608×1080 to 1080×1920) would write a
  // sample aspect ratio that players show a pixel wider or narrower.
  if (scale) filters.push_back("scale=" + num(scale->first) + ":" + num(scale->second) + ":flags=lanczos,setsar=1");
  // A crop at the right and bottom, never a scaling: the band keeps its place.
  if (video && even_size) filters.push_back("crop=trunc(iw/2)*2:trunc(ih/2)*2:0:0");
  // After the picture has its output size, so an HDR source made smaller is
  // tone-mapped at that size; before the captions, which are SDR.
  bool converts = video && colour.conversion != SdrConversion::None;
  if (converts) filters.push_back(colour.conversion_filters);
  // A full-range picture the output tags limited (the captions are laid on
  // it in limited range) is made limited here. Its frames do not always say
  // they are full range: ffmpeg's VP8 decoder leaves out the range a WebM
  // recording's container states, and the picture would pass at its own
  // levels under a limited tag, with too much contrast.
  if (video && !converts && colour.source_full_range && output_range() == "tv")
    filters.push_back("scale=in_range=pc:out_range=tv" + limited_format(pixel_format));
  std::string base;
  if (filters.empty()) {
    base = start + "null";
  } else {
    base = start;
    for (size_t i = 0; i < filters.size(); ++i) base += (i ? "," : "") + filters[i];
  }
  if (band) {
    std::string caption = "[1:v]";
    // RGBA caption frames over a YUV picture: ffmpeg would turn them into YUV
    // with BT.601 whatever the output is read with.
    std::string captions_chain;
    if (format == OutputFormat::Mp4 && !caption_yuva && !colour.caption_pixels.empty()) {
      captions_chain = "[1:v]scale=out_color_matrix=" + swscale_matrix(colour.matrix) +
                       ":out_range=tv,format=" + colour.caption_pixels + "[cap];";
      caption = "[cap]";
    }
    // The frosted area is the part of the band inside the picture: a band
    // reaching a dropped last row or column is clipped there.
    uint32_t gw = band->w, gh = band->h;
    std::string mask_crop;
    if (video && even_size) {
      gw = std::min(gw, even_size->first - std::min(band->x, even_size->first));
      gh = std::min(gh, even_size->second - std::min(band->y, even_size->second));
      if (gw != band->w || gh != band->h) mask_crop = "crop=" + num(gw) + ":" + num(gh) + ":0:0,";
    }
    if (glass && gw > 0 && gh > 0) {
      double m = 1.0 / std::min(1.0, std::max(0.02, glass->opacity));
      base += ",split[bg0][under];[under]crop=" + num(gw) + ":" + num(gh) + ":" + num(band->x) + ":" + num(band->y) +
              ",gblur=sigma=" + fixed(glass->sigma, 2) + "[blur];" + caption + "split[ov][ovm];[ovm]alphaextract," +
              mask_crop + "lut=c0='min(255,val*" + fixed(m, 3) +
              ")'[mask];[blur][mask]alphamerge[frost];[bg0][frost]overlay=" + num(band->x) + ":" + num(band->y) +
              ":format=auto";
      caption = "[ov]";
    }
    return captions_chain + base + "[bg];[bg]" + caption + "overlay=" + num(band->x) + ":" + num(band->y) +
           ":format=" + overlay_format(format) + ":shortest=1,format=" + final_pixel_format(format) + "[vout]";
  }
  // The source's picture is always put on the output's grid.
  (void)after_cuts;
  if (video || scale) return base + "[vout]";
  return std::nullopt;
}

std::optional<std::string> ExportPlan::graph() const {
  std::string b = bleep().value_or("");
  std::optional<std::string> c = cuts();
  std::optional<std::string> pic = picture_graph(c.has_value());
  std::optional<std::string> middle;
  if (c && pic) middle = *c + *pic;
  else if (c) middle = *c + "[0:v]null[vout]";
  else if (pic) middle = *pic;
  if (middle) return b + *middle;
  if (b.empty()) return std::nullopt;
  while (!b.empty() && b.back() == ';') b.pop_back();
  return b;
}

std::vector<Range> tidy_ranges(std::vector<Range> ranges, double duration) {
  std::vector<Range> finite;
  for (const auto& r : ranges)
    if (std::isfinite(r.first) && std::isfinite(r.second)) finite.push_back(r);
  std::stable_sort(finite.begin(), finite.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
  std::vector<Range> out;
  for (const auto& [s, e] : finite) {
    double s2 = std::max(s, 0.0);
    double e2 = std::isnan(duration) ? e : std::min(e, duration);
    if (e2 - s2 < 0.01) continue;
    if (!out.empty() && s2 <= out.back().second + 0.000001) out.back().second = std::max(out.back().second, e2);
    else out.emplace_back(s2, e2);
  }
  return out;
}

}  // namespace morvela::exporting
