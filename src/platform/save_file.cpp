/*
 * Replaces a file's content by writing a temporary name, flushing it, renaming it over the target
 * and flushing the folder. The chain stops at the first step that reports an error and passes on
 * that error's text. The two sync functions are best effort and report nothing, so a failed folder
 * flush does not turn a finished rename into an error.
 */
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
  // A bare name such as "a.txt" has an empty parent path, which open() would reject; its folder is
  // the current directory.
  if (parent.empty()) parent = ".";
  int dfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

namespace {

Status write_through(const fs::path& path, std::string_view bytes, bool flush) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Err(os_error_text(errno));
  if (!write_all(fd, bytes.data(), bytes.size())) {
    // Kept before close(), which may overwrite errno.
    int e = errno;
    ::close(fd);
    return Err(os_error_text(e));
  }
  // The data must be on the disk before a new name points at it, or a crash
  // right after the rename could leave an empty file behind.
  if (flush && ::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    return Err(os_error_text(e));
  }
  // Some file systems report a delayed write error only here, so a failed close counts as a failed
  // write.
  if (::close(fd) != 0) return Err(os_error_text(errno));
  return ok_status();
}

}  // namespace

Status write_file(const fs::path& path, std::string_view bytes) { return write_through(path, bytes, false); }

Status write_flushed(const fs::path& path, std::string_view bytes) { return write_through(path, bytes, true); }

Status rename_flushed(const fs::path& from, const fs::path& target) {
  if (::rename(from.c_str(), target.c_str()) != 0) return Err(os_error_text(errno));
  sync_folder_of(target);
  return ok_status();
}

Status replace_file(const fs::path& target, const fs::path& tmp, std::string_view bytes) {
  TRY_STATUS(write_flushed(tmp, bytes));
  return rename_flushed(tmp, target);
}

Status create_parent_folder(const fs::path& target) {
  if (!target.has_parent_path()) return ok_status();
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return Err(os_error_text(ec));
  return ok_status();
}

Status save_file(const fs::path& target, std::string_view bytes) {
  TRY_STATUS(create_parent_folder(target));
  fs::path tmp = target;
  // Appended to the whole name: "a/b.json" gives "a/b.json.tmp", in the same folder because
  // rename() cannot cross file systems.
  tmp += ".tmp";
  Status saved = replace_file(target, tmp, bytes);
  if (!saved.ok()) {
    // A separate error code keeps a failed removal from throwing or hiding the error in `saved`.
    std::error_code ec;
    fs::remove(tmp, ec);
  }
  return saved;
}

}  // namespace morvela::files
