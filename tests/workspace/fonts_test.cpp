/*
 * Exercises font listing, import and removal through the app's commands, and checks both the
 * replies and the files left on disk. A Python script makes the sample fonts once per process, and
 * each test copies or imports the ones it needs. The fixture moves the working folder to the test
 * root, so that "fonts" under it acts as a bundled folder, while imports land in "fonts" under the
 * data folder. The last test reads an installed system font directly, without the commands.
 */
#include <unistd.h>
#include <regex>
#include <set>

#include "workspace/fonts.h"
#include "ws.h"

using namespace morvela;
using namespace morvela::test;

namespace {

// Fonts made with fontTools once per test process, outside any one test's
// temporary folder; removed at exit.
struct GeneratedFonts {
  // Empty until generated() has run, so a process that makes no fonts removes nothing.
  fs::path dir;
  ~GeneratedFonts() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

const fs::path& generated() {
  // Declared before the path below, because that path's initialiser writes into it.
  static GeneratedFonts holder;
  static fs::path dir = [] {
    const char* base = std::getenv("MORVELA_TEST_TMP");
    // The process id keeps test processes running side by side in separate folders.
    fs::path d = fs::path(base ? base : "/tmp") / ("morvela-fonts-" + std::to_string(getpid()));
    // Recorded before the script runs, so that a half-made folder is removed at exit even when the
    // script fails.
    holder.dir = d;
    std::string err;
    int st = run({"/usr/bin/python3", std::string(MORVELA_SOURCE_DIR) + "/tests/workspace/make_fonts.py", d.string()},
                 nullptr, &err);
    EXPECT_EQ(st, 0) << err;
    return d;
  }();
  return dir;
}

class Fonts : public IsolatedEnv {
 protected:
  void SetUp() override {
    IsolatedEnv::SetUp();
    generated();
    // Must be read before the change of folder below, since TearDown goes back to it.
    old_cwd_ = fs::current_path();
    // The working folder's "fonts" is one of the folders of bundled fonts.
    fs::current_path(root());
  }
  void TearDown() override {
    // Go back first, so that the base class does not tear down while the process still stands in
    // the test root.
    fs::current_path(old_cwd_);
    IsolatedEnv::TearDown();
  }
  fs::path bundled() const { return root() / "fonts"; }
  fs::path user() const { return data_dir() / "fonts"; }
  void bundle(const std::string& name) {
    fs::create_directories(bundled());
    // Throws if the name is already there, so a font can be bundled once per test.
    fs::copy_file(generated() / name, bundled() / name);
  }
  // Our own entries of get_fonts (the build may ship fonts of its own).
  std::vector<ojson> ours(const std::set<std::string>& names) {
    std::vector<ojson> out;
    auto a = cmd("get_fonts");
    EXPECT_TRUE(a.ok);
    for (auto& f : a.value)
      if (names.count(f["name"].get<std::string>())) out.push_back(f);
    return out;
  }
  // Returns the reply as text, or "" when refused; callers test for success by comparing with "".
  // The error, if asked for, is set either way.
  std::string import(const std::string& file, std::string* error = nullptr) {
    auto a = cmd("import_font", {{"path", (generated() / file).string()}});
    if (error) *error = a.error;
    if (!a.ok) return "";
    return dump(a.value);
  }

 private:
  fs::path old_cwd_;
};

TEST_F(Fonts, BundledFoldersListOneEntryPerFamilySorted) {
  for (auto f : {"ZetaTest-Regular.ttf", "ZetaTest-Bold.ttf", "ZetaTest-Italic.ttf", "VariTest.ttf", "StaticTypo.ttf",
                 "lowerfam.ttf", "Upper.TTF"})
    bundle(f);
  // A .ttf that cannot be parsed is still listed, under its file name without the extension.
  spill(bundled() / "notafont.ttf", "plain text");
  spill(bundled() / "skipped.woff2", "x");
  spill(bundled() / "skipped.ttc", "x");
  fs::create_directories(bundled() / "sub");
  fs::copy_file(generated() / "Cafe.otf", bundled() / "sub" / "Cafe.otf");  // subfolders are not searched

  // The filter also holds names that must not turn up, such as "Vari Base" and "skipped"; without
  // them here, a wrong entry would be filtered out unseen. The three ZetaTest files share one
  // entry.
  auto list = ours({"Zeta Test", "Vari Typo", "Vari Base", "Static Fam", "Static Typo", "lower fam", "Upper Ext",
                    "notafont", "skipped", "Caf\xc3\xa9 Noir, \xe6\x9d\xb1\xe4\xba\xac & Co."});
  std::vector<std::string> names;
  for (auto& f : list) {
    names.push_back(f["name"].get<std::string>());
    EXPECT_EQ(f["family_name"], f["name"]);
    EXPECT_EQ(f["custom"], false);
  }
  // Variable: typographic family first; static: the family. Capitals sort first.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Static Fam", "Upper Ext", "Vari Typo", "Zeta Test", "lower fam", "notafont"}));
  std::vector<std::string> keys;
  for (auto& [k, v] : list[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "family_name", "custom"}));
  // Second after sorting; the path keeps the file's own upper-case extension.
  EXPECT_EQ(list[1]["path"], (bundled() / "Upper.TTF").string());
  EXPECT_TRUE(fs::is_directory(user()));  // listing makes the user folder
}

TEST_F(Fonts, ImportNamesAndStoresUserFonts) {
  struct Case {
    const char* file;
    const char* name;
    // The name with ASCII spaces and punctuation each turned into "_": ", " gives two and " & "
    // three, while accented and Chinese characters stay. It goes into a regex unescaped, so it
    // must hold no regex operators.
    const char* stored_prefix;
    const char* ext;
  };
  const Case cases[] = {
      {"ZetaTest-Bold.ttf", "Zeta Test Bold Full", "Zeta_Test_Bold_Full", "ttf"},  // full name
      {"ZetaTest-Regular.ttf", "Zeta Test", "Zeta_Test", "ttf"},                   // "REGULAR": the family
      {"ZetaTest-Italic.ttf", "Zeta Test Italic", "Zeta_Test_Italic", "ttf"},      // no full name
      {"VariTest.ttf", "Vari Typo", "Vari_Typo", "ttf"},                           // variable: family alone
      {"Cafe.otf", "Caf\xc3\xa9 Noir, \xe6\x9d\xb1\xe4\xba\xac & Co.",
       "Caf\xc3\xa9_Noir__\xe6\x9d\xb1\xe4\xba\xac___Co_", "otf"},
      {"Upper.TTF", "Upper Ext", "Upper_Ext", "ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto a = cmd("import_font", {{"path", (generated() / c.file).string()}});
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value["name"], c.name);
    EXPECT_EQ(a.value["family_name"], c.name);
    EXPECT_EQ(a.value["custom"], true);
    fs::path stored = a.value["path"].get<std::string>();
    EXPECT_EQ(stored.parent_path(), user());
    // Eight hex digits follow the name, and the extension is in lower case: Upper.TTF is stored as
    // Upper_Ext_, the digits, then .ttf.
    std::regex form(std::string("^") + c.stored_prefix + "_[0-9a-f]{8}\\." + c.ext + "$");
    EXPECT_TRUE(std::regex_match(stored.filename().string(), form)) << stored.filename();
    EXPECT_EQ(slurp(stored), slurp(generated() / c.file));
  }
  // Listed back under the same names, as the user's own.
  auto list = ours({"Zeta Test Bold Full", "Zeta Test", "Zeta Test Italic", "Vari Typo"});
  // Imported faces stay separate entries, unlike the bundled ZetaTest faces, which fold into one.
  ASSERT_EQ(list.size(), 4u);
  for (auto& f : list) EXPECT_EQ(f["custom"], true);
}

TEST_F(Fonts, ImportRefusals) {
  bundle("ZetaTest-Regular.ttf");
  std::string err;
  import("ZetaTest-Regular.ttf", &err);
  EXPECT_EQ(err, "Zeta Test is already in your fonts");  // a bundled family
  // This import has to succeed, or the next one would have nothing to clash with.
  ASSERT_NE(import("lowerfam.ttf"), "");
  import("LowerCaps.ttf", &err);
  EXPECT_EQ(err, "LOWER FAM is already in your fonts");  // ASCII case ignored

  spill(root() / "fake.ttf", "not a font at all");
  spill(root() / "font.woff2", "x");
  spill(root() / "noext", "x");
  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {root() / "fake.ttf", "fake.ttf could not be read as a font"},
      {root() / "missing.otf", "missing.otf could not be read as a font"},
      {root() / "font.woff2", "font.woff2 is not a .ttf or .otf font"},
      {root() / "noext", "noext is not a .ttf or .otf font"},
      {generated() / "x.ttc", "x.ttc is not a .ttf or .otf font"},
  };
  for (const auto& c : cases) EXPECT_EQ(cmd("import_font", {{"path", c.path.string()}}).error, c.error);
  EXPECT_FALSE(cmd("import_font", {{"path", 3}}).ok);
}

TEST_F(Fonts, RemoveOnlyTheUsersOwnFonts) {
  bundle("ZetaTest-Regular.ttf");
  ASSERT_NE(import("ZetaTest-Bold.ttf"), "");
  EXPECT_EQ(cmd("remove_font", {{"familyName", "Zeta Test"}}).error, "Zeta Test is not one of your added fonts");
  EXPECT_TRUE(fs::exists(bundled() / "ZetaTest-Regular.ttf"));
  // Removal compares case exactly, though the duplicate check on import does not.
  EXPECT_EQ(cmd("remove_font", {{"familyName", "zeta test bold full"}}).error,
            "zeta test bold full is not one of your added fonts");
  // A name is never a path.
  for (std::string name :
       {std::string("../../fonts/ZetaTest-Regular.ttf"), (bundled() / "ZetaTest-Regular.ttf").string()}) {
    EXPECT_EQ(cmd("remove_font", {{"familyName", name}}).error, name + " is not one of your added fonts");
  }
  EXPECT_TRUE(fs::exists(bundled() / "ZetaTest-Regular.ttf"));

  ASSERT_TRUE(cmd("remove_font", {{"familyName", "Zeta Test Bold Full"}}).ok);
  // The font file is gone but the folder itself stays.
  EXPECT_TRUE(fs::is_empty(user()));
  EXPECT_TRUE(ours({"Zeta Test Bold Full"}).empty());
}

TEST_F(Fonts, RealDebianFont) {
  fs::path bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  if (!fs::exists(bold)) GTEST_SKIP() << "no DejaVu fonts";
  // The family name leaves out the weight, which the import name below includes.
  EXPECT_EQ(fonts::extract_font_family_name(bold).value_or(""), "DejaVu Sans");
  EXPECT_EQ(fonts::custom_font_name(bold).value_or(""), "DejaVu Sans Bold");
  EXPECT_EQ(fonts::extract_font_family_name("/nonexistent.ttf"), std::nullopt);
}

}  // namespace
