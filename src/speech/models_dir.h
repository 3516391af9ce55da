#pragma once
// The models folder in the data folder (speech models, the voice-activity
// model and the voice clean-up archive), created on first use.
#include <filesystem>

#include "common/result.h"

namespace morvela {

// "Failed to get app data directory: {}" / "Failed to create models directory: {}".
Result<std::filesystem::path> get_models_dir();

}  // namespace morvela
