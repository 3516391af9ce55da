/*
 * Lists the fonts of the application and of the user, and adds or removes the user's own. FreeType
 * opens a file's first face, and a name taken from its name table acts as the key: listing drops a
 * later file whose name is taken, importing refuses a name already listed, and removal finds the
 * file by it. Folder order therefore decides which duplicate stays, with the user's folder last.
 * Nothing is cached, so import and removal rescan the folders.
 */
#include "workspace/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_TRUETYPE_IDS_H
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "common/text.h"
#include "platform/paths.h"
#include "workspace/files.h"

namespace morvela::fonts {

namespace fs = std::filesystem;

namespace {

// Name IDs of the sfnt name table. ID 16 is the typographic family, which can group more styles
// than the family under ID 1.
constexpr FT_UShort kFamily = 1, kSubfamily = 2, kFullName = 4, kTypoFamily = 16;

// One face of a font file held in memory.
class Face {
 public:
  // FreeType reads only the tables it needs: listing many large fonts on
  // the main thread stays cheap.
  explicit Face(const fs::path& path) {
    // On any failure face_ stays null, and the readers below then answer with nothing.
    FT_Library lib = library();
    if (!lib || FT_New_Face(lib, path.c_str(), 0, &face_) != 0) face_ = nullptr;
  }
  ~Face() {
    if (face_) FT_Done_Face(face_);
  }
  // A copy would free the same face twice.
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  bool ok() const { return face_ != nullptr; }

  // The first readable record with this name ID, in stored order.
  std::optional<std::string> name(FT_UShort id) const {
    if (!face_ || !FT_IS_SFNT(face_)) return std::nullopt;
    FT_UInt count = FT_Get_Sfnt_Name_Count(face_);
    for (FT_UInt i = 0; i < count; ++i) {
      FT_SfntName rec;
      if (FT_Get_Sfnt_Name(face_, i, &rec) != 0) continue;
      if (rec.name_id != id) continue;
      // These records hold big-endian UTF-16, the one form utf16be decodes. Others, such as
      // Macintosh records, use other encodings and are passed over.
      bool readable = rec.platform_id == TT_PLATFORM_APPLE_UNICODE ||
                      (rec.platform_id == TT_PLATFORM_MICROSOFT && (rec.encoding_id == 0 || rec.encoding_id == 1));
      if (!readable) continue;
      if (auto text = utf16be(rec.string, rec.string_len)) return text;
    }
    return std::nullopt;
  }

  // An fvar table of version 1.0 with at least one axis inside the table.
  bool variable() const {
    if (!face_ || !FT_IS_SFNT(face_)) return false;
    FT_ULong len = 0;
    // A null buffer asks for the length only. At least 16 bytes keeps the header reads below, up
    // to byte 11, inside the table.
    if (FT_Load_Sfnt_Table(face_, TTAG_fvar, 0, nullptr, &len) != 0 || len < 16) return false;
    std::vector<FT_Byte> t(len);
    if (FT_Load_Sfnt_Table(face_, TTAG_fvar, 0, t.data(), &len) != 0) return false;
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(t[at] << 8 | t[at + 1]); };
    if (u16(0) != 1 || u16(2) != 0) return false;
    // Start of the axis records, their count and the size of one, at least 20 bytes. With offset
    // 16 and two axes of 20 bytes the records end at 56, so a table of 50 bytes is refused.
    uint32_t offset = u16(4), axes = u16(8), size = u16(10);
    if (axes == 0 || size < 20) return false;
    return static_cast<uint64_t>(offset) + static_cast<uint64_t>(axes) * size <= len;
  }

 private:
  static std::optional<std::string> utf16be(const FT_Byte* s, FT_UInt len) {
    if (len % 2 != 0) return std::nullopt;
    std::string out;
    for (FT_UInt i = 0; i < len; i += 2) {
      uint32_t u = static_cast<uint32_t>(s[i] << 8 | s[i + 1]);
      if (u >= 0xD800 && u <= 0xDBFF) {
        // The low half needs bytes i + 2 and i + 3; a pair cut off at the end voids the whole
        // text.
        if (i + 3 >= len) return std::nullopt;
        uint32_t lo = static_cast<uint32_t>(s[i + 2] << 8 | s[i + 3]);
        if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of two then skips the
        // low half.
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      } else if (u >= 0xDC00 && u <= 0xDFFF) {
        return std::nullopt;
      }
      char buf[4];
      int n = 0;
      UBool err = false;
      U8_APPEND(buf, n, 4, static_cast<UChar32>(u), err);
      if (err) return std::nullopt;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  // One library per thread: FreeType libraries are not shared across threads.
  static FT_Library library() {
    struct Lib {
      FT_Library lib = nullptr;
      Lib() {
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
      }
      ~Lib() {
        if (lib) FT_Done_FreeType(lib);
      }
    };
    // Freed when the thread ends, together with its open faces, so a Face must not outlive the
    // thread that made it.
    thread_local Lib l;
    return l.lib;
  }
  FT_Face face_ = nullptr;
};

// The extension without its dot, lower-cased; empty when there is none.
std::string extension_of(const fs::path& p) {
  std::string ext = p.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  return ascii_lower(ext);
}

bool font_extension(const std::string& ext) { return ext == "ttf" || ext == "otf"; }

}  // namespace

// A variable font is asked for ID 16 first and a static one for ID 1, each falling back on the
// other. A static file with "Foo Light" under 1 and "Foo" under 16 is thus "Foo Light".
std::optional<std::string> family_of(const Face& face) {
  if (!face.ok()) return std::nullopt;
  bool var = face.variable();
  FT_UShort preferred = var ? kTypoFamily : kFamily, fallback = var ? kFamily : kTypoFamily;
  if (auto n = face.name(preferred)) return n;
  return face.name(fallback);
}

std::optional<std::string> extract_font_family_name(const fs::path& path) { return family_of(Face(path)); }

// Names a static font by its style too, so that "Foo" and "Foo Bold" do not collide in the list. A
// regular or missing subfamily gives the family alone; otherwise the full name is used, or family
// and subfamily joined when there is none.
std::optional<std::string> custom_font_name(const fs::path& path) {
  Face face(path);
  auto family = family_of(face);
  if (!family) return std::nullopt;
  if (face.variable()) return family;
  auto sub = face.name(kSubfamily);
  if (!sub || ascii_lower(*sub) == "regular") return family;
  if (auto full = face.name(kFullName)) return full;
  return *family + " " + *sub;
}

// Keeps letters and numbers of any script and turns the rest into underscores, including slashes
// and dots, so the result stays a single path component: "Foo Sans/2" becomes "Foo_Sans_2".
std::string safe_name(const std::string& name) {
  std::string out;
  const char* s = name.data();
  int32_t len = static_cast<int32_t>(name.size()), i = 0;
  while (i < len) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, len, c);
    bool keep = false;
    // U8_NEXT sets a negative value for malformed UTF-8, which also ends as an underscore.
    if (c >= 0) {
      int8_t type = u_charType(c);
      keep = u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
             type == U_OTHER_NUMBER;
    }
    if (keep) out.append(s + start, static_cast<size_t>(i - start));
    else out.push_back('_');
  }
  return out;
}

// Creates the folder when absent, so merely listing fonts can create it.
Result<fs::path> get_user_fonts_dir() {
  auto data = paths::data_dir();
  if (!data.ok()) return Err("Failed to get app data directory: " + data.error());
  fs::path dir = data.value() / "fonts";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Err("Failed to create fonts directory: " + os_error_text(ec));
  return dir;
}

// A folder that cannot be located or opened is skipped, so the list may be partial but no error is
// returned.
std::vector<FontInfo> get_fonts() {
  std::vector<fs::path> folders;
  if (auto r = paths::resource_dir()) folders.push_back(*r / "fonts");
  if (auto e = paths::exe_dir()) folders.push_back(*e / "fonts");
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (!ec && !cwd.empty()) folders.push_back(cwd / "fonts");
  std::optional<fs::path> user;
  if (auto u = get_user_fonts_dir(); u.ok()) {
    user = u.value();
    folders.push_back(*user);
  }

  std::vector<FontInfo> out;
  std::vector<fs::path> done;
  for (const fs::path& folder : folders) {
    // The resource folder may be the executable's own: scan it once.
    if (std::find(done.begin(), done.end(), folder) != done.end()) continue;
    done.push_back(folder);
    bool custom = user && folder == *user;
    std::error_code lec;
    if (!fs::exists(folder, lec)) continue;
    fs::directory_iterator it(folder, lec), end;
    if (lec) continue;
    for (; it != end; it.increment(lec)) {
      if (lec) break;
      const fs::path& p = it->path();
      if (!font_extension(extension_of(p))) continue;
      // Application fonts go by family, so one file per family is listed; the user's go by style
      // as well.
      std::optional<std::string> name = custom ? custom_font_name(p) : extract_font_family_name(p);
      // A file without a readable name is still listed, under its file name without extension.
      std::string n = name ? *name : utf8_lossy(p.stem().string());
      if (std::any_of(out.begin(), out.end(), [&](const FontInfo& f) { return f.family_name == n; })) continue;
      out.push_back({n, path_text(p), n, custom});
    }
  }
  // Compares bytes, so "Zeta" comes before "alpha".
  std::stable_sort(out.begin(), out.end(), [](const FontInfo& a, const FontInfo& b) { return a.name < b.name; });
  return out;
}

Result<FontInfo> import_font(const std::string& path_arg) {
  fs::path path(path_arg);
  std::string label = path.has_filename() ? path_text(path.filename()) : path_arg;
  std::string ext = extension_of(path);
  if (!font_extension(ext)) return Err(label + " is not a .ttf or .otf font");
  // Read before copying, so an unreadable file is refused here, although listing would accept it
  // under its file name.
  auto name = custom_font_name(path);
  if (!name) return Err(label + " could not be read as a font");
  for (const FontInfo& f : get_fonts())
    if (equal_ignore_ascii_case(f.family_name, *name)) return Err(*name + " is already in your fonts");
  std::string uuid = new_uuid();
  uuid.erase(std::remove(uuid.begin(), uuid.end(), '-'), uuid.end());
  // Different names can clean up alike, as "Foo A" and "Foo/A" do; eight digits of the UUID keep
  // their files apart.
  std::string stored = safe_name(*name) + "_" + uuid.substr(0, 8) + "." + ext;
  TRY(fs::path dir, get_user_fonts_dir());
  fs::path dest = dir / stored;
  std::error_code ec;
  fs::copy_file(path, dest, fs::copy_options::overwrite_existing, ec);
  if (ec) return Err("Failed to copy " + label + ": " + os_error_text(ec));
  return FontInfo{*name, path_text(dest), *name, true};
}

Status remove_font(const std::string& family_name) {
  // The name is only ever compared with the user's own fonts; the file to
  // delete is the one found in the user fonts folder.
  for (const FontInfo& f : get_fonts()) {
    if (!f.custom || f.family_name != family_name) continue;
    std::error_code ec;
    if (!fs::remove(fs::path(f.path), ec) || ec) {
      // remove returns false without an error when the file is already gone, so a cause is
      // supplied for the message.
      if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
      return Err("Failed to remove " + family_name + ": " + os_error_text(ec));
    }
    return ok_status();
  }
  return Err(family_name + " is not one of your added fonts");
}

}  // namespace morvela::fonts
