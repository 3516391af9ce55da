#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "enhance/hop_loop.h"
#include "enhance/options.h"
#include "enhance/suppressor.h"

namespace morvela::enhance {

VoiceEnhanceSettings settings_for(Strength strength);

// Noise-suppresses the first audio stream of `input` channel by channel at
// 48 kHz into the FLAC file `output` (through a partial file). `model` is the
// model archive, or none for the suppressor's own frame parameters.
Status clean_track(const std::string& input, const std::filesystem::path& output,
                   const std::optional<std::filesystem::path>& model, double duration, Strength strength,
                   uint64_t channels, const CancelFlag& cancel, const Progress& progress);

}  // namespace morvela::enhance
