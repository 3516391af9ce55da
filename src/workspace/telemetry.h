#pragma once
// Opt-out usage reports: events queued in "usage_report_queue.json" and sent
// in batches to the report service (the setting "REPORT_URL") by a
// background flush. The switch lives in "usage_reporting.json".
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace morvela::telemetry {

struct UsageEvent {
  std::string kind;  // "transcription" or "export"
  double duration_secs = 0;
  uint64_t at = 0;  // seconds since 1970 (UTC)
  std::string day;  // local "%Y-%m-%d"
};

inline constexpr size_t kQueueCap = 500;
inline constexpr size_t kBatch = 100;

// The data folder, or "." when it cannot be determined.
std::filesystem::path data_dir();
bool reporting_enabled();
Status set_usage_reporting(bool enabled);
std::vector<UsageEvent> load_queue();
void save_queue(const std::vector<UsageEvent>& events);
// Queues one event (while reporting is on) and starts a background flush.
void report(const std::string& kind, double duration_secs);
// Sends the oldest batch; removes it once the service took it.
void flush();

}  // namespace morvela::telemetry
