// Cloud transcription: audio extraction, chunking, merging and the
// `transcribe_cloud` command.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/command.h"
#include "common/text.h"
#include "language/unicode.h"
#include "media/probe.h"
#include "media/tools.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "speech/cloud.h"
#include "workspace/usage.h"

namespace morvela::cloud {

namespace fs = std::filesystem;

namespace {

void remove_quietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Removes the files it holds when it goes away, so that no temporary audio
// outlives a call, whichever way the call ends.
class TempFiles {
 public:
  TempFiles() = default;
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;
  ~TempFiles() {
    for (const auto& p : paths_) remove_quietly(p);
  }
  void add(const std::string& p) { paths_.push_back(p); }
  void remove(const std::string& p) {
    remove_quietly(p);
    paths_.erase(std::remove(paths_.begin(), paths_.end(), p), paths_.end());
  }
  // Hands the files over to the caller (nothing removed here).
  void release() { paths_.clear(); }

 private:
  std::vector<std::string> paths_;
};

std::string temp_name(const char* prefix) {
  return path_text(paths::temp_dir() / (std::string(prefix) + new_uuid() + ".flac"));
}

}  // namespace

std::string seconds_arg(double secs) { return shortest(secs); }

Result<std::string> extract_audio(const std::string& media_path) {
  std::string out = temp_name("morvela_audio_");
  TempFiles guard;
  guard.add(out);
  auto r = run_process(bundled_tool("ffmpeg"), {"-i", tool_path_arg(media_path), "-vn", "-ar", "16000", "-ac", "1", "-map",
                                                "0:a:0", "-c:a", "flac", "-y", out});
  if (!r.ok()) return Err("Failed to extract audio: " + r.error());
  if (!r->success()) return Err("Audio extraction failed: " + utf8_lossy(r->err));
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
  double duration = 0;
  if (info.is_object() && info.contains("format") && info["format"].is_object()) {
    const auto& fmt = info["format"];
    auto it = fmt.find("duration");
    if (it != fmt.end() && it->is_string() && !parse_f64(it->get<std::string>(), duration)) duration = 0;
  }
  // An endless duration would cut forever.
  if (!std::isfinite(duration)) duration = 0;

  std::vector<Chunk> chunks;
  TempFiles guard;
  double start = 0;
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
    if (duration - start < kTailLimitSecs) break;
  }
  guard.release();
  return chunks;
}

void merge_chunk_words(std::vector<Word>& merged, std::vector<Word> chunk, double offset) {
  for (auto& w : chunk) {
    w.start += offset;
    w.end += offset;
  }
  if (merged.empty()) {
    merged = std::move(chunk);
    return;
  }
  const double cutoff = merged.back().end - kOverlapTolerance;
  for (auto& w : chunk)
    if (w.start >= cutoff) merged.push_back(std::move(w));  // a NaN start compares false: dropped
}

Result<std::vector<Word>> transcribe_cloud_chunked(const std::string& audio_path, const Endpoint& ep,
                                                   const std::string& api_key, const std::string& language,
                                                   const std::string& model, const std::string& prompt) {
  TRY(std::vector<Chunk> chunks, chunk_audio(audio_path, kChunkSecs, kOverlapSecs));
  TempFiles guard;
  for (const auto& c : chunks) guard.add(c.path);
  std::vector<Word> merged;
  for (const auto& c : chunks) {
    TRY(std::vector<Word> words, transcribe_cloud_single(c.path, ep, api_key, language, model, prompt));
    merge_chunk_words(merged, std::move(words), c.offset);
    guard.remove(c.path);
  }
  return merged;
}

namespace {

Result<ojson> transcribe_cloud(Invocation& call) {
  TRY(std::string video_path, call.text("videoPath"));
  TRY(std::string provider, call.text("provider"));
  TRY(std::string api_key, call.text("apiKey"));
  TRY(std::string language, call.text("language"));
  TRY(std::string model, call.text("model"));
  TRY(std::optional<std::string> prompt_arg, call.opt_text("prompt"));
  TRY(std::optional<std::vector<std::string>> keyterms_arg, call.opt_text_list("keyterms"));
  TRY(std::optional<bool> filler_arg, call.opt_boolean("fillerWords"));
  const std::string prompt = prompt_arg.value_or("");
  const std::vector<std::string> keyterms = keyterms_arg.value_or(std::vector<std::string>{});
  const bool filler_words = filler_arg.value_or(false);

  TRY(Endpoint ep, transcription_endpoint(provider));
  if (text::trim_ws(api_key).empty()) return Err("No " + ep.display_name + " API key \u2014 add one in Settings");

  TRY(VideoInfo info, get_video_info(video_path));
  TRY(std::string audio, extract_audio(video_path));
  TempFiles guard;
  guard.add(audio);

  std::error_code ec;
  uintmax_t size = fs::file_size(audio, ec);
  if (ec) return Err("Failed to get file info: " + os_error_text(ec));

  Result<std::vector<Word>> words = Err("");
  if (provider == "deepgram") {
    words = transcribe_deepgram(audio, ep, api_key, deepgram_query(model, language, keyterms, filler_words));
  } else if (size >= kChunkThresholdBytes) {
    words = transcribe_cloud_chunked(audio, ep, api_key, language, model, prompt);
  } else {
    words = transcribe_cloud_single(audio, ep, api_key, language, model, prompt);
  }
  guard.remove(audio);
  if (!words.ok()) return words.err();

  (void)usage::record_transcription(info.duration);
  return words_to_json(*words);
}

}  // namespace

MORVELA_COMMAND(transcribe_cloud, Mode::Async);

}  // namespace morvela::cloud
