// The page's file-system reach: paths and file URLs, the scope (resolved
// before the check) and the text write.
#include <brotli/encode.h>

#include <fstream>

#include "platform/app_context.h"
#include "platform/page_files.h"
#include "support/support.h"

namespace morvela {
namespace {

namespace fs = std::filesystem;

class PageFiles : public test::IsolatedEnv {
 protected:
  void SetUp() override {
    IsolatedEnv::SetUp();
    home = fs::path(std::getenv("HOME"));
    fs::create_directories(home);
    outside = root() / "outside";
    fs::create_directories(outside);
    scope.add_pattern("$HOME");
    scope.add_pattern("$HOME/*");
  }
  static std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
  // Reads the raw bytes to the end. A file that can't be opened also gives "", so an empty result
  // doesn't prove that the file exists.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path home, outside;
  FsScope scope;
};

TEST(PagePath, PlainPathsFileUrlsAndOtherSchemes) {
  // One of path and error is set in a row, the other null; path decides which branch of the loop
  // checks the row.
  struct Case {
    const char* in;
    const char* path;   // expected path, or null
    const char* error;  // expected message, or null
  };
  // The escapes are decoded as bytes: %20 becomes a space, and %C3%A9 becomes the two UTF-8 bytes
  // of é. The scheme matches in either case, and localhost is the one host name accepted. The
  // asset row shows that this host doesn't help another scheme.
  const Case cases[] = {
      {"/home/u/a.srt", "/home/u/a.srt", nullptr},
      {"file:///home/u/a%20b%C3%A9.srt", "/home/u/a bé.srt", nullptr},
      {"file://localhost/tmp/x.srt", "/tmp/x.srt", nullptr},
      {"FILE:///tmp/y.srt", "/tmp/y.srt", nullptr},
      {"https://example.com/a.srt", nullptr, "Must be a file URL."},
      {"asset://localhost/%2Ftmp%2Fa", nullptr, "Must be a file URL."},
      {"file://otherhost/tmp/a", nullptr, "Must be a file URL."},
      {"relative/a.srt", nullptr, "path must be absolute: relative/a.srt"},
  };
  for (const auto& c : cases) {
    auto r = page_path(c.in);
    if (c.path) {
      ASSERT_TRUE(r.ok()) << c.in << ": " << r.error();
      EXPECT_EQ(r->string(), c.path) << c.in;
    } else {
      ASSERT_FALSE(r.ok()) << c.in;
      EXPECT_EQ(r.error(), c.error) << c.in;
    }
  }
}

TEST_F(PageFiles, WritesInsideHomeByteExact) {
  std::string text = "1\n00:00:00,000 --> 00:00:01,000\nHé 🎬\n";
  // The zero byte is pushed on its own because a literal would end there. Text after it shows that
  // the write goes by length and not by terminator.
  text.push_back('\0');
  text += "tail";
  fs::create_directories(home / "sub dir");
  auto target = home / "sub dir" / "a.srt";
  ASSERT_TRUE(write_page_text_file(scope, target.string(), bytes(text)).ok());
  EXPECT_EQ(read(target), text);
  // Replacing a longer file leaves nothing of the old content.
  ASSERT_TRUE(write_page_text_file(scope, "file://" + target.string(), bytes("x")).ok());
  EXPECT_EQ(read(target), "x");
  // A result holding false means "in scope but absent"; a path out of scope gives an error
  // instead, as the next test checks.
  EXPECT_TRUE(*page_path_exists(scope, target.string()));
  EXPECT_FALSE(*page_path_exists(scope, (home / "nothing.txt").string()));
}

TEST_F(PageFiles, DotDotAndLinksCannotLeadOutOfScope) {
  fs::create_symlink(outside, home / "link-dir");
  fs::create_symlink(outside / "target.txt", home / "link-file.txt");  // dangling
  // Two links that point at each other, so resolving either one never reaches a file.
  fs::create_symlink(home / "loop-b", home / "loop-a");
  fs::create_symlink(home / "loop-a", home / "loop-b");
  // Several rows look as if they were under home until they are resolved. In the second, "sub"
  // doesn't exist, so ".." must be worked out across a missing folder. In the link-dir row with
  // two "..", plain text handling ends in home's parent, while following the link ends in the
  // parent of root(); both are out of scope.
  const fs::path escapes[] = {
      home / ".." / "outside" / "a.txt",
      home / "sub" / ".." / ".." / "outside" / "b.txt",
      home / "link-dir" / "c.txt",
      home / "link-file.txt",
      home / "loop-a",
      home / "link-dir" / ".." / ".." / "x.txt",
      outside / "d.txt",
      fs::path("/etc/morvela-test.txt"),
  };
  for (const auto& p : escapes) {
    auto r = write_page_text_file(scope, p.string(), bytes("x"));
    ASSERT_FALSE(r.ok()) << p;
    // The message repeats the path as the caller gave it, not its resolved form, so it tells
    // nothing about where a link leads.
    EXPECT_EQ(r.error(), "forbidden path: " + p.string());
    EXPECT_FALSE(page_path_exists(scope, p.string()).ok()) << p;
  }
  // Catches a write that went through a link and still reported an error, for example one that
  // created target.txt.
  EXPECT_TRUE(fs::is_empty(outside));
  // A ".." that stays inside home is fine.
  fs::create_directories(home / "a");
  ASSERT_TRUE(write_page_text_file(scope, (home / "a" / ".." / "inside.txt").string(), bytes("y")).ok());
  EXPECT_EQ(read(home / "inside.txt"), "y");
}

TEST_F(PageFiles, PickedPathsJoinTheScope) {
  auto picked_file = outside / "chosen.srt";
  auto picked_dir = outside / "exports";
  fs::create_directories(picked_dir);
  // The same write before the pick is refused, which shows that the later success comes from
  // allow_user_path.
  EXPECT_FALSE(write_page_text_file(scope, picked_file.string(), bytes("a")).ok());
  scope.allow_user_path(picked_file);  // a save dialog's path that does not exist yet
  scope.allow_user_path(picked_dir);   // a folder, with its contents
  EXPECT_TRUE(write_page_text_file(scope, picked_file.string(), bytes("a")).ok());
  EXPECT_TRUE(write_page_text_file(scope, (picked_dir / "x.srt").string(), bytes("b")).ok());
  // Only that file, not its neighbours.
  EXPECT_FALSE(write_page_text_file(scope, (outside / "neighbour.srt").string(), bytes("c")).ok());
  // "exports-other" starts with the text of the picked folder's name without lying inside that
  // folder.
  EXPECT_FALSE(write_page_text_file(scope, (outside / "exports-other" / "x").string(), bytes("c")).ok());
}

TEST_F(PageFiles, AnOpenedFileAdmitsItsFolderToTestAndCreateOnly) {
  // The second file stands for output that is already there beside the opened video; its content
  // must survive the whole test.
  auto source = outside / "a.mp4";
  auto existing = outside / "a_subtitled_720p.srt";
  fs::create_directories(outside / "sub");
  { std::ofstream(source) << "video"; }
  { std::ofstream(existing) << "keep me"; }
  fs::create_symlink(home / "elsewhere.srt", outside / "link.srt");  // dangling, points into home

  // A save dialog's path admits only itself.
  scope.allow_user_path(outside / "named.mp4");
  // The file exists, yet the answer is an error and not true: existence itself is withheld outside
  // the scope.
  EXPECT_FALSE(page_path_exists(scope, existing.string()).ok());

  // The flag true is what adds the folder around the file. It lets the page test names there and
  // create new files, but not overwrite.
  scope.allow_user_path(source, true);
  EXPECT_TRUE(*page_path_exists(scope, existing.string()));
  // False rather than an error: the folder is now admitted and this name is free, which is what a
  // caller looking for an unused name has to learn.
  EXPECT_FALSE(*page_path_exists(scope, (outside / "a_subtitled_720p (2).srt").string()));

  auto fresh = outside / "a_subtitled_720p (2).srt";
  ASSERT_TRUE(write_page_text_file(scope, fresh.string(), bytes("new"), true).ok());
  EXPECT_EQ(read(fresh), "new");

  // The message tells which stage refused. "failed to open" means that the scope let the path
  // through and the create-only open failed; "forbidden path" means that the scope stopped it.
  struct Refused {
    fs::path path;
    bool create_new;
    const char* error;  // the start of the message
  };
  const Refused refused[] = {
      {existing, true, "failed to open file at path: "},              // never replaced
      {fresh, true, "failed to open file at path: "},                 // not even what it wrote itself
      {outside / "link.srt", true, "failed to open file at path: "},  // a link is not followed
      {outside / "sub" / "x.srt", true, "forbidden path: "},          // subfolders stay outside
      {existing, false, "forbidden path: "},                          // replacing stays outside
      {outside / "other.srt", false, "forbidden path: "},
      {root() / "x.srt", true, "forbidden path: "},  // so do other folders
  };
  for (const auto& r : refused) {
    auto w = write_page_text_file(scope, r.path.string(), bytes("x"), r.create_new);
    ASSERT_FALSE(w.ok()) << r.path;
    // rfind with position 0 matches only at the start, so this is a prefix test; the path and
    // system error that follow aren't compared.
    EXPECT_EQ(w.error().rfind(r.error, 0), 0u) << w.error();
  }
  EXPECT_EQ(read(existing), "keep me");
  EXPECT_EQ(read(fresh), "new");
  // The link's target lies in home, where writing is allowed, so only refusing the link itself
  // keeps this file from appearing.
  EXPECT_FALSE(fs::exists(home / "elsewhere.srt"));
  EXPECT_FALSE(page_path_exists(scope, (outside / "sub" / "x.srt").string()).ok());
  // Inside home a create-only write refuses an existing file too.
  ASSERT_TRUE(write_page_text_file(scope, (home / "h.srt").string(), bytes("1")).ok());
  EXPECT_FALSE(write_page_text_file(scope, (home / "h.srt").string(), bytes("2"), true).ok());
  EXPECT_EQ(read(home / "h.srt"), "1");
}

TEST_F(PageFiles, WriteFailureNamesThePathAndTheSystemError) {
  auto r = write_page_text_file(scope, (home / "no-such-dir" / "a.srt").string(), bytes("x"));
  ASSERT_FALSE(r.ok());
  // The path is in scope but its parent folder is missing. The write doesn't create parents, so
  // the error comes from opening the file.
  EXPECT_NE(r.error().find("failed to open file at path: " + (home / "no-such-dir" / "a.srt").string()),
            std::string::npos);
  // Error 2 is ENOENT on Linux, no such file or directory.
  EXPECT_NE(r.error().find("(os error 2)"), std::string::npos) << r.error();
}

TEST(AppContextTest, ReadsTheWindowAndChecksThePageIsEmbedded) {
  std::string config = R"({"productName":"Morvela","version":"0.2.0","identifier":"com.morvela.app",
    "windows":[{"label":"main","url":"index.html","title":"Morvela","width":1400,"height":900,
                "minWidth":1200,"minHeight":800,"center":true}],
    "capabilities":{"main":{"app":["version"],"fs":["exists"],"fsScope":["$HOME"]}}})";
  // An empty asset table: the page is missing.
  auto missing = build_app_context(config, nullptr, 0);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("index.html"), std::string::npos);
  EXPECT_FALSE(build_app_context("not json", nullptr, 0).ok());

  std::string page = "<!doctype html><div id=root></div>";
  // Brotli can make very short input longer, hence the 64 spare bytes. packed_size goes in as the
  // buffer's capacity and comes back as the length used.
  std::vector<uint8_t> packed(page.size() + 64);
  size_t packed_size = packed.size();
  ASSERT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, page.size(),
                                    reinterpret_cast<const uint8_t*>(page.data()), &packed_size, packed.data()));
  // The window's url "index.html" is looked up under "/index.html". The row carries the packed
  // length and then the unpacked one.
  const Asset table[] = {{"/index.html", packed.data(), packed_size, page.size()}};
  auto ctx = build_app_context(config, table, 1);
  ASSERT_TRUE(ctx.ok()) << ctx.error();
  ASSERT_EQ(ctx->windows.size(), 1u);
  const auto& w = ctx->windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(std::make_tuple(w.width, w.height, w.min_width, w.min_height, w.center),
            std::make_tuple(1400, 900, 1200, 800, true));
  // The capability groups are flattened to "group|command"; fsScope is no command and goes to
  // fs_scope instead.
  EXPECT_EQ(ctx->allowed, (std::set<std::string>{"app|version", "fs|exists"}));
  EXPECT_EQ(ctx->fs_scope, std::vector<std::string>{"$HOME"});
  // A corrupt page is refused too.
  const Asset corrupt[] = {{"/index.html", packed.data(), packed_size / 2, page.size()}};
  // Half of the packed bytes with the full unpacked size: the stream ends early, so finding the
  // table entry isn't enough.
  EXPECT_FALSE(build_app_context(config, corrupt, 1).ok());

  auto icon = render_logo_rgba(kIconSize);
  // 32 x 32 pixels of 4 bytes make 4096.
  ASSERT_EQ(icon.size(), 4096u);
  // The tile's corner is transparent, its middle the dark tile colour.
  EXPECT_EQ(icon[3], 0);
  // Row 16, column 2: pixel 514, byte 2056. That is halfway down and close to the left edge; mid +
  // 3 is its alpha and mid its red.
  size_t mid = (16 * 32 + 2) * 4;
  EXPECT_EQ(icon[mid + 3], 255);
  EXPECT_EQ(icon[mid], 0x14);
}

}  // namespace
}  // namespace morvela
