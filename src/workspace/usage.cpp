/*
 * Counts transcriptions and exports per local day in one JSON file and derives daily series and
 * totals from it. An update loads the whole history, changes today's record and saves everything
 * back under one lock, then hands an event to telemetry. Queries hold that lock only while loading
 * and compute on their own copy. New days are appended and the front is trimmed, and where a date
 * is stored twice the first record is the one used.
 */
#include "workspace/usage.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>
#include <set>

#include "workspace/files.h"
#include "workspace/telemetry.h"
#include "workspace/usage_history.h"

namespace morvela::usage {

namespace fs = std::filesystem;

namespace {

// One update of the statistics file at a time, from its load to its save.
std::mutex statistics;

// Accepts only whole numbers from 0 to 4294967295: 3.0 is a float and fails, and 4294967296 is
// refused instead of wrapping to 0. On failure `out` keeps its value.
bool read_u32(const json& obj, const char* key, uint32_t& out) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_integer()) return false;
  if (it->is_number_unsigned()) {
    auto v = it->get<uint64_t>();
    if (v > std::numeric_limits<uint32_t>::max()) return false;
    out = static_cast<uint32_t>(v);
    return true;
  }
  return false;  // a negative integer
}

// Whole numbers are accepted too, so a stored 5 reads as 5.0.
bool read_f64(const json& obj, const char* key, double& out) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return false;
  out = it->get<double>();
  return true;
}

bool read_text(const json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Zero padding gives every date of a four-digit year the same width, as in "2024-03-05"; summarize
// relies on this when it matches a month by its leading characters.
std::string format_day(std::tm tm) {
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

enum class Kind { Transcription, Export };

Status record(Kind kind, double d) {
  Status saved = ok_status();
  {
    std::lock_guard<std::mutex> lock(statistics);
    UsageHistory h = load_history();
    // The reference stays valid because today_index has finished adding and trimming; nothing may
    // grow or shrink h.days between here and the save.
    UsageDay& day = h.days[today_index(h)];
    // 90 seconds add 1.5 minutes and a negative duration adds 0. NaN is tested first because
    // std::max(NaN, 0.0) returns NaN, which would turn the day's sum into NaN from then on.
    double minutes = std::isnan(d) ? 0.0 : std::max(d, 0.0) / 60.0;
    if (kind == Kind::Transcription) {
      day.videos_processed += 1;
      day.minutes_transcribed += minutes;
    } else {
      day.videos_exported += 1;
      day.minutes_exported += minutes;
    }
    saved = save_history(h);
  }
  // Queued after the statistics lock is released: the two locks never nest.
  telemetry::report(kind == Kind::Transcription ? "transcription" : "export", d);
  // Tells only whether the statistics were saved; the event is reported even when that failed.
  return saved;
}

}  // namespace

fs::path get_history_path() { return telemetry::data_dir() / "usage_history.json"; }

std::string get_today_date_string() { return date_days_ago(0); }

std::string date_days_ago(int k) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // Noon keeps daylight-saving shifts from moving the date.
  tm.tm_hour = 12;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  // The day may drop to zero or below, and mktime carries it into the previous month or year: 2
  // January minus 3 is day -1, which becomes 30 December.
  tm.tm_mday -= k;
  // Makes mktime work out daylight saving for the target date instead of reusing today's flag.
  tm.tm_isdst = -1;
  // Called for its effect on `tm`, whose fields it rewrites into a real calendar date for
  // format_day.
  std::mktime(&tm);
  return format_day(tm);
}

// All or nothing: one missing or mistyped field in one day rejects the whole text, and
// load_history then falls back as if there were no history. Unknown keys are ignored.
std::optional<UsageHistory> parse_history(const std::string& text) {
  auto v = files::parse_strict(text);
  if (!v || !v->is_object()) return std::nullopt;
  UsageHistory h;
  if (!read_u32(*v, "version", h.version) || !read_text(*v, "first_use", h.first_use)) return std::nullopt;
  auto days = v->find("days");
  if (days == v->end() || !days->is_array()) return std::nullopt;
  for (const auto& d : *days) {
    if (!d.is_object()) return std::nullopt;
    UsageDay day;
    if (!read_text(d, "date", day.date) || !read_u32(d, "videos_processed", day.videos_processed) ||
        !read_f64(d, "minutes_transcribed", day.minutes_transcribed) ||
        !read_u32(d, "videos_exported", day.videos_exported) || !read_f64(d, "minutes_exported", day.minutes_exported))
      return std::nullopt;
    h.days.push_back(std::move(day));
  }
  return h;
}

// These keys and number types must match what parse_history reads, or the saved history would be
// rejected on the next load.
ojson day_json(const UsageDay& d) {
  ojson o;
  o["date"] = d.date;
  o["videos_processed"] = d.videos_processed;
  o["minutes_transcribed"] = d.minutes_transcribed;
  o["videos_exported"] = d.videos_exported;
  o["minutes_exported"] = d.minutes_exported;
  return o;
}

std::string history_text(const UsageHistory& h) {
  ojson o;
  o["version"] = h.version;
  o["first_use"] = h.first_use;
  ojson days = ojson::array();
  for (const auto& d : h.days) days.push_back(day_json(d));
  o["days"] = std::move(days);
  return dump(o);
}

// Takes no lock itself: callers here already hold `statistics`, which can't be locked twice by one
// thread. It writes nothing either, so a history built by the fallback reaches the disk only with
// the next save.
UsageHistory load_history() {
  if (auto text = files::read_whole(get_history_path())) {
    if (auto h = parse_history(*text)) return *h;
  }
  UsageHistory h;
  // Without a usable history, the single day in "daily_usage.json" starts one, with its minutes
  // and exports left at 0. Once a history has been saved and parses, this file is no longer
  // consulted.
  if (auto text = files::read_whole(telemetry::data_dir() / "daily_usage.json")) {
    auto v = files::parse_strict(*text);
    UsageDay day;
    if (v && v->is_object() && read_text(*v, "date", day.date) &&
        read_u32(*v, "videos_processed", day.videos_processed))
      h.days.push_back(std::move(day));
  }
  h.first_use = h.days.empty() ? get_today_date_string() : h.days.front().date;
  h.version = 1;
  return h;
}

Status save_history(const UsageHistory& h) {
  // Through a temporary file and a rename: a half-written history would read
  // as absent and the next update would wipe it.
  return files::save_file(get_history_path(), history_text(h));
}

// Finds or adds today's record. Adding can reallocate the vector and trimming shifts it, so
// indexes and references taken earlier must not be used afterwards.
size_t today_index(UsageHistory& h) {
  std::string today = get_today_date_string();
  for (size_t i = 0; i < h.days.size(); ++i)
    if (h.days[i].date == today) return i;
  UsageDay d;
  d.date = today;
  h.days.push_back(std::move(d));
  // Drops from the front, where the earliest added records are: with 401 records one goes, and
  // today's ends up at index 399.
  if (h.days.size() > kMaxDays) h.days.erase(h.days.begin(), h.days.end() - static_cast<std::ptrdiff_t>(kMaxDays));
  return h.days.size() - 1;
}

Status record_transcription(double duration_secs) { return record(Kind::Transcription, duration_secs); }
Status record_export(double duration_secs) { return record(Kind::Export, duration_secs); }

std::vector<UsageDay> get_usage_history(uint32_t days) {
  // Asking for 0 days gives today alone, and anything above kMaxDays is cut to it. The result has
  // exactly this many entries, oldest first and ending with today.
  size_t n = days == 0 ? 1 : std::min<size_t>(days, kMaxDays);
  UsageHistory h;
  {
    std::lock_guard<std::mutex> lock(statistics);
    h = load_history();
  }
  std::vector<UsageDay> out;
  out.reserve(n);
  // The test reads k before lowering it, so n = 3 visits 2, 1 and 0 and the unsigned counter stops
  // without a pass at a wrapped value.
  for (size_t k = n; k-- > 0;) {
    std::string date = date_days_ago(static_cast<int>(k));
    // A day without a record stays in the series with zero counts, so the entries follow the
    // calendar and not the stored records.
    UsageDay d;
    d.date = date;
    for (const auto& rec : h.days) {
      if (rec.date == date) {
        d = rec;
        break;
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

// Depends only on its arguments, with `today` in the "YYYY-MM-DD" form. The overall sums cover the
// records still stored; days trimmed by today_index no longer count.
UsageSummary summarize(const UsageHistory& h, const std::string& today) {
  UsageSummary s;
  const std::string month = today.substr(0, 8);  // "YYYY-MM-"
  std::set<std::string> seen;
  for (const auto& d : h.days) {
    if (!seen.insert(d.date).second) continue;  // the history query reads only the first
    if (d.date == today) {
      s.today_minutes_transcribed = d.minutes_transcribed;
      s.today_videos_processed = d.videos_processed;
    }
    // For "2024-03-15" the prefix is "2024-03-". The length test also keeps out a malformed date
    // such as "2024-03-5", which would still enter the overall sums below.
    if (d.date.size() == today.size() && d.date.compare(0, month.size(), month) == 0) {
      s.month_minutes_transcribed += d.minutes_transcribed;
      s.month_videos_processed += d.videos_processed;
      s.month_videos_exported += d.videos_exported;
      s.month_minutes_exported += d.minutes_exported;
    }
    s.all_minutes_transcribed += d.minutes_transcribed;
    s.all_videos_processed += d.videos_processed;
    // Activity is judged by the counters and not the minutes, so a day with one export of zero
    // length is active.
    if (d.videos_processed > 0 || d.videos_exported > 0) s.active_days += 1;
  }
  return s;
}

UsageSummary get_usage_summary() {
  UsageHistory h;
  {
    std::lock_guard<std::mutex> lock(statistics);
    h = load_history();
  }
  return summarize(h, get_today_date_string());
}

ojson summary_json(const UsageSummary& s) {
  ojson o;
  o["today_minutes_transcribed"] = s.today_minutes_transcribed;
  o["today_videos_processed"] = s.today_videos_processed;
  o["month_minutes_transcribed"] = s.month_minutes_transcribed;
  o["month_videos_processed"] = s.month_videos_processed;
  o["month_videos_exported"] = s.month_videos_exported;
  o["month_minutes_exported"] = s.month_minutes_exported;
  o["all_minutes_transcribed"] = s.all_minutes_transcribed;
  o["all_videos_processed"] = s.all_videos_processed;
  o["active_days"] = s.active_days;
  return o;
}

}  // namespace morvela::usage
