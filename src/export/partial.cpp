/*
 * Names an export's partial output and graph file, removes or inspects such outputs on disk, and
 * drains a descriptor into a string. The naming functions work on the path text alone, while the
 * disk functions take error codes, so a file system error ends them quietly.
 */
#include "export/partial.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/text.h"

namespace morvela::exporting {

namespace fs = std::filesystem;

fs::path part_of(const fs::path& output, OutputFormat format) {
  std::string p = output.native();
  // The last component, trailing separators ignored.
  size_t end = p.size();
  while (end > 1 && p[end - 1] == '/') --end;
  // "/out/frames/" becomes "/out/frames"; a lone "/" is kept, so the root stays a usable folder.
  std::string trimmed = p.substr(0, end);
  size_t slash = trimmed.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  bool has_name = !name.empty() && name != ".." && name != ".";

  std::string new_name;
  if (format == OutputFormat::Png) {
    new_name = (has_name && valid_utf8(name) ? name : std::string("export")) + ".part";
  } else {
    std::string stem = "export";
    std::optional<std::string> ext;
    if (has_name) {
      size_t dot = name.rfind('.');
      // A leading dot starts a name, not an extension: ".mp4" is all stem and, as MP4, becomes
      // ".mp4.part.mp4".
      if (dot == std::string::npos || dot == 0) {
        stem = name;
      } else {
        stem = name.substr(0, dot);
        ext = name.substr(dot + 1);
      }
      if (!valid_utf8(stem)) stem = "export";
      if (ext && !valid_utf8(*ext)) ext.reset();
    }
    if (!ext) {
      ext = format == OutputFormat::Prores ? "mov" : format == OutputFormat::Webm ? "webm" : "mp4";
    }
    new_name = stem + ".part." + *ext;
  }
  // Otherwise the path names a folder: ".." gives "../export.part.mp4" and "/" gives
  // "/export.part.mp4" for MP4.
  if (has_name) return fs::path(dir + new_name);
  // No name: the new name becomes a further component.
  if (trimmed.empty()) return fs::path(new_name);
  if (trimmed.back() == '/') return fs::path(trimmed + new_name);
  return fs::path(trimmed + "/" + new_name);
}

fs::path graph_file_of(const fs::path& part) {
  fs::path g = part;
  // Only the last extension is swapped, so a PNG export's "frames.part" gives "frames.ffgraph".
  g.replace_extension("ffgraph");
  return g;
}

void discard(const fs::path& path) {
  std::error_code ec;
  auto st = fs::symlink_status(path, ec);
  if (ec) return;
  if (st.type() == fs::file_type::directory) fs::remove_all(path, ec);
  else fs::remove(path, ec);
}

bool holds_only_frames(const fs::path& folder) {
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory) return false;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().native();
    // Ten characters means at least six digits before ".png": "000123.png" passes, "00123.png"
    // does not. An empty folder passes as a whole.
    if (name.size() < 10 || name.substr(name.size() - 4) != ".png") return false;
    for (size_t i = 0; i + 4 < name.size(); ++i)
      if (name[i] < '0' || name[i] > '9') return false;
    if (it->symlink_status(ec).type() != fs::file_type::regular) return false;
  }
  // An error also ends the loop, and a listing that broke off must not count as fully checked.
  return !ec;
}

std::string collect_stream(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t r = read(fd, buf, sizeof buf);
    // An interrupted read is retried; another error ends the loop like end of file, keeping the
    // bytes gathered so far.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return out;
}

}  // namespace morvela::exporting
