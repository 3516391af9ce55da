#include "platform/render_defaults.h"

#include <cstdlib>
#include <system_error>

namespace morvela {

namespace {

bool has_render_node(const std::filesystem::path& dri) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  return false;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> render_defaults(const std::filesystem::path& dri) {
  if (has_render_node(dri)) return {};
  // Without a GPU, Skia's GL painting is several processor threads of
  // llvmpipe that paint slower than Skia's own processor rasteriser, and now
  // and then crash inside Mesa under load; a GL video sink hands every frame
  // over as a software GL texture, which each read of the picture (the
  // frosted caption card draws it every frame) waits for. Frames in system
  // memory are only uploaded once, by the compositor; the GL sink also often
  // loses a paused video's picture when it seeks while the page repaints (the
  // stage shows black though the element holds the frame).
  return {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}, {"WEBKIT_GST_DISABLE_GL_SINK", "1"}};
}

void apply_render_defaults(const std::filesystem::path& dri) {
  for (const auto& [name, value] : render_defaults(dri)) setenv(name.c_str(), value.c_str(), 0);
}

}  // namespace morvela
