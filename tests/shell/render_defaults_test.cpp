// WebKit's drawing defaults: applied only without a GPU render node, and
// never over what the user set.
#include "platform/render_defaults.h"

#include <cstdlib>
#include <fstream>

#include "support/support.h"

namespace morvela {
namespace {

namespace fs = std::filesystem;

class RenderDefaults : public test::IsolatedEnv {
 protected:
  void SetUp() override {
    IsolatedEnv::SetUp();
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, v] : saved)
      if (v) setenv(name.c_str(), v->c_str(), 1);
      else unsetenv(name.c_str());
    IsolatedEnv::TearDown();
  }
  static constexpr const char* kNames[] = {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "WEBKIT_GST_DISABLE_GL_SINK"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(RenderDefaults, OnlyWithoutARenderNodeAndNeverOverTheUsersChoice) {
  fs::path dri = root() / "dri";
  // No folder at all, and a folder with only a display card: no GPU to render on.
  EXPECT_EQ(render_defaults(dri).size(), 2u);
  fs::create_directories(dri);
  std::ofstream(dri / "card0").put('\n');
  EXPECT_EQ(render_defaults(dri).size(), 2u);

  setenv("WEBKIT_GST_DISABLE_GL_SINK", "0", 1);
  apply_render_defaults(dri);
  EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "1");
  EXPECT_STREQ(std::getenv("WEBKIT_GST_DISABLE_GL_SINK"), "0");

  // A render node keeps WebKit's own GPU path.
  unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  std::ofstream(dri / "renderD128").put('\n');
  EXPECT_TRUE(render_defaults(dri).empty());
  apply_render_defaults(dri);
  EXPECT_EQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), nullptr);
}

}  // namespace
}  // namespace morvela
