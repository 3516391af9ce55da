#pragma once
// The local usage history in "usage_history.json": one record per local day
// with transcriptions and exports counted.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace morvela::usage {

struct UsageDay {
  std::string date;
  uint32_t videos_processed = 0;
  double minutes_transcribed = 0;
  uint32_t videos_exported = 0;
  double minutes_exported = 0;
};

struct UsageHistory {
  uint32_t version = 1;
  std::string first_use;
  std::vector<UsageDay> days;
};

inline constexpr size_t kMaxDays = 400;

std::filesystem::path get_history_path();
std::string get_today_date_string();
// The local date `k` calendar days before today.
std::string date_days_ago(int k);
UsageHistory load_history();
Status save_history(const UsageHistory& h);
size_t today_index(UsageHistory& h);
std::optional<UsageHistory> parse_history(const std::string& text);
std::string history_text(const UsageHistory& h);
ojson day_json(const UsageDay& d);

Status record_export(double duration_secs);
std::vector<UsageDay> get_usage_history(uint32_t days);

// The sums the home page shows: today (the local date), this month (its
// "YYYY-MM"), every stored record, and the days with a transcription or an
// export. A date stored twice counts once, by its first record.
struct UsageSummary {
  double today_minutes_transcribed = 0;
  uint32_t today_videos_processed = 0;
  double month_minutes_transcribed = 0;
  uint32_t month_videos_processed = 0;
  uint32_t month_videos_exported = 0;
  double month_minutes_exported = 0;
  double all_minutes_transcribed = 0;
  uint64_t all_videos_processed = 0;
  uint32_t active_days = 0;
};

UsageSummary summarize(const UsageHistory& h, const std::string& today);
UsageSummary get_usage_summary();
ojson summary_json(const UsageSummary& s);

}  // namespace morvela::usage
