/*
 * Asks the bundled ffmpeg for its version text once and keeps the parsed major number for later
 * callers.
 */
#include "export/tools.h"

#include <cctype>
#include <mutex>

#include "common/text.h"
#include "media/tools.h"
#include "platform/process.h"

namespace morvela::exporting {

int parse_ffmpeg_major(const std::string& text) {
  const std::string key = "version ";
  size_t at = text.find(key);
  if (at == std::string::npos) return 0;
  size_t i = at + key.size();
  // A tag such as "n6.1" gives 6; the letter is skipped only before a digit, so "nightly" still
  // gives 0.
  if (i < text.size() && (text[i] == 'n' || text[i] == 'N') && i + 1 < text.size() &&
      std::isdigit(static_cast<unsigned char>(text[i + 1])))
    ++i;
  int major = 0;
  bool any = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    major = major * 10 + (text[i] - '0');
    any = true;
    // Ends long digit runs early: 20230101 gives 0 at 2023, well before int could overflow.
    if (major > 1000) return 0;
    ++i;
  }
  return any ? major : 0;
}

int ffmpeg_major() {
  static std::once_flag once;
  static int major = 0;
  std::call_once(once, [] {
    auto r = run_process(bundled_tool("ffmpeg"), {"-version"});
    if (r.ok() && r->success()) major = parse_ffmpeg_major(r->out);
    if (major == 0 && r.ok()) major = parse_ffmpeg_major(r->out + r->err);
  });
  return major;
}

}  // namespace morvela::exporting
