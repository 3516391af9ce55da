/*
 * Turns the JSON arguments of an export call into an ExportOptions and maps each output format to
 * its fixed strings. read_export_options takes the plain values straight from the call and hands
 * the decode functions to opt_arg for the structured ones. Each decoder yields either a complete
 * record or an error text, and a failing step ends the read at once. Only shape and number type
 * are checked here; how values relate, such as a crop to the picture, is not compared.
 */
#include "export/options.h"

namespace morvela::exporting {

const char* format_name(OutputFormat f) {
  switch (f) {
    case OutputFormat::Mp4: return "mp4";
    case OutputFormat::Prores: return "prores";
    case OutputFormat::Webm: return "webm";
    case OutputFormat::Png: return "png";
  }
  // Reached only by a value outside the four enumerators, which then gets the MP4 answer, as in
  // final_pixel_format.
  return "mp4";
}

const char* final_pixel_format(OutputFormat f) {
  switch (f) {
    case OutputFormat::Mp4: return "yuv420p";
    case OutputFormat::Prores: return "yuva444p10le";
    case OutputFormat::Webm: return "yuva420p";
    case OutputFormat::Png: return "rgba";
  }
  return "yuv420p";
}

const char* overlay_format(OutputFormat f) { return f == OutputFormat::Mp4 ? "auto" : "rgb"; }

namespace {

// A four-field rectangle record, as an object {x, y, w, h} or an array [x, y, w, h].
template <class R>
Result<R> decode_rect(const json& v, const char* record) {
  R r;
  // The two arrays run in parallel: index i pairs a JSON key with the member it fills, and the
  // array form uses the same order, so both must change together.
  uint32_t* fields[4] = {&r.x, &r.y, &r.w, &r.h};
  const char* names[4] = {"x", "y", "w", "h"};
  if (v.is_object()) {
    for (int i = 0; i < 4; ++i) {
      TRY(const json* f, decode::field(v, names[i], record));
      TRY(*fields[i], decode::u32(*f));
    }
    return r;
  }
  if (v.is_array()) {
    for (size_t i = 0; i < 4; ++i) {
      // Length is tested element by element, so a bad value is reported ahead of a missing one:
      // [1, 2] gives invalid length 2, while ["a"] fails on its first element's type.
      if (i >= v.size())
        return Err("invalid length " + std::to_string(i) + ", expected struct " + record + " with 4 elements");
      TRY(*fields[i], decode::u32(v[i]));
    }
    if (v.size() > 4) return Err("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
    return r;
  }
  return Err(decode::invalid_type(v, std::string("struct ") + record));
}

}  // namespace

Result<Band> decode_band(const json& v) { return decode_rect<Band>(v, "Band"); }
Result<Crop> decode_crop(const json& v) { return decode_rect<Crop>(v, "Crop"); }

Result<Glass> decode_glass(const json& v) {
  Glass g;
  if (v.is_object()) {
    TRY(const json* s, decode::field(v, "sigma", "Glass"));
    TRY(g.sigma, decode::f64(*s));
    TRY(const json* o, decode::field(v, "opacity", "Glass"));
    TRY(g.opacity, decode::f64(*o));
    return g;
  }
  if (v.is_array()) {
    if (v.size() < 1) return Err("invalid length 0, expected struct Glass with 2 elements");
    TRY(g.sigma, decode::f64(v[0]));
    if (v.size() < 2) return Err("invalid length 1, expected struct Glass with 2 elements");
    TRY(g.opacity, decode::f64(v[1]));
    if (v.size() > 2) return Err("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
    return g;
  }
  return Err(decode::invalid_type(v, "struct Glass"));
}

Result<OutputFormat> decode_format(const json& v) {
  // The index found in this list is cast straight to OutputFormat, so the names must keep the
  // order of the enum's values: "webm" is at 2, which is OutputFormat::Webm.
  TRY(size_t i, decode::enumerator(v, {"mp4", "prores", "webm", "png"}, {"string or map", "unit", false}));
  return static_cast<OutputFormat>(i);
}

// Keeps the pairs in the order given, overlaps and repeats included; one malformed pair rejects
// the whole list, and an empty array gives an empty vector.
Result<std::vector<Range>> decode_ranges(const json& v) {
  if (!v.is_array()) return Err(decode::invalid_type(v, "a sequence"));
  std::vector<Range> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    if (!e.is_array()) return Err(decode::invalid_type(e, "a tuple of size 2"));
    Range r;
    if (e.size() < 1) return Err("invalid length 0, expected a tuple of size 2");
    TRY(r.first, decode::f64(e[0]));
    if (e.size() < 2) return Err("invalid length 1, expected a tuple of size 2");
    TRY(r.second, decode::f64(e[1]));
    if (e.size() > 2) return Err("invalid length " + std::to_string(e.size()) + ", expected fewer elements in array");
    out.push_back(r);
  }
  return out;
}

Result<ExportOptions> read_export_options(const Invocation& call) {
  ExportOptions o;
  TRY(o.video_path, call.text("videoPath"));
  TRY(o.output_path, call.text("outputPath"));
  TRY(o.fps, call.f64("fps"));
  TRY(o.out_width, call.opt_u32("outWidth"));
  TRY(o.out_height, call.opt_u32("outHeight"));
  TRY(o.band, call.opt_arg<Band>("band", decode_band));
  TRY(o.background, call.opt_text("background"));
  TRY(o.glass, call.opt_arg<Glass>("glass", decode_glass));
  TRY(o.crop, call.opt_arg<Crop>("crop", decode_crop));
  TRY(o.format, call.opt_arg<OutputFormat>("format", decode_format));
  TRY(o.keep, call.opt_arg<std::vector<Range>>("keep", decode_ranges));
  TRY(o.audio_file, call.opt_text("audioFile"));
  TRY(o.bleeps, call.opt_arg<std::vector<Range>>("bleeps", decode_ranges));
  return o;
}

}  // namespace morvela::exporting
