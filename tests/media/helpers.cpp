/*
 * Backs the fake tools with a program that cannot be started and a reader for the logs their
 * scripts append to, beside a base64 decoder and a file lookup by prefix.
 */
#include "media/helpers.h"

#include <fstream>
#include <sstream>

namespace morvela::test {

void FakeTools::not_executable(const std::string& tool) const {
  std::ofstream f(dir / tool);
  f << "#!/bin/sh\nexit 0\n";
  f.close();
  fs::permissions(dir / tool, fs::perms::owner_read | fs::perms::owner_write);
}

std::vector<std::string> FakeTools::runs(const std::string& tool) const {
  std::vector<std::string> lines;
  // A tool that never ran has no log: the stream fails to open and the list stays empty.
  std::ifstream f(dir / (tool + ".log"));
  std::string line;
  while (std::getline(f, line)) lines.push_back(line);
  return lines;
}

std::vector<uint8_t> base64_decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = value(c);
    // Skips padding and line breaks.
    if (v < 0) continue;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // "TQ" gives 19 and 16, so 12 bits holding 1232; shifted right by 4 that is 77, 'M', and the 4
    // bits left over are dropped.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return out;
}

std::vector<std::string> files_with_prefix(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0) found.push_back(name);
  }
  return found;
}

}  // namespace morvela::test
