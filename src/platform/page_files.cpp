#include "platform/page_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/text.h"
#include "platform/process.h"

namespace morvela {

namespace fs = std::filesystem;

Status write_page_text_file(const FsScope& scope, std::string_view path, const std::vector<uint8_t>& bytes,
                            bool create_new) {
  TRY(fs::path p, page_path(path));
  TRY(fs::path target, scope.check(p, create_new ? FsAccess::test_or_create : FsAccess::full));
  std::error_code ec;
  // A link at the path itself is something in the way, wherever it points.
  if (create_new && fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec)
    return Err("failed to open file at path: " + path_text(p) + " with error: " + os_error_text(EEXIST));
  // The resolved path is what was checked; refuse a link put in its place since.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (create_new ? O_EXCL : O_TRUNC);
  int fd = ::open(target.c_str(), flags, 0644);
  if (fd < 0) return Err("failed to open file at path: " + path_text(p) + " with error: " + os_error_text(errno));
  if (!write_all(fd, bytes.data(), bytes.size())) {
    int e = errno;
    ::close(fd);
    return Err("failed to write file at path: " + path_text(p) + " with error: " + os_error_text(e));
  }
  if (::close(fd) != 0)
    return Err("failed to write file at path: " + path_text(p) + " with error: " + os_error_text(errno));
  return ok_status();
}

Result<bool> page_path_exists(const FsScope& scope, std::string_view path) {
  TRY(fs::path p, page_path(path));
  TRY(fs::path target, scope.check(p, FsAccess::test_or_create));
  std::error_code ec;
  return fs::exists(target, ec);
}

}  // namespace morvela
