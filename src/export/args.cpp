#include "common/text.h"
#include "export/plan.h"
#include "media/tools.h"

namespace morvela::exporting {

bool mp4_can_copy_audio(const std::string& codec) {
  // Opus is left out: MP4 can hold it, but QuickTime, phones' galleries and
  // editing programs do not play it there.
  for (const char* c : {"aac", "mp3", "ac3", "eac3", "alac"})
    if (codec == c) return true;
  return false;
}

bool is_8bit_420(const std::string& pixels) {
  for (const char* f : {"yuv420p", "yuvj420p", "nv12", "nv21"})
    if (pixels == f) return true;
  return false;
}

bool caption_pixels_yuva(OutputFormat format, Backdrop::Kind backdrop, const std::string& picture_pixels) {
  if (format != OutputFormat::Mp4) return false;
  if (backdrop == Backdrop::Kind::Colour) return true;
  if (backdrop != Backdrop::Kind::Video) return false;
  return is_8bit_420(picture_pixels) || picture_pixels == "yuva420p";
}

bool ExportPlan::converts_to_yuv420p() const {
  // The generated colour picture is 8-bit 4:2:0 already. A format the probe
  // did not tell belongs to a picture ffmpeg cannot decode either.
  return format == OutputFormat::Mp4 && backdrop.kind == Backdrop::Kind::Video && !pixel_format.empty() &&
         !is_8bit_420(pixel_format);
}

std::string ExportPlan::output_range() const {
  bool converted = band || converts_to_yuv420p() || colour.conversion != SdrConversion::None;
  return backdrop.kind == Backdrop::Kind::Video && colour.source_full_range && !converted ? "pc" : "tv";
}

// The generated colour picture. ffmpeg's colour source turns the colour into
// YUV with BT.601, right below 720 lines; for an HD picture one frame is
// converted with BT.709 and repeated, which costs no more than the source.
static std::string colour_source(const Backdrop& b, const std::string& fps, const OutputColour& colour) {
  std::string length = fixed(b.duration, 3);
  std::string source = "color=c=0x" + b.hex + ":s=" + std::to_string(b.width) + "x" + std::to_string(b.height) +
                       ":r=" + fps + ":d=" + length;
  if (swscale_matrix(colour.matrix) == "bt601") return source;
  return source + ",trim=end_frame=1,format=rgb24,scale=out_color_matrix=" + swscale_matrix(colour.matrix) +
         ":out_range=tv,format=yuv420p,loop=loop=-1:size=1,trim=duration=" + length;
}

// In an image-sequence pattern '%' starts a field, so a literal one is doubled.
static std::string escape_percent(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%') out += "%%";
    else out.push_back(c);
  }
  return out;
}

std::vector<std::string> ExportPlan::args(const std::filesystem::path& part,
                                          const std::optional<std::filesystem::path>& graph_file,
                                          int ffmpeg_major) const {
  std::vector<std::string> a = {"-nostdin", "-y"};
  std::string fps_text = shortest(fps);
  switch (backdrop.kind) {
    case Backdrop::Kind::Video: a.insert(a.end(), {"-i", tool_path_arg(video_path)}); break;
    case Backdrop::Kind::Colour:
      a.insert(a.end(), {"-f", "lavfi", "-i", colour_source(backdrop, fps_text, colour)});
      break;
    case Backdrop::Kind::Transparent:
      a.insert(a.end(),
               {"-f", "lavfi", "-i",
                "color=c=black@0.0:s=" + std::to_string(backdrop.width) + "x" + std::to_string(backdrop.height) +
                    ":r=" + fps_text + ":d=" + fixed(backdrop.duration, 3) + ",format=rgba"});
      break;
  }
  // The caption frames: a timed stream of band-sized pictures (the stream
  // itself says their size and pixel format). Its rate is known, so ffmpeg
  // starts at its first picture rather than reading twenty ahead to guess it:
  // a stream of captions that change seldom would hold the encode back until
  // the interface had drawn that far.
  if (band) a.insert(a.end(), {"-fpsprobesize", "0", "-f", "nut", "-i", "pipe:0"});
  if (has_sound_input()) a.insert(a.end(), {"-i", tool_path_arg(audio_file ? *audio_file : video_path)});

  bool cut_chain = cuts().has_value();
  bool video_chain = cut_chain || picture_graph(false).has_value();
  bool bleeped = bleep().has_value();
  SoundSource source = sound_source();
  if (graph_file) {
    a.push_back(ffmpeg_major >= 7 ? "-/filter_complex" : "-filter_complex_script");
    a.push_back(path_text(std::filesystem::path(tool_path_arg(graph_file->native()))));
    a.insert(a.end(), {"-map", video_chain ? "[vout]" : "0:v:0"});
  } else {
    a.insert(a.end(), {"-map", "0:v:0"});
  }
  bool cut_sound = keep && !keep->empty() && source != SoundSource::None;
  // A filtered sound is one output per track; an unfiltered one maps every
  // track of its input.
  if (cut_sound || bleeped) {
    for (size_t t = 0; t < sound_tracks(); ++t)
      a.insert(a.end(), {"-map", (cut_sound ? "[acut" : "[abl") + (t ? "_" + std::to_string(t) : "") + "]"});
  } else if (source == SoundSource::InputN) a.insert(a.end(), {"-map", std::to_string(sound_input_index()) + ":a?"});
  else if (source == SoundSource::Input0) a.insert(a.end(), {"-map", "0:a?"});

  // The output's rate is the export's, whatever the source's stored times
  // suggest (a browser's recording reads as 1000 frames a second): the
  // caption frames were drawn for it.
  a.insert(a.end(), {"-r", fps_text});

  switch (format) {
    case OutputFormat::Mp4:
      if (encoder == "h264_nvenc") a.insert(a.end(), {"-c:v", "h264_nvenc", "-preset", "p4", "-cq", "23"});
      else a.insert(a.end(), {"-c:v", encoder, "-preset", "medium", "-crf", "23"});
      // Without it a 10-bit or 4:4:4 source gives High 10 or High 4:4:4,
      // which phones' hardware decoders refuse (h264_qsv is given nv12, its
      // own 8-bit 4:2:0, by ffmpeg).
      if (converts_to_yuv420p()) a.insert(a.end(), {"-pix_fmt", "yuv420p"});
      // Players read an untagged picture by its size; the tags keep the
      // matrix the picture and its captions were made with.
      a.insert(a.end(), {"-colorspace", colour.matrix, "-color_primaries", colour.primaries, "-color_trc",
                         colour.transfer, "-color_range", output_range()});
      break;
    case OutputFormat::Prores:
      a.insert(a.end(), {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le"});
      break;
    case OutputFormat::Webm:
      a.insert(a.end(), {"-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-b:v", "0", "-crf", "30", "-row-mt", "1",
                         "-deadline", "good", "-cpu-used", "4"});
      break;
    case OutputFormat::Png: a.insert(a.end(), {"-c:v", "png", "-pix_fmt", "rgba", "-start_number", "1"}); break;
  }
  a.insert(a.end(), {"-progress", "pipe:1", "-stats_period", "0.5"});

  if (backdrop.kind == Backdrop::Kind::Transparent) {
    a.push_back("-an");
  } else if (backdrop.kind == Backdrop::Kind::Video && !audio_file && !cut_sound && !bleeped) {
    // The source's own tracks, each copied when MP4 holds its codec, else
    // (PCM, FLAC, Opus, ...) encoded.
    size_t copied = 0;
    for (const auto& codec : sound_codecs) copied += mp4_can_copy_audio(codec) ? 1 : 0;
    if (!has_audio || (!sound_codecs.empty() && copied == sound_codecs.size())) {
      a.insert(a.end(), {"-c:a", "copy"});
    } else if (copied == 0) {
      a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k"});
    } else {
      for (size_t t = 0; t < sound_codecs.size(); ++t) {
        std::string track = std::to_string(t);
        if (mp4_can_copy_audio(sound_codecs[t])) a.insert(a.end(), {"-c:a:" + track, "copy"});
        else a.insert(a.end(), {"-c:a:" + track, "aac", "-b:a:" + track, "192k"});
      }
    }
  } else {
    a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k"});
  }

  std::string out = path_text(std::filesystem::path(tool_path_arg(part.native())));
  if (format == OutputFormat::Png) a.push_back(escape_percent(out) + "/%06d.png");
  else a.push_back(out);
  return a;
}

}  // namespace morvela::exporting
