#pragma once
// The application context the window is built from: identity, the configured
// windows, the page's permissions, the embedded interface and the default
// window icon. Built once at start-up from the configuration embedded in the
// executable.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/assets.h"

namespace morvela {

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool center = false;
  bool resizable = true;
  bool visible = true;
  bool focus = true;
  bool decorations = true;
  bool drag_drop = true;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  // Framework facilities the page may call, as "plugin|command" ("dialog|open").
  std::set<std::string> allowed;
  // File-system scope entries as configured ("$HOME", "$HOME/*").
  std::vector<std::string> fs_scope;
  const Asset* assets = nullptr;
  size_t asset_count = 0;
  // The default window icon: kIconSize × kIconSize, RGBA, rows top to bottom.
  std::vector<uint8_t> icon_rgba;
};

inline constexpr int kIconSize = 32;

// Reads the configuration and checks it against the asset table: every
// window's page must be an embedded asset.
Result<AppContext> build_app_context(std::string_view config_json, const Asset* assets, size_t asset_count);

// The logo drawn as a size × size RGBA image.
std::vector<uint8_t> render_logo_rgba(int size);

}  // namespace morvela
