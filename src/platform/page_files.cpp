#include "platform/page_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/text.h"

namespace morvela {

namespace fs = std::filesystem;

Status write_page_text_file(const FsScope& scope, std::string_view path, const std::vector<uint8_t>& bytes) {
  TRY(fs::path p, page_path(path));
  TRY(fs::path target, scope.check(p));
  // The resolved path is what was checked; refuse a link put in its place since.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0)
    return Err("failed to open file at path: " + path_text(p) + " with error: " + os_error_text(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return Err("failed to write file at path: " + path_text(p) + " with error: " + os_error_text(e));
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0)
    return Err("failed to write file at path: " + path_text(p) + " with error: " + os_error_text(errno));
  return ok_status();
}

Result<bool> page_path_exists(const FsScope& scope, std::string_view path) {
  TRY(fs::path p, page_path(path));
  TRY(fs::path target, scope.check(p));
  std::error_code ec;
  return fs::exists(target, ec);
}

}  // namespace morvela
