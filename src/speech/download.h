#pragma once
// Model downloads from the model host into the models folder.
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/json.h"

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

}  // namespace morvela
