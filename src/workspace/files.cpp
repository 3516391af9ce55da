/*
 * Reads files whole through POSIX descriptors and parses JSON strictly, reporting failure as
 * nullopt without its cause.
 */
#include "workspace/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <vector>

#include "platform/process.h"

namespace morvela::files {

namespace fs = std::filesystem;

std::optional<std::string> read_whole(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal interrupted the read before any byte came; try again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;  // a folder, or a read error
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::optional<json> parse_strict(std::string_view text) {
  // One key set per open object, innermost last: {"a":{"a":1}} passes, {"a":1,"a":2} sets
  // `repeated`.
  std::vector<std::set<std::string>> seen;
  bool repeated = false;
  json::parser_callback_t cb = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: seen.emplace_back(); break;
      case json::parse_event_t::object_end:
        if (!seen.empty()) seen.pop_back();
        break;
      case json::parse_event_t::key:
        if (!seen.empty() && !seen.back().insert(parsed.get<std::string>()).second) repeated = true;
        break;
      default: break;
    }
    // Keeps each value; repeats are judged after parsing.
    return true;
  };
  // The last argument turns exceptions off, so bad syntax yields a discarded value.
  json v = json::parse(text.begin(), text.end(), cb, false);
  if (v.is_discarded() || repeated) return std::nullopt;
  return v;
}

}  // namespace morvela::files
