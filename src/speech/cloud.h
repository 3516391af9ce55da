#pragma once
// Cloud transcription: the provider table, the Deepgram and OpenAI-style
// requests with their answer readers, and the pipeline that extracts the
// audio to FLAC, cuts it into overlapping chunks when it is large, sends it
// and joins the words.
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "speech/word.h"

namespace morvela::cloud {

struct Endpoint {
  std::string display_name;  // "Deepgram", "OpenAI", "Groq"
  std::string url;           // host setting + fixed path
};

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// "deepgram", "openai", "groq" (exact); anything else is
// "Unknown transcription provider: {id}".
Result<Endpoint> transcription_endpoint(const std::string& provider);

QueryPairs deepgram_query(const std::string& model, const std::string& language,
                          const std::vector<std::string>& keyterms, bool filler_words);

// One request each; the FLAC file is read whole and sent once.
Result<std::vector<Word>> transcribe_deepgram(const std::string& flac_path, const Endpoint& ep,
                                              const std::string& api_key, const QueryPairs& query);
Result<std::vector<Word>> transcribe_cloud_single(const std::string& flac_path, const Endpoint& ep,
                                                  const std::string& api_key, const std::string& language,
                                                  const std::string& model, const std::string& prompt);

std::vector<Word> parse_deepgram_words(const json& answer);
std::vector<Word> parse_openai_words(const json& answer);

// Pipeline pieces.
inline constexpr double kChunkSecs = 300.0;
inline constexpr double kOverlapSecs = 10.0;
inline constexpr double kTailLimitSecs = 10.0;
inline constexpr double kOverlapTolerance = 0.1;
inline constexpr uintmax_t kChunkThresholdBytes = 20971520;

inline void remove_file_quietly(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

// Removes the files it holds when it goes away, so that no temporary audio
// outlives a call, whichever way the call ends.
class TempFiles {
 public:
  TempFiles() = default;
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;
  ~TempFiles() {
    for (const auto& p : paths_) remove_file_quietly(p);
  }
  void add(const std::string& p) { paths_.push_back(p); }
  void remove(const std::string& p) {
    remove_file_quietly(p);
    paths_.erase(std::remove(paths_.begin(), paths_.end(), p), paths_.end());
  }
  // Hands the files over to the caller (nothing removed here).
  void release() { paths_.clear(); }

 private:
  std::vector<std::string> paths_;
};

struct Chunk {
  std::string path;
  double offset = 0;
};

// "morvela_audio_<uuid>.flac" in the temporary folder: 16 kHz mono FLAC of
// the first audio stream. A partial output is removed on failure.
Result<std::string> extract_audio(const std::string& media_path);
// Cuts the audio into "morvela_chunk_<uuid>.flac" pieces. On failure every
// piece already cut is removed.
Result<std::vector<Chunk>> chunk_audio(const std::string& audio_path, double chunk_secs, double overlap_secs);
// Seconds as ffmpeg gets them: shortest form, no exponent ("0", "290", "12.5").
std::string seconds_arg(double secs);
// Shifts `chunk` by `offset` and appends the words of it that start no
// earlier than the end of the last merged word minus the tolerance.
void merge_chunk_words(std::vector<Word>& merged, std::vector<Word> chunk, double offset);
// Chunks, transcribes every chunk and merges; every chunk file is removed
// whatever happens.
Result<std::vector<Word>> transcribe_cloud_chunked(const std::string& audio_path, const Endpoint& ep,
                                                   const std::string& api_key, const std::string& language,
                                                   const std::string& model, const std::string& prompt);

// The whole cloud transcription of a media file, recorded in the usage
// statistics when it succeeds.
Result<std::vector<Word>> transcribe_file(const std::string& video_path, const std::string& provider,
                                          const std::string& api_key, const std::string& language,
                                          const std::string& model, const std::string& prompt,
                                          const std::vector<std::string>& keyterms, bool filler_words);

}  // namespace morvela::cloud
