#pragma once
// Caption fonts: the fonts installed with the application and the ones the
// user imported into "<data folder>/fonts", named from their naming table.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace morvela::fonts {

struct FontInfo {
  std::string name;
  std::string path;
  std::string family_name;
  bool custom = false;
};

Result<std::filesystem::path> get_user_fonts_dir();
// Typographic family for variable fonts, else the family (name IDs 16 / 1).
std::optional<std::string> extract_font_family_name(const std::filesystem::path& path);
// Family for a regular or variable cut, else the full name.
std::optional<std::string> custom_font_name(const std::filesystem::path& path);
// The display name with every character that is not a letter or digit as "_".
std::string safe_name(const std::string& name);

std::vector<FontInfo> get_fonts();
Result<FontInfo> import_font(const std::string& path);
Status remove_font(const std::string& family_name);

}  // namespace morvela::fonts
