#pragma once
// The desktop's opener: open a file or folder with its default application,
// or show a file selected in the file manager. Started without a shell and
// not waited for. The error is the system's text when nothing can be started.
#include <array>
#include <string>
#include <string_view>

#include "common/result.h"

namespace morvela::opener {

Status open_path(const std::string& path);
// org.freedesktop.FileManager1.ShowItems over D-Bus, else the parent folder
// opened with xdg-open.
Status reveal_path(const std::string& path);
// A folder opened in the file manager: org.freedesktop.FileManager1.ShowFolders
// over D-Bus, else the folder itself opened with xdg-open.
Status show_folder(const std::string& path);

// The providers' API-key pages, the only web addresses the interface may ask
// the desktop to open (the interface keeps the same list, in the same order).
inline constexpr std::array<std::string_view, 4> kKeyPages = {
    "https://console.groq.com/keys",
    "https://platform.openai.com/api-keys",
    "https://aistudio.google.com/apikey",
    "https://console.deepgram.com/",
};

// Opens one of kKeyPages in the desktop's browser; any other text is refused
// with "Not a key page address" and nothing is started.
Status open_key_page(const std::string& url);

}  // namespace morvela::opener
