/*
 * Tests the project commands by writing, reading, listing, copying and deleting under "projects"
 * in the data folder, then comparing replies with the bytes on disk. Each project is a folder
 * named by its id, holding project.json, meta.json and perhaps thumb.jpg. Some tests plant damaged
 * files or put folders in the way to reach the error paths. Two run the program as a separate
 * process: one to pass raw JSON text, the other to kill it during a save.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.h"
#include "workspace/projects.h"
#include "ws.h"

using namespace morvela;
using namespace morvela::test;

namespace {

class Projects : public IsolatedEnv {
 protected:
  fs::path root_dir() const { return data_dir() / "projects"; }
  void write(const std::string& id, const json& meta, const json& data = json::object()) {
    auto a = cmd("write_project", {{"id", id}, {"meta", meta}, {"data", data}});
    // In a helper, a failed ASSERT leaves only the helper; the calling test is marked as failed
    // but carries on.
    ASSERT_TRUE(a.ok) << a.error;
  }
  // Keeps the order of the reply, so that callers can check the sorting.
  std::vector<std::string> listed_ids() {
    auto a = cmd("list_projects");
    EXPECT_TRUE(a.ok) << a.error;
    std::vector<std::string> ids;
    for (auto& r : a.value) ids.push_back(r["id"].get<std::string>());
    return ids;
  }
};

TEST_F(Projects, IdsAreCheckedBeforeAnyPathIsBuilt) {
  // 64 characters is the longest id accepted; the list below starts with 65.
  const std::string max(64, 'a');
  EXPECT_TRUE(cmd("write_project", {{"id", max + ""}, {"meta", json::object()}, {"data", 1}}).ok);
  EXPECT_TRUE(fs::exists(root_dir() / max / "project.json"));
  EXPECT_TRUE(cmd("write_project", {{"id", "A-z_09"}, {"meta", 1}, {"data", 1}}).ok);

  for (std::string bad :
       {std::string(65, 'a'), std::string(""), std::string("../x"), std::string("."), std::string(".."),
        std::string("a/b"), std::string("a b"), std::string("caf\xc3\xa9"), std::string("/etc"), std::string("a.b")}) {
    SCOPED_TRACE(bad);
    const std::string msg = "Invalid project id: " + bad;
    EXPECT_EQ(cmd("write_project", {{"id", bad}, {"meta", 1}, {"data", 1}}).error, msg);
    EXPECT_EQ(cmd("read_project", {{"id", bad}}).error, msg);
    EXPECT_EQ(cmd("delete_project", {{"id", bad}}).error, msg);
    // The video does not exist either, so getting the id error shows that the id is checked before
    // the video.
    EXPECT_EQ(cmd("capture_project_thumbnail", {{"id", bad}, {"videoPath", "/nope"}, {"timeSeconds", 0}}).error, msg);
  }
  // Nothing was written outside the projects folder.
  EXPECT_FALSE(fs::exists(data_dir() / "x"));
  // An accepted ".." would have put its document here, just as "../x" would have made the folder
  // checked above.
  EXPECT_FALSE(fs::exists(data_dir() / "project.json"));
}

TEST_F(Projects, WriteStoresSortedCompactDataAndPrettyMeta) {
  write("p1", json::parse(R"({"name":"Demo","id":"p1"})"), json::parse(R"({"z":[1,2.5,{"b":1,"a":null}],"a":1.0})"));
  // Keys are sorted at every depth, array order is kept, and 1.0 stays a decimal number instead of
  // becoming 1.
  EXPECT_EQ(slurp(root_dir() / "p1" / "project.json"), R"({"a":1.0,"z":[1,2.5,{"a":null,"b":1}]})");
  EXPECT_EQ(slurp(root_dir() / "p1" / "meta.json"), "{\n  \"id\": \"p1\",\n  \"name\": \"Demo\"\n}");
  write("p2", json::parse(R"({"tags":[],"extra":{}})"));
  // Empty arrays and objects stay on one line even in the indented form.
  EXPECT_EQ(slurp(root_dir() / "p2" / "meta.json"), "{\n  \"extra\": {},\n  \"tags\": []\n}");
  // No temporary file stays behind.
  for (auto& e : fs::directory_iterator(root_dir() / "p1")) EXPECT_NE(e.path().extension(), ".tmp");

  auto r = cmd("read_project", {{"id", "p1"}});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(dump(r.value), R"({"a":1.0,"z":[1,2.5,{"a":null,"b":1}]})");

  // Rewriting replaces both documents.
  write("p1", json::parse(R"({"v":2})"), json::parse(R"([3])"));
  // An array is a valid document too, and nothing of the longer old text remains behind the new
  // one.
  EXPECT_EQ(dump(cmd("read_project", {{"id", "p1"}}).value), "[3]");
}

// Project documents sent as text keep the last value of a repeated key, also
// in word-like records, which only the language commands read as words.
TEST_F(Projects, RepeatedKeysInDocumentsKeepTheirLastValue) {
  std::string out, err;
  // Sent as raw text to a separate process, because a json object built here could not hold the
  // same key twice.
  ASSERT_EQ(run({invoke_path(), "write_project",
                 R"({"id":"p","meta":{"v":1,"name":"a","v":2},"data":{"words":[{"text":"a","start":1,"start":2}],)"
                 R"("k":1,"k":{"x":1,"x":3}},"id":"p"})"},
                &out, &err),
            0)
      << out << err;
  // "start" goes from 1 to 2, and "k" from 1 to an object whose own "x" goes from 1 to 3.
  EXPECT_EQ(slurp(root_dir() / "p" / "project.json"), R"({"k":{"x":3},"words":[{"start":2,"text":"a"}]})");
  EXPECT_EQ(slurp(root_dir() / "p" / "meta.json"), "{\n  \"name\": \"a\",\n  \"v\": 2\n}");
}

TEST_F(Projects, ReadMissingOrDamaged) {
  // A folder with a meta document but no project.json gives the same error as no folder at all.
  spill(root_dir() / "only_meta" / "meta.json", "{}");
  EXPECT_EQ(cmd("read_project", {{"id", "only_meta"}}).error, "This project's file is missing");
  EXPECT_EQ(cmd("read_project", {{"id", "nothing"}}).error, "This project's file is missing");
  // The lone byte E9 is not valid UTF-8. Such a file is reported as missing, not as damaged.
  spill(root_dir() / "latin1" / "project.json", "\"caf\xe9\"");
  EXPECT_EQ(cmd("read_project", {{"id", "latin1"}}).error, "This project's file is missing");
  spill(root_dir() / "cut" / "project.json", R"({"a":[1,2)");
  auto a = cmd("read_project", {{"id", "cut"}});
  // Searching backwards from position 0 can match only at the start, so a result of 0 means
  // "begins with". The text after the prefix is left open.
  EXPECT_EQ(a.error.rfind("This project's file is damaged: ", 0), 0u) << a.error;
  EXPECT_GT(a.error.size(), std::string("This project's file is damaged: ").size());
  // A complete value followed by more text counts as damaged too.
  spill(root_dir() / "trail" / "project.json", "{} x");
  EXPECT_EQ(cmd("read_project", {{"id", "trail"}}).error.rfind("This project's file is damaged: ", 0), 0u);
}

TEST_F(Projects, ListSortsNewestFirstAndSkipsWhatItCannotRead) {
  EXPECT_EQ(dump(cmd("list_projects").value), "[]");
  EXPECT_FALSE(fs::exists(root_dir()));  // listing does not create the folder
  auto stats = cmd("get_projects_stats").value;
  // The folder is named in the reply even though it does not exist yet.
  EXPECT_EQ(stats["directory"], root_dir().string());
  EXPECT_EQ(stats["project_count"], 0);
  EXPECT_EQ(stats["size_bytes"], 0);

  write("old", {{"updatedAt", "2024-01-01T10:00:00Z"}});
  write("new", {{"updatedAt", "2024-06-01T10:00:00Z"}});
  write("none", {{"name", "x"}});
  // A number is no usable date, so this project sorts with those that have none.
  write("num", {{"updatedAt", 5}});
  write("tie1", {{"updatedAt", "2024-03-01T00:00:00Z"}});
  write("tie2", {{"updatedAt", "2024-03-01T00:00:00Z"}});
  write("arr", json::array({1, 2}));  // any JSON value is a meta document
  spill(root_dir() / "nometa" / "project.json", "{}");
  spill(root_dir() / "broken" / "meta.json", "{");
  // The meta document is fine, but the blank makes the folder name an invalid id, so it is not
  // listed.
  spill(root_dir() / "with blank" / "meta.json", "{}");
  spill(root_dir() / "stray.txt", "12345");

  auto ids = listed_ids();
  // The seven written above; the three planted folders are left out.
  ASSERT_EQ(ids.size(), 7u);
  EXPECT_EQ(ids[0], "new");
  // The order of equal dates is not fixed, so just the common start of the two ids is checked.
  EXPECT_EQ(ids[1].substr(0, 3), "tie");
  EXPECT_EQ(ids[2].substr(0, 3), "tie");
  EXPECT_EQ(ids[3], "old");
  // The three without a usable date come last, in no fixed order.
  for (size_t i = 4; i < 7; ++i) EXPECT_TRUE(ids[i] == "none" || ids[i] == "num" || ids[i] == "arr") << ids[i];

  stats = cmd("get_projects_stats").value;
  EXPECT_EQ(stats["project_count"], 10);  // every folder, listed or not; the stray file is not one
  EXPECT_EQ(stats["size_bytes"].get<uint64_t>(), projects::dir_size(root_dir()));
  uint64_t folders = 0;
  for (auto& e : fs::directory_iterator(root_dir()))
    if (e.is_directory()) folders += projects::dir_size(e.path());
  // The 5 is the length of stray.txt: a loose file adds to the size though not to the project
  // count.
  EXPECT_EQ(stats["size_bytes"].get<uint64_t>(), folders + 5);
}

TEST_F(Projects, RecordFields) {
  fs::path video = root() / "clip.mp4";
  spill(video, "x");
  // The values of updatedAt fix the order of the list: "3", "2", "1", then the project without
  // one. So list[0] to list[3] are a to d.
  write("a", {{"videoPath", video.string()}, {"updatedAt", "3"}});
  write("b", {{"videoPath", root().string()}, {"updatedAt", "2"}});  // a folder counts
  write("c", {{"videoPath", ""}, {"updatedAt", "1"}});
  write("d", {{"videoPath", (root() / "gone.mp4").string()}});
  spill(root_dir() / "a" / "thumb.jpg", "jpg");
  auto list = cmd("list_projects").value;
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(dump(list[0]).substr(0, 8), R"({"id":"a)");
  std::vector<std::string> keys;
  for (auto& [k, v] : list[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "meta", "thumbnail_path", "video_exists", "size_bytes"}));
  EXPECT_EQ(list[0]["thumbnail_path"], (root_dir() / "a" / "thumb.jpg").string());
  // With no thumbnail the key is still present, holding null.
  EXPECT_TRUE(list[1]["thumbnail_path"].is_null());
  EXPECT_EQ(list[0]["video_exists"], true);
  EXPECT_EQ(list[1]["video_exists"], true);
  EXPECT_EQ(list[2]["video_exists"], false);
  EXPECT_EQ(list[3]["video_exists"], false);
  EXPECT_EQ(list[0]["size_bytes"].get<uint64_t>(), projects::dir_size(root_dir() / "a"));
}

TEST_F(Projects, DirSizeCountsLinksByTheirOwnLength) {
  fs::path dir = root() / "d";
  spill(dir / "a", std::string(100, 'x'));
  spill(dir / "sub" / "b", std::string(20, 'y'));
  spill(root() / "big", std::string(5000, 'z'));
  fs::create_symlink(root() / "big", dir / "link");
  // The link adds the length of the path it points to, not the 5000 bytes behind it, and the
  // folder "sub" adds nothing for itself. With a target path of 30 characters the sum would be
  // 150.
  EXPECT_EQ(projects::dir_size(dir), 100u + 20u + (root() / "big").string().size());
  // A missing folder has size 0 and is no error.
  EXPECT_EQ(projects::dir_size(root() / "missing"), 0u);
}

TEST_F(Projects, DeleteAndCopyThumbnail) {
  // Deleting a project that does not exist succeeds.
  EXPECT_TRUE(cmd("delete_project", {{"id", "ghost"}}).ok);
  write("src", {{"n", 1}});
  // No thumbnail: nothing happens, and the target id is not even examined.
  EXPECT_TRUE(cmd("copy_project_thumbnail", {{"fromId", "src"}, {"toId", "../bad"}}).ok);
  // The source id is checked even when there is no thumbnail to copy.
  EXPECT_EQ(cmd("copy_project_thumbnail", {{"fromId", "../bad"}, {"toId", "src"}}).error, "Invalid project id: ../bad");
  spill(root_dir() / "src" / "thumb.jpg", "JPEGDATA");
  EXPECT_EQ(cmd("copy_project_thumbnail", {{"fromId", "src"}, {"toId", "../bad"}}).error, "Invalid project id: ../bad");
  // The target has no folder yet; the copy makes it.
  ASSERT_TRUE(cmd("copy_project_thumbnail", {{"fromId", "src"}, {"toId", "dst"}}).ok);
  EXPECT_EQ(slurp(root_dir() / "dst" / "thumb.jpg"), "JPEGDATA");
  spill(root_dir() / "src" / "thumb.jpg", "NEWER");
  ASSERT_TRUE(cmd("copy_project_thumbnail", {{"fromId", "src"}, {"toId", "dst"}}).ok);
  EXPECT_EQ(slurp(root_dir() / "dst" / "thumb.jpg"), "NEWER");

  ASSERT_TRUE(cmd("delete_project", {{"id", "src"}}).ok);
  EXPECT_FALSE(fs::exists(root_dir() / "src"));
  EXPECT_TRUE(fs::exists(root_dir() / "dst"));
}

TEST_F(Projects, ArgumentsAreRequired) {
  EXPECT_FALSE(cmd("write_project", {{"id", "a"}, {"meta", 1}}).ok);
  EXPECT_FALSE(cmd("read_project", {{"id", 5}}).ok);
  // The refused write above, which lacked its data, left no folder behind.
  EXPECT_FALSE(fs::exists(root_dir() / "a"));
}

TEST_F(Projects, SaveFailuresName) {
  write("p", {{"v", 1}});
  // A folder where the temporary file would go: the write step fails and the
  // old document stays.
  fs::create_directories(root_dir() / "p" / "project.tmp");
  auto a = cmd("write_project", {{"id", "p"}, {"meta", 2}, {"data", 2}});
  // A failed write names the temporary file; a failed rename, further down, names the target.
  EXPECT_EQ(a.error.rfind("Could not write " + (root_dir() / "p" / "project.tmp").string() + ": ", 0), 0u) << a.error;
  // The project document is saved ahead of the meta document, so a failure there leaves the old
  // pair together.
  EXPECT_EQ(slurp(root_dir() / "p" / "meta.json"), "{\n  \"v\": 1\n}");  // meta untouched
  fs::remove(root_dir() / "p" / "project.tmp");
  // A folder at the target: the rename fails.
  fs::create_directories(root_dir() / "q" / "project.json" / "inner");
  a = cmd("write_project", {{"id", "q"}, {"meta", 2}, {"data", 2}});
  EXPECT_EQ(a.error.rfind("Could not save " + (root_dir() / "q" / "project.json").string() + ": ", 0), 0u) << a.error;
  // A file where the projects folder should be.
  fs::remove_all(root_dir());
  spill(root_dir(), "file");
  a = cmd("write_project", {{"id", "p"}, {"meta", 2}, {"data", 2}});
  EXPECT_EQ(a.error.rfind("Could not create the project folder: ", 0), 0u) << a.error;
  // A file in the folder's place is an error, whereas a missing folder gives an empty list.
  EXPECT_EQ(cmd("list_projects").error.rfind("Could not read projects folder: ", 0), 0u);
}

// A writer killed in the middle of a large save must leave the previous
// project whole and readable.
TEST_F(Projects, KilledWriteKeepsThePreviousProject) {
  write("big", {{"v", 1}}, {{"version", "old"}});
  // 8 MiB, used four times, makes a document of over 32 MiB, so that the write lasts long enough
  // to be caught.
  std::string filler(8 << 20, 'x');
  json doc = {{"version", "new"}, {"blob", json::array()}};
  for (int i = 0; i < 4; ++i) doc["blob"].push_back(filler);
  fs::path script = root() / "script.jsonl";
  spill(script,
        dump(json{{"cmd", "write_project"}, {"args", {{"id", "big"}, {"meta", {{"v", 2}}}, {"data", doc}}}}) + "\n");
  // The script file now holds the text, so the large copies in memory can go.
  doc = nullptr;
  filler.clear();

  int killed_during_write = 0;
  for (int round = 0; round < 2; ++round) {
    fs::path tmp = root_dir() / "big" / "project.tmp";
    // A killed writer leaves this file behind. Without the removal, the next round would take the
    // old bytes for new ones and kill too early.
    fs::remove(tmp);
    auto child = spawn_process(invoke_path(), {"--script", script.string()});
    ASSERT_TRUE(child.ok()) << child.error();
    // Kill once the temporary file has some of the new bytes in it.
    bool seen = false;
    for (;;) {
      std::error_code ec;
      // The file can be renamed away between the two calls. file_size then returns the largest
      // value, which is above 0, so the error code has to be looked at as well.
      if (fs::exists(tmp, ec) && fs::file_size(tmp, ec) > 0 && !ec) {
        seen = true;
        break;
      }
      int st;
      // The child may finish before any bytes are seen. This call then reaps it, so it must not be
      // killed or waited for again.
      if (waitpid(child->pid(), &st, WNOHANG) == child->pid()) {
        child = Err("ended");
        break;
      }
      usleep(200);
    }
    if (seen) {
      child->kill();
      // Wait until the writer is really gone before reading what it left.
      child->wait();
      ++killed_during_write;
    }
    auto r = cmd("read_project", {{"id", "big"}});
    ASSERT_TRUE(r.ok) << r.error;
    // Either the old document or, had the write finished, the whole new one.
    std::string v = r.value["version"].get<std::string>();
    EXPECT_TRUE(v == "old" || (v == "new" && r.value["blob"].size() == 4u));
    if (seen) {
      EXPECT_EQ(v, "old");
      // The meta document must still belong to the old project data.
      EXPECT_EQ(slurp(root_dir() / "big" / "meta.json"), "{\n  \"v\": 1\n}");
    }
  }
  // If each child had finished before it was caught, the checks above would have shown nothing
  // about a killed write.
  EXPECT_GT(killed_during_write, 0);
}

}  // namespace
