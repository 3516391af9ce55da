#pragma once
// The interface, embedded at build time: Brotli-compressed files by path.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace morvela {

struct Asset {
  const char* key;  // "/index.html", "/assets/index-XXXXXXXX.js"
  const unsigned char* data;
  size_t size;      // compressed size
  size_t raw_size;  // decoded size
};

// Provided by the generated source (the window build only).
const Asset* embedded_assets(size_t& count);
std::string_view embedded_config();

// Finds an asset by exact key in a table sorted by key.
const Asset* find_asset(const Asset* table, size_t count, std::string_view key);
// Decodes one asset.
Result<std::string> inflate_asset(const Asset& asset);
// The MIME type for a served path.
std::string mime_type_for(std::string_view path);

}  // namespace morvela
