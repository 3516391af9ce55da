#pragma once
// Model downloads from the model host into the models folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/json.h"
#include "common/result.h"

namespace morvela {

inline constexpr uint32_t kGgmlMagic = 0x67676d6c;  // "ggml", little-endian in the file

// The "model-download-progress" payload.
ojson download_progress(const std::string& model, uint64_t downloaded, uint64_t total);
// Whole percent, truncated; 0 when the total is unknown.
uint32_t progress_percent(uint64_t downloaded, uint64_t total);

// The temporary names: "ggml-tiny.bin" → "ggml-tiny.tmp"; the voice-activity
// model → "<final>.part".
std::filesystem::path model_temp_path(const std::filesystem::path& final_path);
std::filesystem::path vad_temp_path(const std::filesystem::path& final_path);

// Receives each "model-download-progress" payload.
using DownloadProgress = std::function<void(const ojson& payload)>;

// Downloads a speech model of the catalogue into the models folder, checked
// before it takes its name; gives the message the command answers with.
Result<std::string> download_whisper_model(const std::string& name, const DownloadProgress& progress);

}  // namespace morvela
