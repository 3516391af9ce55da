/*
 * Maps model names to files and answers which are present. The name gives the file name
 * "ggml-<name>.bin", which is looked for first in the models folder and then in the bundled one,
 * so a downloaded copy wins over a bundled copy. Lookup and deletion pass the name through
 * is_plain_model_name() before they touch a file, since it may come from outside the catalogue.
 * Nothing is cached but the catalogue; each call looks at the disk again.
 */
#include "speech/models.h"

#include <cerrno>

#include "common/text.h"
#include "platform/paths.h"
#include "platform/settings.h"

namespace morvela {

namespace fs = std::filesystem;

const std::vector<CatalogueModel>& model_catalogue() {
  static const std::vector<CatalogueModel> rows = {
      {"tiny", "Tiny (~75 MB)", 75},
      {"base", "Base (~142 MB)", 142},
      {"small", "Small (~466 MB)", 466},
      {"medium", "Medium (~1.5 GB)", 1500},
      {"large-v3-turbo", "Large V3 Turbo (~1.6 GB)", 1624},
      {"large-v3", "Large V3 (~3 GB)", 3100},
  };
  return rows;
}

// Matches the whole name, case included. The pointer leads into the static catalogue and stays
// valid while the program runs; an unknown name gives null.
const CatalogueModel* find_catalogue_model(const std::string& name) {
  for (const auto& m : model_catalogue())
    if (name == m.name) return &m;
  return nullptr;
}

// The setting and the file name are joined as they are, so the setting must bring its own trailing
// separator.
std::string model_download_url(const std::string& name) { return setting("MODEL_HOST") + model_file_name(name); }

ojson to_json(const WhisperModelInfo& m) {
  ojson o = ojson::object();
  o["name"] = m.name;
  o["display_name"] = m.display_name;
  o["size_mb"] = m.size_mb;
  o["is_installed"] = m.is_installed;
  // The key is written even when the size is unknown, with null as its value.
  o["file_size_bytes"] = m.file_size_bytes ? ojson(*m.file_size_bytes) : ojson(nullptr);
  o["download_url"] = m.download_url;
  return o;
}

// An empty name passes and leads to "ggml-.bin".
bool is_plain_model_name(const std::string& name) {
  if (name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\0') return false;
  return true;
}

std::string model_file_name(const std::string& name) { return "ggml-" + name + ".bin"; }

bool path_exists(const fs::path& p) {
  std::error_code ec;
  (void)fs::status(p, ec);
  // A missing path sets ec as well, so a dangling link or an unreadable parent folder also counts
  // as absent.
  return !ec;
}

Result<fs::path> get_models_dir() {
  auto data = paths::data_dir();
  if (!data.ok()) return Err("Failed to get app data directory: " + data.error());
  fs::path dir = *data / "models";
  if (!path_exists(dir)) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Err("Failed to create models directory: " + os_error_text(ec));
  }
  return dir;
}

std::optional<fs::path> get_bundled_models_dir() {
  auto exe = paths::exe_dir();
  if (!exe) return std::nullopt;
  fs::path a = *exe / "binaries" / "models";
  if (path_exists(a)) return a;
  fs::path b = *exe / "../Resources/binaries/models";
  if (path_exists(b)) return b;
  return std::nullopt;
}

Result<fs::path> find_model_path(const std::string& name) {
  std::string file = model_file_name(name);
  TRY(fs::path dir, get_models_dir());
  std::string missing = "Model " + name + " not found. Please download it first.";
  if (!is_plain_model_name(name)) return Err(missing);
  if (path_exists(dir / file)) return dir / file;
  // Reached only when the models folder lacks the file. Both folders are tested for the file
  // itself, so an existing but empty bundled folder still ends in the "not found" answer.
  if (auto bundled = get_bundled_models_dir(); bundled && path_exists(*bundled / file)) return *bundled / file;
  return Err(missing);
}

std::vector<WhisperModelInfo> list_models(const fs::path& models_dir) {
  auto bundled = get_bundled_models_dir();
  std::vector<WhisperModelInfo> out;
  for (const auto& row : model_catalogue()) {
    WhisperModelInfo info;
    info.name = row.name;
    info.display_name = row.display_name;
    info.size_mb = row.size_mb;
    info.download_url = model_download_url(row.name);
    std::string file = model_file_name(row.name);
    std::optional<fs::path> found;
    if (path_exists(models_dir / file)) found = models_dir / file;
    else if (bundled && path_exists(*bundled / file)) found = *bundled / file;
    if (found) {
      info.is_installed = true;
      std::error_code ec;
      auto size = fs::file_size(*found, ec);
      // If the size cannot be read, the model still counts as installed and the size stays empty.
      if (!ec) info.file_size_bytes = size;
    }
    out.push_back(std::move(info));
  }
  return out;
}

// Works on the models folder alone: a model present only in the bundled folder is answered as not
// installed.
Result<std::string> delete_whisper_model(const std::string& name) {
  TRY(fs::path dir, get_models_dir());
  std::string not_installed = "Model " + name + " is not installed";
  if (!is_plain_model_name(name)) return Err(not_installed);
  fs::path file = dir / model_file_name(name);
  if (!path_exists(file)) return Err(not_installed);
  std::error_code ec;
  fs::remove(file, ec);
  // A file that vanished after the check above sets no error, so that case is answered as deleted.
  if (ec) return Err("Failed to delete model: " + os_error_text(ec));
  return "Model " + name + " deleted successfully";
}

}  // namespace morvela
