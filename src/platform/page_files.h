#pragma once
// The page's own file access: writing a text file and testing whether a path
// exists, both within the file-system scope. Nothing else of the file system
// is offered to the page.
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/fs_scope.h"

namespace morvela {

// `path` is the path or file URL as the page sent it (already URI-decoded).
// The file is created or replaced with exactly `bytes`. With `create_new`
// nothing already at the path (a link included) is touched: the write fails,
// and it may also reach the folder entries the scope admits for creating.
Status write_page_text_file(const FsScope& scope, std::string_view path, const std::vector<uint8_t>& bytes,
                            bool create_new = false);

Result<bool> page_path_exists(const FsScope& scope, std::string_view path);

}  // namespace morvela
