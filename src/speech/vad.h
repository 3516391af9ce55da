#pragma once
// Voice-activity detection with whisper.cpp's Silero detector, and the map
// from the condensed timeline of a detection-enabled whisper run back to the
// original audio.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

struct whisper_vad_context;
struct whisper_vad_params;
struct whisper_vad_segments;

namespace morvela::vad {

inline constexpr const char* kModelFile = "ggml-silero-v6.2.0.bin";

// A detector of whisper.cpp (its model loaded) and the segments of one
// detection, each freed when its owner goes.
struct FreeContext {
  void operator()(whisper_vad_context* ctx) const;
};
struct FreeSegments {
  void operator()(whisper_vad_segments* segments) const;
};
using Context = std::unique_ptr<whisper_vad_context, FreeContext>;
using Segments = std::unique_ptr<whisper_vad_segments, FreeSegments>;

struct SpeechRange {
  uint64_t start = 0;  // first speech sample
  uint64_t end = 0;    // one past the last
  bool operator==(const SpeechRange&) const = default;
};

// Anchors (condensed cs, original cs), sorted, condensed strictly increasing.
struct TimeMap {
  std::vector<std::pair<int64_t, int64_t>> anchors;
  int64_t to_original(int64_t t) const;
};

// Detector settings shared by every caller and by the transcription run.
whisper_vad_params detector_params(float max_speech_s);

int64_t cs_to_samples(int64_t cs);
int64_t samples_to_cs(int64_t samples);

// Detector segments (original cs) → anchors; `n_samples` is the track length.
TimeMap build_time_map(const std::vector<std::pair<int64_t, int64_t>>& segments, int64_t n_samples);
// Detector segment times (cs, as reported) → sample ranges, cut at the track.
std::vector<SpeechRange> ranges_from_segments(const std::vector<std::pair<float, float>>& segments, uint64_t n_samples);

// Speech ranges of a track. No samples: empty, without loading the model.
Result<std::vector<SpeechRange>> speech_ranges(const std::filesystem::path& model, const std::vector<float>& samples,
                                               float max_speech_s);
// nullopt when the detector finds no segment.
Result<std::optional<TimeMap>> whisper_time_map(const std::filesystem::path& model, const std::vector<float>& samples);

// The voice-activity model in the models folder, fetched when missing or
// damaged (`damaged` then tells which); nullopt when it cannot be had.
std::optional<std::filesystem::path> ensure_model(const std::filesystem::path& models_dir, bool* damaged = nullptr);
// Fetches the model to `final_path` through "<final>.part".
Status download_model(const std::filesystem::path& final_path);

// The speech of a media file as [start, end] pairs in seconds, with the
// voice-activity model fetched when missing.
Result<std::vector<std::pair<double, double>>> detect_speech(const std::string& path);

}  // namespace morvela::vad
