/*
 * Decodes ffmpeg's error output, cuts it into lines and judges them by fixed, case-sensitive text
 * matches. ffmpeg_stop_reason and ffmpeg_output_failed both take their lines from
 * ffmpeg_log_lines, so neither sees the banner or a blank line. No state is kept between calls.
 */
#include "media/ffmpeg_log.h"

#include "common/text.h"

namespace morvela {

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// What ffmpeg prints while it runs and as it closes, whatever went wrong:
// statistics, the stream listing and the encoders' summaries.
bool is_noise(std::string_view line) {
  for (std::string_view p : {"frame=", "size=", "video:", "Input #", "Output #", "Stream mapping:", "Press [q]",
                             "Conversion failed!", "Exiting normally", "Last message repeated"})
    if (starts_with(line, p)) return true;
  return false;
}

bool reads_as_failure(std::string_view line) {
  // "rror" matches both "Error" and "error".
  for (std::string_view w : {"rror", "fail", "Invalid", "invalid", "No such", "No space", "denied", "too large",
                             "Cannot", "cannot", "Could not", "Unable", "not supported", "not found"})
    if (line.find(w) != std::string_view::npos) return true;
  return false;
}

// "[libx264 @ 0x55d0c4e2a0c0] text" → "libx264: text".
std::string without_address(const std::string& line) {
  if (line.empty() || line[0] != '[') return line;
  size_t at = line.find(" @ 0x");
  size_t close = line.find("] ");
  // An address that first appears after the closing bracket belongs to the message, so the line
  // stays as it is.
  if (at == std::string::npos || close == std::string::npos || at > close) return line;
  // For "[libx264 @ 0x55d0] text" the address mark is found at 8, so 7 characters from index 1
  // give "libx264".
  return line.substr(1, at - 1) + ": " + line.substr(close + 2);
}

}  // namespace

std::vector<std::string> ffmpeg_log_lines(std::string_view err) {
  std::string text = utf8_lossy(err);
  std::vector<std::string> lines;
  bool banner = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // A "\r\n" pair yields an empty line between its two characters, which the blank test below
    // drops.
    at = end + 1;
    if (line.rfind("ffmpeg version ", 0) == 0) {
      banner = true;
      continue;
    }
    if (banner && line.rfind("  ", 0) == 0) continue;
    // The first line without the indent ends the banner; indented lines after it are kept.
    banner = false;
    if (!trim_ascii_space(line).empty()) lines.push_back(line);
  }
  return lines;
}

std::string ffmpeg_stop_reason(std::string_view err) {
  // Later matches overwrite earlier ones, so each string ends up holding the last line of its
  // kind.
  std::string failure, other;
  for (const std::string& line : ffmpeg_log_lines(err)) {
    // Indented lines belong to the stream listing above them.
    if (line[0] == ' ' || line[0] == '\t' || is_noise(line)) continue;
    std::string shown(trim_ascii_space(without_address(line)));
    (reads_as_failure(shown) ? failure : other) = shown;
  }
  return failure.empty() ? other : failure;
}

bool ffmpeg_output_failed(std::string_view err) {
  for (const std::string& line : ffmpeg_log_lines(err))
    for (std::string_view p : {"Error writing trailer of ", "Error closing file ", "av_interleaved_write_frame(): "})
      if (starts_with(line, p)) return true;
  return false;
}

}  // namespace morvela
