#include "platform/save_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/text.h"
#include "platform/process.h"

namespace morvela::files {

namespace fs = std::filesystem;

void sync_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void sync_folder_of(const fs::path& target) {
  fs::path parent = target.parent_path();
  if (parent.empty()) parent = ".";
  int dfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

std::optional<WriteError> replace_file(const fs::path& target, const fs::path& tmp, std::string_view bytes) {
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return WriteError{Stage::Write, os_error_text(errno)};
  if (!write_all(fd, bytes.data(), bytes.size())) {
    int e = errno;
    ::close(fd);
    return WriteError{Stage::Write, os_error_text(e)};
  }
  // The data must be on the disk before the new name points at it, or a
  // crash right after the rename could leave an empty file behind.
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    return WriteError{Stage::Write, os_error_text(e)};
  }
  if (::close(fd) != 0) return WriteError{Stage::Write, os_error_text(errno)};
  if (::rename(tmp.c_str(), target.c_str()) != 0) return WriteError{Stage::Rename, os_error_text(errno)};
  sync_folder_of(target);
  return std::nullopt;
}

std::optional<std::string> create_parent_folder(const fs::path& target) {
  if (!target.has_parent_path()) return std::nullopt;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return os_error_text(ec);
  return std::nullopt;
}

Status save_file(const fs::path& target, std::string_view bytes) {
  if (auto e = create_parent_folder(target)) return Err(*e);
  fs::path tmp = target;
  tmp += ".tmp";
  if (auto e = replace_file(target, tmp, bytes)) {
    std::error_code ec;
    fs::remove(tmp, ec);
    return Err(e->text);
  }
  return ok_status();
}

}  // namespace morvela::files
