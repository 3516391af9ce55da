/*
 * Settles an export's options and the probed source into one ExportShape, or answers with a
 * refusal. The rate check stands alone and needs no source. The main check fills the shape from
 * top to bottom, and the order matters: the cuts fix the duration that a generated backdrop is
 * made with, and the output size must be known before the caption band is held against it. The
 * band check at the end works on a finished plan, whose picture can come out at another size than
 * the probe gave.
 */
#include "export/checks.h"

#include <cctype>
#include <cmath>

#include "common/text.h"

namespace morvela::exporting {

namespace {

bool is_hex_colour(const std::string& s) {
  if (s.size() != 6) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

Status check_rate(double fps) {
  // The range is tested and then negated so that NaN, for which both comparisons are false, is
  // refused along with zero and negative rates; 240 itself passes.
  if (!(fps > 0 && fps <= 240)) return Err("Cannot export at " + shortest(fps) + " fps.");
  return ok_status();
}

Result<ExportShape> check_export(const ExportOptions& o, const VideoInfo& info) {
  ExportShape s;
  s.format = o.format.value_or(OutputFormat::Mp4);
  const OutputFormat format = s.format;

  if (o.keep && !o.keep->empty()) {
    double prev = 0;
    for (const auto& [a, b] : *o.keep) {
      // Ranges run in order without overlap, give or take a microsecond of rounding, and none may
      // be empty. An end may pass the probed duration by up to half a second: with 10 s, 10.5
      // passes and 10.6 is refused.
      if (!std::isfinite(a) || !std::isfinite(b) || !(a >= prev - 0.000001) || !(b > a) || !(b <= info.duration + 0.5))
        return Err("The cuts do not fit the video. Remove them and cut again.");
      prev = b;
    }
    s.keep = o.keep;
  }
  if (o.bleeps) {
    // Bleeps stay in the source's times, because the plan bleeps the sound before it cuts it; they
    // are clipped to the source's length, not to the shorter output's.
    auto tidy = tidy_ranges(*o.bleeps, info.duration);
    if (!tidy.empty()) s.bleeps = std::move(tidy);
  }
  s.duration = info.duration;
  if (s.keep) {
    s.duration = 0;
    for (const auto& [a, b] : *s.keep) s.duration += b - a;
  }

  // Output size and picture.
  if (o.out_width && o.out_height) {
    s.out_w = *o.out_width;
    s.out_h = *o.out_height;
    if (is_transparent(format)) {
      if (!o.band) return Err("There are no captions to export.");
      s.backdrop = Backdrop::transparent(s.duration, s.out_w, s.out_h);
    } else if (info.audio_only) {
      std::string colour = o.background.value_or("#000000");
      size_t hashes = 0;
      while (hashes < colour.size() && colour[hashes] == '#') ++hashes;
      // Leading hashes are optional: "#ff0000" and "ff0000" both leave "ff0000".
      std::string hex = colour.substr(hashes);
      if (!is_hex_colour(hex)) return Err("\"" + o.background.value_or("") + "\" is not a colour ffmpeg can draw.");
      s.backdrop = Backdrop::colour(hex, s.duration, s.out_w, s.out_h);
    } else {
      if (o.crop) {
        const Crop& c = *o.crop;
        // The sums are taken in 64 bits, since in 32 a large offset plus the width could wrap
        // round to a small number and pass.
        if (c.w < 16 || c.h < 16 || c.w % 2 || c.h % 2 || uint64_t(c.x) + c.w > info.width ||
            uint64_t(c.y) + c.h > info.height)
          return Err("The reframed area does not fit inside the video.");
      }
      s.backdrop = Backdrop::video(o.crop);
      std::pair<uint32_t, uint32_t> picture = o.crop ? std::make_pair(o.crop->w, o.crop->h)
                                                     : std::make_pair(info.width, info.height);
      if (std::make_pair(s.out_w, s.out_h) != picture) s.scale = std::make_pair(s.out_w, s.out_h);
    }
  } else {
    if (info.audio_only || o.crop || format != OutputFormat::Mp4) return Err("This export needs a frame size.");
    s.out_w = info.width;
    s.out_h = info.height;
    s.backdrop = Backdrop::video();
    // H.264 in 4:2:0 takes only even sizes (screen recordings are often odd):
    // the last column or row is dropped. The band is checked against the
    // source's own size and clipped by the picture.
    if (s.out_w % 2 || s.out_h % 2) s.even_size = std::make_pair(s.out_w & ~1u, s.out_h & ~1u);
  }

  if (o.band) {
    const Band& b = *o.band;
    if (b.w == 0 || b.h == 0 || uint64_t(b.x) + b.w > s.out_w || uint64_t(b.y) + b.h > s.out_h)
      return Err("The caption band is outside the frame.");
  }

  if (format == OutputFormat::Mp4 && o.glass && std::isfinite(o.glass->sigma) && std::isfinite(o.glass->opacity) &&
      o.glass->sigma > 0 && o.glass->opacity > 0)
    s.glass = o.glass;
  return s;
}

Status check_band_in_picture(const ExportPlan& plan) {
  if (!plan.band) return ok_status();
  const Band& b = *plan.band;
  auto [w, h] = plan.picture_size();
  if (uint64_t(b.x) + b.w <= w && uint64_t(b.y) + b.h <= h) return ok_status();
  return Err("The captions would fall outside the picture: it comes out " + std::to_string(w) + "×" +
             std::to_string(h) + ", and the captions were laid out past that. Nothing was exported.");
}

}  // namespace morvela::exporting
