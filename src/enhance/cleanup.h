#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "enhance/hop_loop.h"
#include "enhance/options.h"
#include "ipc/app.h"

namespace morvela::enhance {

// Cleans the voice of `path` as `options` ask, in `slot` ("preview" when
// none): a newer run displaces the one in the slot, and a track already in the
// cache is answered at once. Gives the cleaned track's path.
Result<std::string> enhance_audio(App& app, const std::string& path, const Cleanup& options,
                                  const std::optional<std::string>& slot);

// The passes of one clean-up into `final_path`, with "enhance-progress" by stage.
Status run_cleanup(App& app, const std::string& path, const std::string& slot, const std::filesystem::path& final_path,
                   double duration, const Cleanup& options, const CancelFlag& cancel);

// Partial tracks of clean-ups killed in an earlier run would otherwise stay in
// the cache for ever (the pruning never counts them).
void remove_killed_partials();

}  // namespace morvela::enhance
