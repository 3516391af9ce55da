// Cloud transcription: audio extraction, chunking and merging.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "common/text.h"
#include "common/unicode.h"
#include "media/tools.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "speech/cloud.h"
#include "speech/samples.h"

namespace morvela::cloud {

namespace fs = std::filesystem;

namespace {

// A new uuid in each name keeps two transcriptions running at once from writing to the same file.
std::string temp_name(const char* prefix) {
  return path_text(paths::temp_dir() / (std::string(prefix) + new_uuid() + ".flac"));
}

}  // namespace

std::string seconds_arg(double secs) { return shortest(secs); }

Result<std::string> extract_audio(const std::string& media_path) {
  if (is_unreadable_media(media_path))
    return Err("Audio extraction failed: " + utf8_lossy(media_path) + " is not a media file");
  std::string out = temp_name("morvela_audio_");
  // The output is registered before ffmpeg starts, so both failure returns below delete whatever
  // was written. Only release() on the success path leaves the file for the caller, who must then
  // remove it.
  TempFiles guard;
  guard.add(out);
  auto r = run_process(bundled_tool("ffmpeg"), {"-i", tool_path_arg(media_path), "-vn", "-ar", "16000", "-ac", "1",
                                                "-map", "0:a:0", "-c:a", "flac", "-y", out});
  if (!r.ok()) return Err("Failed to extract audio: " + r.error());
  if (!r->success()) return Err(extraction_failure(r->err));
  guard.release();
  return out;
}

Result<std::vector<Chunk>> chunk_audio(const std::string& audio_path, double chunk_secs, double overlap_secs) {
  auto probe = run_process(bundled_tool("ffprobe"),
                           {"-v", "quiet", "-print_format", "json", "-show_format", tool_path_arg(audio_path)});
  if (!probe.ok()) return Err("FFprobe error: " + probe.error());
  if (!probe->success()) return Err("Failed to get audio duration");
  json info;
  try {
    info = json::parse(probe->out);
  } catch (const json::parse_error& e) {
    return Err(std::string("JSON parse error: ") + e.what());
  }
  // ffprobe's JSON gives the duration as a string. A missing, non-string or unparsable one counts
  // as 0, and then the loop below cuts nothing and the list comes back empty.
  double duration = 0;
  if (info.is_object() && info.contains("format") && info["format"].is_object()) {
    const auto& fmt = info["format"];
    auto it = fmt.find("duration");
    if (it != fmt.end() && it->is_string()) duration = parse_f64(it->get<std::string>()).value_or(0);
  }
  // An endless duration would cut forever.
  if (!std::isfinite(duration)) duration = 0;

  std::vector<Chunk> chunks;
  TempFiles guard;
  double start = 0;
  // With chunks of 300 s and an overlap of 10 s each start is 290 s after the last: 700 s of audio
  // gives 0-300, 290-590 and 580-700. chunk_secs must be larger than overlap_secs, or start would
  // not advance.
  while (duration > start) {
    std::string path = temp_name("morvela_chunk_");
    guard.add(path);
    double len = std::min(chunk_secs, duration - start);
    auto r = run_process(bundled_tool("ffmpeg"), {"-i", tool_path_arg(audio_path), "-ss", seconds_arg(start), "-t",
                                                  seconds_arg(len), "-c:a", "flac", "-y", path});
    if (!r.ok()) return Err("Failed to chunk audio: " + r.error());
    if (!r->success()) return Err("Audio chunking failed: " + utf8_lossy(r->err));
    chunks.push_back({path, start});
    start += chunk_secs - overlap_secs;
    // A remainder shorter than the limit needs no chunk of its own, because the chunk just cut
    // already reaches the end. At 585 s the second chunk covers 290-585, and the 5 s after 580 are
    // left to it.
    if (duration - start < kTailLimitSecs) break;
  }
  guard.release();
  return chunks;
}

// Chunks must be merged in time order, since the last word in `merged` decides what is still new.
// The first chunk that yields words is taken whole.
void merge_chunk_words(std::vector<Word>& merged, std::vector<Word> chunk, double offset) {
  for (auto& w : chunk) {
    w.start += offset;
    w.end += offset;
  }
  if (merged.empty()) {
    merged = std::move(chunk);
    return;
  }
  // Taken once, before anything is appended, so words of this chunk are measured against earlier
  // chunks and not against each other. If the last word ends at 295.0, the cutoff is 294.9: with
  // offset 290 a word at 4.95 is kept and one at 4.5 is dropped as a repeat.
  const double cutoff = merged.back().end - kOverlapTolerance;
  for (auto& w : chunk)
    if (w.start >= cutoff) merged.push_back(std::move(w));  // a NaN start compares false: dropped
}

Result<std::vector<Word>> transcribe_cloud_chunked(const std::string& audio_path, const Endpoint& ep,
                                                   const std::string& api_key, const std::string& language,
                                                   const std::string& model, const std::string& prompt) {
  TRY(std::vector<Chunk> chunks, chunk_audio(audio_path, kChunkSecs, kOverlapSecs));
  // chunk_audio has released its pieces, so they are guarded again here; when one request fails,
  // the chunks not yet sent are deleted too.
  TempFiles guard;
  for (const auto& c : chunks) guard.add(c.path);
  std::vector<Word> merged;
  for (const auto& c : chunks) {
    TRY(std::vector<Word> words, transcribe_cloud_single(c.path, ep, api_key, language, model, prompt));
    merge_chunk_words(merged, std::move(words), c.offset);
    // Each piece goes as soon as its words are merged, which frees disk space during a long run.
    guard.remove(c.path);
  }
  return merged;
}

}  // namespace morvela::cloud
