#pragma once
// The progress reader: turns ffmpeg's "-progress pipe:1" output into
// "export-progress" events, then waits for the encoder and gives the outcome.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/app.h"
#include "export/jobs.h"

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
  int progress_fd = -1;
};

Status monitor_export(MonitorInputs in);

}  // namespace morvela::exporting
