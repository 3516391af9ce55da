/*
 * Names, writes and clears the files of a cache folder. A caller hashes the source's identity
 * bytes together with what it makes, gets the final path for that hash, writes to a partial name
 * beside it and hands both to the finishing step, which renames. Pruning and the removal of stale
 * partials share one folder walk and divide the files by the ".part" in their names, so that mark
 * must stay the same in all three places.
 */
#include "platform/file_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "common/text.h"
#include "platform/paths.h"
#include "platform/save_file.h"

namespace morvela::file_cache {

namespace fs = std::filesystem;

namespace {

// b must be from 1 to 63, since a shift by 64 is undefined.
inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// The four words of hash state. Each input word costs one round and the end costs three, the 1 and
// 3 of the hash's name; another count would change every cached file's name.
struct Sip {
  uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
           v3 = 0x7465646279746573ULL;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  void compress(uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

template <class T>
void put_le(std::string& out, T v) {
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
}

}  // namespace

uint64_t siphash13(std::string_view in) {
  Sip s;  // keys k0 = k1 = 0, so the initial state is the constants
  size_t n = in.size();
  size_t i = 0;
  // Goes through unsigned char, as a byte from 0x80 up would otherwise be sign-extended and set
  // all the higher bits of the word.
  auto byte = [&](size_t k) { return static_cast<uint64_t>(static_cast<unsigned char>(in[k])); };
  for (; i + 8 <= n; i += 8) {
    uint64_t m = 0;
    for (int k = 0; k < 8; ++k) m |= byte(i + k) << (8 * k);
    s.compress(m);
  }
  // The closing word holds the length's low byte on top and the 0 to 7 left-over bytes below. Ten
  // bytes make one full word, then bytes 8 and 9 at bits 0 and 8 with 10 at bit 56. It is hashed
  // even for empty input.
  uint64_t last = static_cast<uint64_t>(n & 0xFF) << 56;
  for (size_t k = 0; i + k < n; ++k) last |= byte(i + k) << (8 * k);
  s.compress(last);
  s.v2 ^= 0xFF;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

void put_le(std::string& out, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

Result<std::string> identity_bytes(const std::string& source) {
  struct stat st;
  if (::stat(source.c_str(), &st) != 0) return Err("Cannot read " + source + ": " + os_error_text(errno));
  std::string b = source;
  // 0xFF does not occur in UTF-8, so it marks where the path ends. The fixed widths after it add
  // 28 bytes: "/a" gives 31 in all. Changing any of them orphans the files already cached.
  b.push_back(static_cast<char>(0xFF));
  put_le(b, static_cast<uint64_t>(st.st_size), 8);
  put_le(b, 1, 8);  // Linux always gives the modification time
  put_le(b, static_cast<uint64_t>(static_cast<int64_t>(st.st_mtim.tv_sec)), 8);
  put_le(b, static_cast<uint64_t>(st.st_mtim.tv_nsec), 4);
  return b;
}

Result<fs::path> file_in(const std::string& name, uint64_t hash, const std::string& extension) {
  auto cache = paths::cache_dir();
  if (!cache.ok()) return Err("No cache folder: " + cache.error());
  fs::path folder = *cache / name;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Err("Cannot create " + path_text(folder) + ": " + os_error_text(ec));
  // Sixteen digits and the closing zero. Short values are padded, so 0x1f still gives a name of
  // full length.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return folder / (digits + extension);
}

fs::path partial_of(const fs::path& path, const std::string& extension) {
  std::string uuid = new_uuid();
  uuid.erase(std::remove(uuid.begin(), uuid.end(), '-'), uuid.end());
  std::string name = path.filename().string();
  auto dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  // Stays in the same folder, because a rename cannot cross file systems. The UUID keeps two
  // writers of one target apart.
  return path.parent_path() / (stem + "." + uuid + ".part" + extension);
}

Status finish(const fs::path& partial, const fs::path& final_path) {
  // Flushed before the rename, so that after a crash the final name does not stand for contents
  // that never reached the disk.
  files::sync_file(partial);
  std::error_code ec;
  fs::rename(partial, final_path, ec);
  if (!ec) {
    files::sync_folder_of(final_path);
    return ok_status();
  }
  // A second code, so that the rename's own error survives for the message below.
  std::error_code ignore;
  bool final_is_file = fs::is_regular_file(final_path, ignore);
  fs::remove(partial, ignore);
  // The name is a hash of the source and of what was made, so a file already there serves as well
  // as the one just dropped.
  if (final_is_file) return ok_status();
  return Err(os_error_text(ec));
}

namespace {

// Each entry of the folder whose name ends in `suffix`, with its own metadata
// (links not followed); entries that cannot be read are passed over.
void each_entry(const fs::path& folder, const std::string& suffix,
                const std::function<void(const fs::path&, const std::string&, const struct stat&)>& visit) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // A folder that is missing or cannot be opened has no entries, so both callers then do nothing.
  if (ec) return;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    std::string name = p.filename().string();
    if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) continue;
    visit(p, name, st);
  }
}

}  // namespace

void prune(const fs::path& folder, const std::string& extension, uint64_t limit, const fs::path& keep) {
  struct Entry {
    struct timespec mtime;
    uint64_t size;
    fs::path path;
  };
  std::vector<Entry> entries;
  each_entry(folder, extension, [&](const fs::path& p, const std::string& name, const struct stat& st) {
    // Files left out here are neither deleted nor counted towards the limit; a partial may still
    // be being written.
    if (!valid_utf8(name) || name.find(".part") != std::string::npos) return;
    entries.push_back({st.st_mtim, static_cast<uint64_t>(st.st_size), p});
  });
  uint64_t total = 0;
  for (const auto& e : entries) total += e.size;
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.mtime.tv_sec != b.mtime.tv_sec) return a.mtime.tv_sec < b.mtime.tv_sec;
    return a.mtime.tv_nsec < b.mtime.tv_nsec;
  });
  // With a limit of 100 and files of 60, 50 and 40 from oldest to newest, removing the first
  // brings 150 down to 90 and the loop stops. The kept file counts in the total, so the rest may
  // all go and still leave it over the limit. A failed removal frees nothing, and the next file is
  // tried.
  for (const auto& e : entries) {
    if (total <= limit) break;
    if (e.path == keep) continue;
    std::error_code rm;
    if (fs::remove(e.path, rm) && !rm) total -= e.size;
  }
}

void remove_stale_partials(const fs::path& folder, const std::string& extension, int64_t max_age_secs) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const std::string suffix = ".part" + extension;
  each_entry(folder, suffix, [&](const fs::path& p, const std::string& name, const struct stat& st) {
    if (name.size() == suffix.size() || !S_ISREG(st.st_mode)) return;
    // A time in the future gives a negative age, so that file stays too.
    if (now - static_cast<int64_t>(st.st_mtim.tv_sec) <= max_age_secs) return;
    std::error_code rm;
    fs::remove(p, rm);
  });
}

}  // namespace morvela::file_cache
