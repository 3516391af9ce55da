/*
 * Names cleaned tracks by hashing the source's identity together with the chosen options, and
 * hands the file work to the general file cache with this module's folder and extension. A track
 * is written under its partial name and then moved to its final one by finish.
 */
#include "enhance/cache.h"

#include "platform/file_cache.h"

namespace morvela::enhance {

namespace fs = std::filesystem;

uint64_t siphash13(std::string_view bytes) { return file_cache::siphash13(bytes); }

// The order and width of the fields are part of each file name: changing them makes tracks already
// in the cache unreachable.
Result<std::string> cache_key_bytes(const std::string& input, const CacheKey& key) {
  TRY(std::string b, file_cache::identity_bytes(input));
  using file_cache::put_le;
  // The leading 1 or 0 keeps "no strength" apart from a strength whose numeric value is 0.
  if (key.strength) {
    put_le(b, 1, 8);
    put_le(b, static_cast<uint64_t>(*key.strength), 8);
  } else {
    put_le(b, 0, 8);
  }
  put_le(b, static_cast<uint64_t>(key.hum), 8);
  b.push_back(key.boost ? 1 : 0);
  b.push_back(key.loudness ? 1 : 0);
  put_le(b, 1, 4);
  put_le(b, 1, 4);
  return b;
}

Result<fs::path> cache_path(const std::string& input, const CacheKey& key) {
  TRY(std::string bytes, cache_key_bytes(input, key));
  return file_cache::file_in("enhanced", siphash13(bytes), ".flac");
}

fs::path partial_of(const fs::path& path) { return file_cache::partial_of(path, ".flac"); }

Status finish(const fs::path& partial, const fs::path& final_path) {
  auto done = file_cache::finish(partial, final_path);
  if (!done.ok()) return Err("Could not save the cleaned audio: " + done.error());
  return ok_status();
}

void prune_cache(const fs::path& folder, uint64_t limit, const fs::path& keep) {
  file_cache::prune(folder, ".flac", limit, keep);
}

void remove_stale_partials(const fs::path& folder, int64_t max_age_secs) {
  file_cache::remove_stale_partials(folder, ".flac", max_age_secs);
}

}  // namespace morvela::enhance
