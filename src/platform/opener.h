#pragma once
// The desktop's opener: open a file or folder with its default application,
// or show a file selected in the file manager. Started without a shell and
// not waited for. The error is the system's text when nothing can be started.
#include <string>

#include "common/result.h"

namespace morvela::opener {

Status open_path(const std::string& path);
// org.freedesktop.FileManager1.ShowItems over D-Bus, else the parent folder
// opened with xdg-open.
Status reveal_path(const std::string& path);
// A folder opened in the file manager: org.freedesktop.FileManager1.ShowFolders
// over D-Bus, else the folder itself opened with xdg-open.
Status show_folder(const std::string& path);

}  // namespace morvela::opener
