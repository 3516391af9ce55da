#pragma once
#include <filesystem>
#include <optional>

#include "common/result.h"
#include "enhance/suppress_pass.h"

namespace morvela::enhance {

inline constexpr const char* kVoiceArchiveName = "DeepFilterNet3_onnx.tar.gz";

// The voice model archive in the models folder, downloaded and verified on
// first use. With no archive address configured there is none to fetch: the
// answer is "no archive" at once and the suppressor uses its own parameters.
Result<std::optional<std::filesystem::path>> ensure_model(const Progress& progress);

}  // namespace morvela::enhance
