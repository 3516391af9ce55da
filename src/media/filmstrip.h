#pragma once
#include <cstdint>
#include <string>

#include "common/result.h"

namespace morvela {

// `count` evenly spaced frames (clamped to 4 to 120) shrunk to 64×36 tiles in
// one JPEG row, as Base64.
Result<std::string> video_filmstrip(const std::string& path, uint32_t count);

}  // namespace morvela
