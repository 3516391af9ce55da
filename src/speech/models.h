#pragma once
// The speech-model catalogue, the models folder and where model files are found.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "speech/models_dir.h"

namespace morvela {

struct CatalogueModel {
  const char* name;
  const char* display_name;
  uint32_t size_mb;
};
const std::vector<CatalogueModel>& model_catalogue();
const CatalogueModel* find_catalogue_model(const std::string& name);
// The model host's address of "ggml-<name>.bin".
std::string model_download_url(const std::string& name);

struct WhisperModelInfo {
  std::string name;
  std::string display_name;
  uint32_t size_mb = 0;
  bool is_installed = false;
  std::optional<uint64_t> file_size_bytes;
  std::string download_url;
};
ojson to_json(const WhisperModelInfo& m);

// A model name becomes part of a file name: only a plain name component
// (no separator, no NUL, not "." or "..") is accepted.
bool is_plain_model_name(const std::string& name);
// "ggml-<name>.bin".
std::string model_file_name(const std::string& name);

// Metadata readable, following links (file or folder alike).
bool path_exists(const std::filesystem::path& p);

// The folder of speech models installed with the application, if any.
std::optional<std::filesystem::path> get_bundled_models_dir();
// "Model {} not found. Please download it first." when in neither folder.
Result<std::filesystem::path> find_model_path(const std::string& name);
std::vector<WhisperModelInfo> list_models(const std::filesystem::path& models_dir);
// Removes an installed model; gives the message the command answers with.
Result<std::string> delete_whisper_model(const std::string& name);

}  // namespace morvela
