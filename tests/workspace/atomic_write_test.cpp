// The two ways a whole file is written under a temporary name and renamed
// into place. They share the steps and differ where their callers need it:
// the project documents (`write_atomic`) keep "project.tmp" behind when the
// rename fails and name the step in the message; the settings, statistics
// and queue files (`save_file`) use "<name>.tmp", remove it on failure and
// give the system's text alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/save_file.h"
#include "support/support.h"
#include "workspace/projects.h"
#include "ws.h"

using namespace morvela;
using namespace morvela::test;

TEST(AtomicWrite, TheTwoWritersKeepTheirOwnRules) {
  struct Case {
    const char* writer;
    std::function<Status(const fs::path&, const std::string&)> write;
    const char* tmp_name;
    bool tmp_stays;
    bool names_the_step;
  };
  const Case cases[] = {
      {"write_atomic", [](const fs::path& t, const std::string& b) { return projects::write_atomic(t, b); }, "doc.tmp",
       true, true},
      {"save_file", [](const fs::path& t, const std::string& b) { return files::save_file(t, b); }, "doc.json.tmp",
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writer);
    TempDir dir;
    const fs::path target = dir.path() / "sub" / "doc.json";
    // A healthy write: the parent folder is made, the bytes land and no
    // temporary file is left.
    ASSERT_TRUE(c.write(target, "one").ok());
    EXPECT_EQ(slurp(target), "one");
    EXPECT_FALSE(fs::exists(dir.path() / "sub" / c.tmp_name));
    ASSERT_TRUE(c.write(target, "two").ok());
    EXPECT_EQ(slurp(target), "two");

    // A folder in the target's place: the rename fails.
    const fs::path blocked = dir.path() / "blocked" / "doc.json";
    fs::create_directories(blocked / "inner");
    auto r = c.write(blocked, "three");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(fs::exists(dir.path() / "blocked" / c.tmp_name), c.tmp_stays);
    EXPECT_EQ(r.error().rfind("Could not save " + blocked.string() + ": ", 0) == 0, c.names_the_step) << r.error();

    // A file in the parent folder's place: the folder cannot be made.
    spill(dir.path() / "plain", "x");
    r = c.write(dir.path() / "plain" / "doc.json", "four");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("Could not create " + (dir.path() / "plain").string() + ": ", 0) == 0, c.names_the_step)
        << r.error();
  }
}
