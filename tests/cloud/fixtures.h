#pragma once
// Audio fixtures for the cloud suite, generated once with ffmpeg's lavfi
// sources into the shared fixture cache, and small file helpers.
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/json.h"
#include "support/support.h"

namespace morvela::test {

namespace fs = std::filesystem;

inline fs::path fixture_root() {
  const char* base = std::getenv("MORVELA_FIXTURE_CACHE");
  fs::path root = base ? fs::path(base) : fs::path("/tmp") / ("morvela-fixtures-" + std::to_string(getuid()));
  fs::create_directories(root);
  return root;
}

// Generated once with ffmpeg's lavfi sources and kept in the fixture cache.
inline fs::path generated(const std::string& name, const std::string& source,
                          const std::vector<std::string>& out_args) {
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  fs::path out = fixture_root() / name;
  if (fs::exists(out)) return out;
  fs::path part = fixture_root() / (std::to_string(getpid()) + ".part." + name);
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source};
  argv.insert(argv.end(), out_args.begin(), out_args.end());
  argv.push_back(part.string());
  std::string err;
  if (run(argv, nullptr, &err) != 0) {
    ADD_FAILURE() << "could not generate " << name << ": " << err;
    return out;
  }
  fs::rename(part, out);
  return out;
}

// A FLAC tone of `secs` seconds at a very low sample rate: fast to cut.
inline fs::path tone_flac(int secs) {
  return generated("cloud_tone_" + std::to_string(secs) + ".flac",
                   "sine=frequency=50:sample_rate=1000:duration=" + std::to_string(secs), {"-c:a", "flac"});
}

// White noise that stays above 20 MiB as 16 kHz FLAC (about 22.5 MB).
inline fs::path noise_700s() {
  return generated("cloud_noise_700.flac", "anoisesrc=d=700:c=white:r=16000:a=1", {"-c:a", "flac"});
}

inline double probe_duration(const fs::path& p) {
  std::string out;
  run({"ffprobe", "-v", "quiet", "-print_format", "json", "-show_format", p.string()}, &out);
  return std::stod(json::parse(out)["format"]["duration"].get<std::string>());
}

inline std::vector<std::string> temp_leftovers(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  return out;
}

}  // namespace morvela::test
