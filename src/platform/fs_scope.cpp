/*
 * Decides which paths the page may touch. Patterns from the configuration and paths picked by the
 * user become entries, each with a resolved root and flags for what it opens. A check resolves the
 * asked path in the same way and compares it with the entries, so links and ".." cannot make the
 * two sides disagree. Text from the page is first turned into an absolute path, which grants
 * nothing by itself.
 */
#include "platform/fs_scope.h"

#include <cctype>
#include <deque>

#include "common/text.h"
#include "platform/paths.h"

namespace morvela {

namespace fs = std::filesystem;

fs::path resolve_path(const fs::path& p) {
  // Component by component, so that a link is followed even when what it
  // points to does not exist (yet), and ".." applies to the real parent.
  std::deque<fs::path> todo(p.begin(), p.end());
  // Starts at the root, so a relative path would be read as if it began there; adding and checking
  // turn those away first.
  fs::path out = "/";
  int links = 0;
  while (!todo.empty()) {
    fs::path part = todo.front();
    todo.pop_front();
    if (part.empty() || part == "/" || part == ".") continue;
    if (part == "..") {
      // The root is its own parent, so extra ".." parts stay at "/".
      out = out.parent_path();
      continue;
    }
    fs::path next = out / part;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(next, ec))) {
      fs::path target = fs::read_symlink(next, ec);
      // A loop resolves to nothing: an empty path is in no scope.
      if (ec || ++links > 40) return {};
      // A relative target goes on from the link's own folder, which `out` still holds. Its parts
      // are put before the rest: with /a/l leading to "x/y", /a/l/z goes on as x, y, z from /a.
      if (target.is_absolute()) out = "/";
      todo.insert(todo.begin(), target.begin(), target.end());
      continue;
    }
    out = std::move(next);
  }
  return out;
}

void FsScope::add(const fs::path& p, bool self, bool below, bool entries) {
  if (!p.is_absolute()) return;
  // Resolved before the lock is taken, so a slow disk does not hold up other threads' checks.
  Entry e{resolve_path(p), self, below, entries};
  if (e.root.empty()) return;
  std::lock_guard<std::mutex> lock(mu_);
  entries_.push_back(std::move(e));
}

void FsScope::add_pattern(const std::string& pattern) {
  std::string text = pattern;
  if (text.rfind("$HOME", 0) == 0) {
    auto home = paths::home_dir();
    if (!home) return;
    text = path_text(*home) + text.substr(5);
  }
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "/*") == 0) {
    add(fs::path(text.substr(0, text.size() - 2)), false, true);
  } else {
    add(fs::path(text), true, false);
  }
}

// A folder opens itself and all below it, and a file only itself. With `folder_entries`, a file's
// folder also lets its direct entries be tested or created, but not accessed otherwise.
void FsScope::allow_user_path(const fs::path& p, bool folder_entries) {
  std::error_code ec;
  bool dir = fs::is_directory(p, ec);
  add(p, true, dir);
  if (folder_entries && fs::is_regular_file(p, ec)) {
    fs::path folder = resolve_path(p).parent_path();
    if (!folder.empty()) add(folder, false, false, true);
  }
}

// Compares whole parts, so /a/bc is not within /a/b, as a text prefix would have it. The root is
// not within itself either; the `self` flag covers that case.
static bool is_within(const fs::path& root, const fs::path& p) {
  auto r = root.begin(), re = root.end();
  auto i = p.begin(), ie = p.end();
  for (; r != re; ++r, ++i) {
    if (i == ie) return false;
    // A trailing separator shows up as an empty element.
    if (r->empty()) return true;
    if (*r != *i) return false;
  }
  return i != ie;
}

// Gives back the resolved path rather than the one asked for, so the caller can use the very path
// that was compared.
Result<fs::path> FsScope::check(const fs::path& p, FsAccess access) const {
  if (!p.is_absolute()) return Err("forbidden path: " + path_text(p));
  fs::path resolved = resolve_path(p);
  if (resolved.empty()) return Err("forbidden path: " + path_text(p));
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& e : entries_) {
    if (e.self && resolved == e.root) return resolved;
    if (e.below && is_within(e.root, resolved)) return resolved;
    // The root folder counts as its own parent, so it has to be told apart from its entries.
    if (e.entries && access == FsAccess::test_or_create && resolved.has_parent_path() && resolved != e.root &&
        resolved.parent_path() == e.root)
      return resolved;
  }
  return Err("forbidden path: " + path_text(p));
}

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape that is cut short or not hexadecimal stays as it is: "a%20b" becomes "a b", while
    // "%4" and "%zz" are unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

Result<fs::path> page_path(std::string_view text) {
  // A URL has a scheme: letters, digits, "+", "-", "." before the first ":".
  size_t colon = text.find(':');
  // A plain path begins with "/", not a letter, so a colon later in it, as in "/a:b", does not
  // make it a URL.
  bool has_scheme = colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(text[0]));
  if (has_scheme) {
    for (size_t i = 0; i < colon; ++i) {
      char c = text[i];
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
        has_scheme = false;
        break;
      }
    }
  }
  if (has_scheme) {
    if (ascii_lower(text.substr(0, colon)) != "file") return Err("Must be a file URL.");
    std::string_view rest = text.substr(colon + 1);
    if (rest.rfind("//", 0) == 0) {
      rest.remove_prefix(2);
      size_t slash = rest.find('/');
      std::string_view host = slash == std::string_view::npos ? rest : rest.substr(0, slash);
      if (!host.empty() && host != "localhost") return Err("Must be a file URL.");
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    // Query and fragment are not part of the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    fs::path p(percent_decode(rest));
    if (!p.is_absolute()) return Err("Must be a file URL.");
    return p;
  }
  fs::path p{std::string(text)};
  if (!p.is_absolute()) return Err("path must be absolute: " + std::string(text));
  return p;
}

}  // namespace morvela
