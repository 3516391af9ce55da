#pragma once
// The polish pass: hum notches, the voice-boost chain and loudness
// normalisation, run by ffmpeg.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "enhance/options.h"
#include "enhance/suppress_pass.h"

namespace morvela::enhance {

std::string polish_filters(const Cleanup& options, bool apply_gain, double gain_db);
std::optional<double> parse_loudnorm(const std::string& log);
// The gain that brings a measured integrated loudness to the target.
double loudness_gain(double measured);
// Runs ffmpeg once; answers its whole standard error on success. `on_percent`
// receives the run's own percent (0 to 99) from its progress output.
Result<std::string> run_ffmpeg(const std::vector<std::string>& args, double duration, const CancelFlag& cancel,
                               const Progress& on_percent);
// The last `n` lines of a log joined by single spaces.
std::string log_tail(const std::string& log, size_t n);

Status polish_track(const std::string& source, const std::filesystem::path& destination, const Cleanup& options,
                    double duration, uint64_t channels, const CancelFlag& cancel, const Progress& progress);

}  // namespace morvela::enhance
