// Time of list_projects and get_fonts, which run on the main thread:
// 1, 100 and 1,000 projects; 10 and 100 font files in the user fonts folder.
//
//   build/bench_workspace_listing [FONT_FILE]
//
// FONT_FILE defaults to DejaVu Sans. Prints the median of several runs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "workspace/fonts.h"
#include "workspace/projects.h"

using namespace morvela;
namespace fs = std::filesystem;

template <class F>
static double median_ms(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

int main(int argc, char** argv) {
  std::string font = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  fs::path root = fs::temp_directory_path() / ("morvela-bench-" + std::to_string(getpid()));
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  fs::path cwd = fs::current_path();
  fs::create_directories(root);
  fs::current_path(root);  // no "fonts" in the working folder
  auto app = make_app();

  // A project as the interface writes it: a small meta, a document with a
  // few hundred words, a thumbnail.
  json meta = {{"name", "Interview take"},
               {"videoPath", "/home/user/Videos/take.mp4"},
               {"durationSecs", 312.5},
               {"createdAt", "2026-12-01T10:00:00.000Z"},
               {"templateId", "bold-pop"}};
  json data = {{"words", json::array()}, {"style", {{"font", "Inter"}, {"size", 64}}}};
  for (int i = 0; i < 600; ++i)
    data["words"].push_back({{"text", "word"}, {"start", i * 0.4}, {"end", i * 0.4 + 0.3}, {"confidence", 0.93}});
  std::string thumb(24000, 'j');

  int made = 0;
  for (int n : {1, 100, 1000}) {
    for (; made < n; ++made) {
      char ts[64];
      std::snprintf(ts, sizeof ts, "2026-12-%02dT%02d:%02d:00.000Z", 1 + made % 28, made % 24, made % 60);
      meta["updatedAt"] = ts;
      std::string id = "p" + std::to_string(made);
      (void)projects::write_project(*app, id, meta, data);
      std::ofstream(projects::projects_root() / id / "thumb.jpg") << thumb;
    }
    double ms = median_ms(n >= 1000 ? 5 : 15, [&] { (void)projects::list_projects(*app); });
    std::printf("list_projects  %5d projects  %8.2f ms  (%.1f us/project)\n", n, ms, ms * 1000 / n);
  }

  auto user = fonts::get_user_fonts_dir();
  if (!user.ok() || !fs::exists(font)) {
    std::printf("get_fonts: no font file %s\n", font.c_str());
  } else {
    int copied = 0;
    for (int n : {10, 100}) {
      for (; copied < n; ++copied)
        fs::copy_file(font, user.value() / ("Font" + std::to_string(copied) + ".ttf"),
                      fs::copy_options::overwrite_existing);
      double ms = median_ms(9, [] { (void)fonts::get_fonts(); });
      std::printf("get_fonts      %5d files     %8.2f ms  (%.2f ms/file, %ju KB each)\n", n, ms, ms / n,
                  static_cast<uintmax_t>(fs::file_size(font) / 1024));
    }
  }
  fs::current_path(cwd);
  fs::remove_all(root);
  return 0;
}
