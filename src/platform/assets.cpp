/*
 * Serves the embedded interface from a table of compressed files: a key leads to its entry by
 * binary search, the entry is decoded whole into a new string, and the path's extension gives the
 * type. No decoded text is kept, so each request for an asset decodes it again.
 */
#include "platform/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace morvela {

const Asset* find_asset(const Asset* table, size_t count, std::string_view key) {
  const Asset* end = table + count;
  // Relies on the table being sorted by byte value. The search stops at the first key not less
  // than the wanted one: "/b" among "/a" and "/c" lands on "/c", hence the equality test after it.
  const Asset* it = std::lower_bound(table, end, key,
                                     [](const Asset& a, std::string_view k) { return std::string_view(a.key) < k; });
  if (it != end && std::string_view(it->key) == key) return it;
  return nullptr;
}

Result<std::string> inflate_asset(const Asset& asset) {
  std::string out(asset.raw_size, '\0');
  // Goes in as the room in the buffer and comes back as the bytes written; an asset that decodes
  // to fewer than its stated size is refused as well.
  size_t decoded = asset.raw_size;
  if (asset.raw_size == 0) return out;
  auto rc = BrotliDecoderDecompress(asset.size, asset.data, &decoded, reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.raw_size) return Err("asset could not be decoded");
  return out;
}

std::string mime_type_for(std::string_view path) {
  // Only the last dot counts: "index.min.JS" gives "JS", lowered below to match "js". Without a
  // dot the extension is empty and the general binary type is given.
  auto dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  struct M {
    const char* ext;
    const char* type;
  };
  static const M kTypes[] = {
      {"html", "text/html"},        {"js", "text/javascript"},    {"mjs", "text/javascript"}, {"css", "text/css"},
      {"svg", "image/svg+xml"},     {"png", "image/png"},         {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
      {"json", "application/json"}, {"woff2", "font/woff2"},      {"woff", "font/woff"},      {"ttf", "font/ttf"},
      {"otf", "font/otf"},          {"wasm", "application/wasm"}, {"mp4", "video/mp4"},       {"webm", "video/webm"},
      {"mov", "video/quicktime"},   {"mkv", "video/x-matroska"},  {"m4v", "video/mp4"},       {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},         {"flac", "audio/flac"},       {"m4a", "audio/mp4"},       {"aac", "audio/aac"},
      {"ogg", "audio/ogg"},         {"opus", "audio/ogg"},        {"txt", "text/plain"},
  };
  std::string lower = ascii_lower(ext);
  for (const auto& m : kTypes)
    if (lower == m.ext) return m.type;
  return "application/octet-stream";
}

}  // namespace morvela
