#pragma once
// The progress reader: turns ffmpeg's "-progress pipe:1" output into
// "export-progress" events, then waits for the encoder and gives the outcome.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/app.h"
#include "export/jobs.h"
#include "export/options.h"
#include "platform/process.h"

namespace morvela::exporting {

// The microseconds of a counted progress line ("out_time_us=" or
// "out_time_ms="), or nothing.
std::optional<int64_t> progress_value(std::string_view line);

// Decides whether a progress value sends an event; updates `last_sent`.
struct ProgressStep {
  bool send = false;
  double percent = 0;
  double current_time = 0;
};
ProgressStep progress_step(int64_t value, double total_us, double& last_sent);

// The "export-progress" payload; `job` tells the event of one export from another's.
ojson progress_payload(double percent, double current_time, double total_duration, const std::string& job);

// What an export was started for, so that an encoder which succeeds short of
// it (its source stopped being readable) is a failure, not a finished file.
struct ExpectedLength {
  double duration = 0;         // seconds of output
  double source_duration = 0;  // the source's own length
  double fps = 30;
  std::vector<Range> keep;  // kept ranges on the source timeline; empty without cuts
};

// The sentence for an encode that ended short of the expected length, given
// the last output time it reported (none when it reported none), or nothing
// when it is whole.
std::optional<std::string> short_encode(const ExpectedLength& expected, std::optional<int64_t> written_us);

// The error of an encoder that ended badly (or succeeded with an output it
// could not write whole): "FFmpeg failed: " and the line of its log that
// says why, or the signal that ended it.
std::string encoder_failure(const ProcessOutput& exit, std::string_view err);

struct MonitorInputs {
  App* app = nullptr;
  std::string job;
  std::optional<std::filesystem::path> graph_file;
  std::shared_ptr<ChildSlot> child;
  Worker<std::string> collector;
  std::shared_ptr<std::atomic<bool>> cancelled;
  std::shared_ptr<EncoderEnd> ended;
  double total_us = 1;
  double duration = 0;
  // Only for an export whose picture is the source's own.
  std::optional<ExpectedLength> expected;
  int progress_fd = -1;
};

Status monitor_export(MonitorInputs in);

}  // namespace morvela::exporting
