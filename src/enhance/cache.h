#pragma once
// Cleaned tracks in the cache folder "enhanced", named by a hash of the
// source file's identity (path text, length, modification time) and options.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "enhance/options.h"

namespace morvela::enhance {

struct CacheKey {
  std::optional<Strength> strength;
  Hum hum = Hum::Off;
  bool boost = false;
  bool loudness = false;
};

// SipHash-1-3 with both key words 0.
uint64_t siphash13(std::string_view bytes);
// The byte sequence hashed for a source and key (exposed for tests).
Result<std::string> cache_key_bytes(const std::string& input, const CacheKey& key);

Result<std::filesystem::path> cache_path(const std::string& input, const CacheKey& key);
std::filesystem::path partial_of(const std::filesystem::path& path);
Status finish(const std::filesystem::path& partial, const std::filesystem::path& final_path);
void prune_cache(const std::filesystem::path& folder, uint64_t limit, const std::filesystem::path& keep);
// Removes the partial files (".part.flac") in `folder` last changed more than
// `max_age_secs` ago: left by a clean-up that was killed. A younger one may
// belong to a clean-up running in another process sharing the cache.
void remove_stale_partials(const std::filesystem::path& folder, int64_t max_age_secs);

}  // namespace morvela::enhance
