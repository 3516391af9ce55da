// The harness's list of commands names, for each one, the line that registers it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "ipc/command.h"
#include "support/support.h"

using namespace morvela;

// The first test has the harness print its commands, splits each row at its tabs and opens the
// source file at the stated place to look for the registration. The second feeds sample paths to
// the function that shortens them, then looks up a command registered in this binary. The first
// joins each place to MORVELA_SOURCE_DIR, so it relies on the project-relative form.
TEST(CommandList, EachPlaceIsTheLineThatRegistersTheCommand) {
  std::string out, err;
  ASSERT_EQ(test::run({test::invoke_path(), "--list"}, &out, &err), 0) << err;
  std::istringstream lines(out);
  std::string line;
  std::set<std::string> names;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    std::istringstream cols(line);
    std::string name, mode, place;
    ASSERT_TRUE(std::getline(cols, name, '\t') && std::getline(cols, mode, '\t') && std::getline(cols, place));
    EXPECT_TRUE(mode == "sync" || mode == "async");
    size_t colon = place.rfind(':');
    ASSERT_NE(colon, std::string::npos);
    std::ifstream src(std::string(MORVELA_SOURCE_DIR) + "/" + place.substr(0, colon));
    ASSERT_TRUE(src) << "no such file";
    int want = std::stoi(place.substr(colon + 1));
    std::string text;
    // A place ending in :3 reads three lines and leaves the third in text; a number of 0 reads
    // none, so the search below fails.
    for (int n = 1; n <= want && std::getline(src, text); ++n) {
    }
    // The comma ends the name, so a longer name with the same start does not match.
    EXPECT_NE(text.find("MORVELA_COMMAND(" + name + ","), std::string::npos) << text;
    names.insert(name);
  }
  EXPECT_FALSE(names.empty());
}

TEST(CommandList, SourcePlacesAreProjectRelative) {
  struct Case {
    const char* file;
    const char* place;
  } cases[] = {
      {"/work/x/src/media/probe.cpp", "src/media/probe.cpp"},
      {"../src/media/probe.cpp", "src/media/probe.cpp"},
      {"src/app/command.cpp", "src/app/command.cpp"},
      {"/home/src/project/tests/core/a_test.cpp", "tests/core/a_test.cpp"},
      {"/work/mysrc/a.cpp", "/work/mysrc/a.cpp"},
  };
  for (const auto& c : cases) EXPECT_EQ(source_place(c.file), c.place) << c.file;
  // A registration made in this binary keeps its own place.
  auto it = command_table().find("t_echo_args");
  ASSERT_NE(it, command_table().end());
  EXPECT_EQ(it->second.file, "tests/core/dispatcher_test.cpp");
  EXPECT_GT(it->second.line, 0u);
}
