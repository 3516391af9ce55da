/*
 * Turns the embedded JSON configuration into the application context, stopping at the first error.
 * Identity and window texts are required, while numbers and flags fall back to defaults when
 * absent or of another type. A window that is to be created must have its page in the asset table,
 * and that page must decode. Permissions are then gathered, and the icon is drawn last, once
 * nothing can fail any more.
 */
#include "platform/app_context.h"

#include <algorithm>
#include <cmath>

#include "common/json.h"

namespace morvela {

namespace {

Result<std::string> text_key(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return Err(std::string("configuration: `") + key + "` must be text");
  return it->get<std::string>();
}

// A fraction is cut toward zero, so 800.7 gives 800.
int int_key(const json& obj, const char* key, int fallback) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return fallback;
  return static_cast<int>(it->get<double>());
}

bool bool_key(const json& obj, const char* key, bool fallback) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

// Coverage of a rounded rectangle at a point, for the icon.
bool in_rounded_rect(double px, double py, double x, double y, double w, double h, double r) {
  if (px < x || py < y || px > x + w || py > y + h) return false;
  // The nearest point of the rectangle inset by r on every side; the point is inside when it lies
  // within r of it. The clamp needs r to be at most half of w and of h. For the bar at 88, 206 (32
  // wide, 100 high, r 16) the point 90, 208 goes to 104, 222: 14² + 14² = 392 is over 256, so the
  // corner is cut off.
  double cx = std::clamp(px, x + r, x + w - r);
  double cy = std::clamp(py, y + r, y + h - r);
  double dx = px - cx, dy = py - cy;
  return dx * dx + dy * dy <= r * r;
}

}  // namespace

std::vector<uint8_t> render_logo_rgba(int size) {
  struct Shape {
    double x, y, w, h, r;
    uint8_t cr, cg, cb;
    double alpha;
  };
  // The logo in its 512 × 512 design space: tile, sound bars, caption lines.
  const Shape shapes[] = {
      {0, 0, 512, 512, 116, 0x14, 0x14, 0x1A, 1.0},   {88, 206, 32, 100, 16, 0xF5, 0xF5, 0xF7, 1.0},
      {136, 156, 32, 200, 16, 0xF5, 0xF5, 0xF7, 1.0}, {184, 196, 32, 120, 16, 0xF5, 0xF5, 0xF7, 1.0},
      {248, 182, 176, 60, 20, 0x16, 0xC4, 0x7F, 1.0}, {248, 270, 124, 60, 20, 0xF5, 0xF5, 0xF7, 0.9},
  };
  constexpr int kSub = 4;  // supersampling per axis
  std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4, 0);
  // Design units per pixel: 16 at size 32, where the four samples of the first pixel fall at 2, 6,
  // 10 and 14.
  const double scale = 512.0 / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double acc_r = 0, acc_g = 0, acc_b = 0, acc_a = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          double px = (x + (sx + 0.5) / kSub) * scale, py = (y + (sy + 0.5) / kSub) * scale;
          double r = 0, g = 0, b = 0, a = 0;  // premultiplied
          // Shapes are laid over each other in list order, so the tile must stay first. The last
          // one, at alpha 0.9, lets a tenth of the tile through: red becomes (245 × 0.9 + 20 ×
          // 0.1) / 255, and alpha stays 1.
          for (const auto& s : shapes) {
            if (!in_rounded_rect(px, py, s.x, s.y, s.w, s.h, s.r)) continue;
            r = s.cr / 255.0 * s.alpha + r * (1 - s.alpha);
            g = s.cg / 255.0 * s.alpha + g * (1 - s.alpha);
            b = s.cb / 255.0 * s.alpha + b * (1 - s.alpha);
            a = s.alpha + a * (1 - s.alpha);
          }
          acc_r += r, acc_g += g, acc_b += b, acc_a += a;
        }
      }
      const double n = kSub * kSub;
      uint8_t* p = &out[(static_cast<size_t>(y) * size + x) * 4];
      // The colour sums are weighted by alpha, so dividing by the mean alpha gives back the plain
      // colour. A pixel half covered by the tile gets alpha 128 and still red 20, not a darkened
      // 10. With no coverage there is nothing to divide by, and the pixel stays all zero.
      double a = acc_a / n;
      p[3] = static_cast<uint8_t>(std::lround(a * 255));
      if (a > 0) {
        p[0] = static_cast<uint8_t>(std::lround(acc_r / n / a * 255));
        p[1] = static_cast<uint8_t>(std::lround(acc_g / n / a * 255));
        p[2] = static_cast<uint8_t>(std::lround(acc_b / n / a * 255));
      }
    }
  }
  return out;
}

Result<AppContext> build_app_context(std::string_view config_json, const Asset* assets, size_t asset_count) {
  // The last argument turns exceptions off: bad JSON gives a discarded value, which is tested
  // next.
  json cfg = json::parse(config_json.begin(), config_json.end(), nullptr, false);
  if (cfg.is_discarded() || !cfg.is_object()) return Err("configuration: not a JSON object");
  AppContext ctx;
  TRY(ctx.product_name, text_key(cfg, "productName"));
  TRY(ctx.version, text_key(cfg, "version"));
  TRY(ctx.identifier, text_key(cfg, "identifier"));

  auto windows = cfg.find("windows");
  if (windows == cfg.end() || !windows->is_array() || windows->empty())
    return Err("configuration: `windows` must list at least one window");
  for (const auto& w : *windows) {
    if (!w.is_object()) return Err("configuration: a window must be an object");
    // Skipped before its other keys are read, so such a window needs neither a label nor an
    // embedded page.
    if (!bool_key(w, "create", true)) continue;
    WindowConfig win;
    TRY(win.label, text_key(w, "label"));
    TRY(win.url, text_key(w, "url"));
    TRY(win.title, text_key(w, "title"));
    win.width = int_key(w, "width", win.width);
    win.height = int_key(w, "height", win.height);
    win.min_width = int_key(w, "minWidth", 0);
    win.min_height = int_key(w, "minHeight", 0);
    win.center = bool_key(w, "center", false);
    win.resizable = bool_key(w, "resizable", true);
    win.visible = bool_key(w, "visible", true);
    win.focus = bool_key(w, "focus", true);
    win.decorations = bool_key(w, "decorations", true);
    win.drag_drop = bool_key(w, "dragDropEnabled", true);
    // Asset keys start with a slash, so the url "index.html" is looked up as "/index.html".
    std::string key = "/" + win.url;
    const Asset* page = assets ? find_asset(assets, asset_count, key) : nullptr;
    if (!page)
      return Err("configuration: the page `" + win.url + "` of window `" + win.label + "` is not an embedded asset");
    // The decoded text is dropped; this only makes a damaged page fail here, with its name in the
    // message, rather than when it is served.
    if (!inflate_asset(*page).ok()) return Err("configuration: the page `" + win.url + "` cannot be decoded");
    ctx.windows.push_back(std::move(win));
  }

  // Capabilities are optional: a missing or wrongly typed part grants nothing and raises no error.
  auto caps = cfg.find("capabilities");
  if (caps != cfg.end() && caps->is_object()) {
    for (const auto& [label, cap] : caps->items()) {
      if (!cap.is_object()) continue;
      for (const auto& [plugin, list] : cap.items()) {
        if (!list.is_array()) continue;
        for (const auto& entry : list) {
          if (!entry.is_string()) continue;
          if (plugin == "fsScope") ctx.fs_scope.push_back(entry.get<std::string>());
          else ctx.allowed.insert(plugin + "|" + entry.get<std::string>());
        }
      }
    }
  }

  // Only the pointer is kept, so the table must outlive the context.
  ctx.assets = assets;
  ctx.asset_count = asset_count;
  ctx.icon_rgba = render_logo_rgba(kIconSize);
  return ctx;
}

}  // namespace morvela
