/*
 * Checks the usage history from both sides: direct calls into the usage functions and the commands
 * that run through the dispatcher, with both working on one history file in the test's own data
 * folder. A typical test seeds or records some usage, then compares the stored bytes, the reloaded
 * history or a command's answer. Since the state lives in that folder, each test starts without a
 * history and must create the one it needs. Expected dates are worked out from the current day,
 * not fixed.
 */
#include <cmath>
#include <limits>
#include <thread>

#include "report_server.h"
#include "workspace/telemetry.h"
#include "workspace/usage.h"
#include "workspace/usage_history.h"
#include "ws.h"

using namespace morvela;
using namespace morvela::test;

namespace {

class Usage : public IsolatedEnv {
 protected:
  void SetUp() override {
    IsolatedEnv::SetUp();
    wait_idle();
  }
  // The wait comes before the base teardown so that background work begun by the test ends while
  // its environment is still in place.
  void TearDown() override {
    wait_idle();
    IsolatedEnv::TearDown();
  }
  fs::path history() const { return data_dir() / "usage_history.json"; }
  // A failed command is recorded without stopping the test, so the caller then goes on with an
  // empty value.
  ojson days(uint32_t n) {
    auto a = cmd("get_usage_history", {{"days", n}});
    EXPECT_TRUE(a.ok) << a.error;
    return a.value;
  }
  // Builds the expected text with the same serialiser the history uses, so comparisons cover
  // values but cannot notice a renamed key. The literal JSON in other tests pins the key names.
  static std::string day(const std::string& date, int vp, double mt, int ve, double me) {
    return dump(usage::day_json({date, static_cast<uint32_t>(vp), mt, static_cast<uint32_t>(ve), me}));
  }
};

TEST_F(Usage, FreshFolderAnswersZeroDaysAndWritesNothing) {
  auto h = days(7);
  ASSERT_EQ(h.size(), 7u);
  // Days run from oldest to newest: with seven days, index 0 is six days ago and index 6 is today.
  for (int k = 0; k < 7; ++k) EXPECT_EQ(dump(h[k]), day(usage::date_days_ago(6 - k), 0, 0, 0, 0));
  EXPECT_EQ(h[6]["date"], usage::get_today_date_string());
  // The requested count is clamped to 1 through 400, while negative or fractional counts are
  // refused as errors.
  EXPECT_EQ(days(0).size(), 1u);
  EXPECT_EQ(days(1000).size(), 400u);
  EXPECT_EQ(days(1000)[0]["date"], usage::date_days_ago(399));
  EXPECT_FALSE(fs::exists(data_dir()));
  EXPECT_FALSE(cmd("get_usage_history", {{"days", -1}}).ok);
  EXPECT_FALSE(cmd("get_usage_history", {{"days", 1.5}}).ok);
}

// A negative or NaN duration still counts as one video but adds no minutes. So 90 and NaN seconds
// give 2 videos and 1.5 minutes, and -5 and 30 seconds give 2 exports and 0.5 minutes.
TEST_F(Usage, RecordingCountsAndClampsDurations) {
  ASSERT_TRUE(usage::record_transcription(90).ok());
  ASSERT_TRUE(cmd("record_export", {{"durationSecs", -5}}).ok);
  ASSERT_TRUE(usage::record_transcription(std::numeric_limits<double>::quiet_NaN()).ok());
  ASSERT_TRUE(cmd("record_export", {{"durationSecs", 30}}).ok);
  const std::string today = usage::get_today_date_string();
  EXPECT_EQ(dump(days(1)[0]), day(today, 2, 1.5, 2, 0.5));
  EXPECT_EQ(slurp(history()),
            R"({"version":1,"first_use":")" + today + R"(","days":[)" + day(today, 2, 1.5, 2, 0.5) + "]}");
  // Written through a temporary file that does not stay behind.
  for (auto& e : fs::directory_iterator(data_dir())) EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos);
  EXPECT_FALSE(cmd("record_export", {}).ok);
}

TEST_F(Usage, LegacyDaySeedsANewHistory) {
  // The old file's date becomes both first_use and the only day. Its missing figures become zero,
  // and its unknown key is ignored.
  spill(data_dir() / "daily_usage.json", R"({"date":"2024-03-01","videos_processed":3,"other":1})");
  auto loaded = usage::load_history();
  EXPECT_EQ(loaded.first_use, "2024-03-01");
  ASSERT_EQ(loaded.days.size(), 1u);
  EXPECT_EQ(dump(usage::day_json(loaded.days[0])), day("2024-03-01", 3, 0, 0, 0));

  ASSERT_TRUE(usage::record_transcription(60).ok());
  const std::string today = usage::get_today_date_string();
  EXPECT_EQ(slurp(history()), R"({"version":1,"first_use":"2024-03-01","days":[)" + day("2024-03-01", 3, 0, 0, 0) +
                                  "," + day(today, 1, 1.0, 0, 0) + "]}");
  EXPECT_TRUE(fs::exists(data_dir() / "daily_usage.json"));
  // From now on the legacy file is not read again.
  spill(data_dir() / "daily_usage.json", R"({"date":"2020-01-01","videos_processed":9})");
  EXPECT_EQ(usage::load_history().first_use, "2024-03-01");

  // The history must go first, because the old file is consulted only in its absence. Without
  // videos_processed the old file is then unusable and yields no days.
  spill(data_dir() / "daily_usage.json", R"({"date":"2020-01-01"})");
  fs::remove(history());
  EXPECT_TRUE(usage::load_history().days.empty());
}

TEST_F(Usage, ReadingRules) {
  const std::string good_day =
      R"({"date":"2024-01-01","videos_processed":1,"minutes_transcribed":2,"videos_exported":0,"minutes_exported":0.5,"extra":true})";
  spill(history(), R"({"version":7,"first_use":"2023-12-31","days":[)" + good_day + R"(],"more":1})");
  auto h = usage::load_history();
  EXPECT_EQ(h.version, 7u);
  EXPECT_EQ(h.first_use, "2023-12-31");
  ASSERT_EQ(h.days.size(), 1u);
  EXPECT_EQ(h.days[0].minutes_transcribed, 2.0);
  // Recording zero seconds forces a rewrite, which shows what survives a load and save: the
  // unfamiliar version 7 is kept, unknown keys are dropped, and the integer 2 comes back as 2.0.
  ASSERT_TRUE(usage::record_export(0).ok());
  std::string saved = slurp(history());
  EXPECT_EQ(saved.find("extra"), std::string::npos);
  EXPECT_EQ(saved.find("more"), std::string::npos);
  // Searching backwards from position 0 can match only at the start, making this a prefix test;
  // today's record follows further on.
  EXPECT_EQ(
      saved.rfind(
          R"({"version":7,"first_use":"2023-12-31","days":[{"date":"2024-01-01","videos_processed":1,"minutes_transcribed":2.0,)",
          0),
      0u)
      << saved;

  // Each of these counts as no history at all.
  for (
      std::string bad :
      {std::string(
           R"({"version":1,"first_use":"x","days":[{"date":"2024-01-01","videos_processed":1,"minutes_transcribed":2,"videos_exported":0}]})"),
       std::string(R"({"version":1,"version":1,"first_use":"x","days":[]})"),
       std::string(
           R"({"version":1,"first_use":"x","days":[{"date":"d","videos_processed":1.5,"minutes_transcribed":2,"videos_exported":0,"minutes_exported":0}]})"),
       std::string(R"({"version":-1,"first_use":"x","days":[]})"),
       std::string(R"({"version":1,"first_use":"x","days":[]} trailing)"),
       std::string(R"({"version":1,"first_use":"x","days":[)"), std::string(R"({"first_use":"x","days":[]})")}) {
    SCOPED_TRACE(bad);
    spill(history(), bad);
    auto fresh = usage::load_history();
    EXPECT_TRUE(fresh.days.empty());
    // Getting today instead of "x" proves that the whole file was discarded, not just its faulty
    // part.
    EXPECT_EQ(fresh.first_use, usage::get_today_date_string());
  }
}

TEST_F(Usage, CapOf400Records) {
  usage::UsageHistory h;
  h.first_use = "2000-01-01";
  // The dates run from 1990-1000 to 1990-1399. They are not real calendar days, yet they load, and
  // their equal width keeps them in text order.
  for (int i = 0; i < 400; ++i) h.days.push_back({"1990-" + std::to_string(1000 + i), 1, 0, 0, 0});
  ASSERT_TRUE(usage::save_history(h).ok());
  ASSERT_TRUE(usage::record_export(60).ok());
  auto after = usage::load_history();
  ASSERT_EQ(after.days.size(), 400u);
  // Today's record would be the 401st, so the oldest one is dropped. first_use stays, as it is
  // stored separately from the days.
  EXPECT_EQ(after.days.front().date, "1990-1001");
  EXPECT_EQ(after.days.back().date, usage::get_today_date_string());
  EXPECT_EQ(after.first_use, "2000-01-01");
}

// Four threads record transcriptions and four record exports, ten times each at one minute, so
// both counts must reach 40. If two updates read the same old state, one would be lost and a total
// would fall short.
TEST_F(Usage, ConcurrentUpdatesAreSerialised) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 10; ++i) {
        if (t % 2) (void)usage::record_transcription(60);
        else (void)usage::record_export(60);
      }
    });
  for (auto& t : threads) t.join();
  auto today = days(1)[0];
  EXPECT_EQ(today["videos_processed"], 40);
  EXPECT_EQ(today["videos_exported"], 40);
  EXPECT_EQ(today["minutes_exported"], 40.0);
}

TEST_F(Usage, FailedSaveRejectsButStillQueues) {
  // A directory at the file's path makes the save fail.
  fs::create_directories(history() / "inside");  // a folder where the file belongs
  auto a = cmd("record_export", {{"durationSecs", 12}});
  ASSERT_FALSE(a.ok);
  EXPECT_NE(a.error.find("(os error"), std::string::npos) << a.error;
  auto q = telemetry::load_queue();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].kind, "export");
  // The queued event keeps the raw seconds, whereas the history stores minutes.
  EXPECT_EQ(q[0].duration_secs, 12.0);
  // The transcription path ignores the failure but reports it.
  EXPECT_FALSE(usage::record_transcription(1).ok());
}

TEST_F(Usage, SummaryAddsTodayTheMonthAndEveryStoredDay) {
  auto empty = cmd("get_usage_summary");
  ASSERT_TRUE(empty.ok) << empty.error;
  EXPECT_EQ(dump(empty.value),
            R"({"today_minutes_transcribed":0.0,"today_videos_processed":0,"month_minutes_transcribed":0.0,)"
            R"("month_videos_processed":0,"month_videos_exported":0,"month_minutes_exported":0.0,)"
            R"("all_minutes_transcribed":0.0,"all_videos_processed":0,"active_days":0})");
  EXPECT_FALSE(fs::exists(data_dir()));

  const std::string today = usage::get_today_date_string();
  const int day_of_month = std::stoi(today.substr(8, 2));
  // Going back as many days as the day of the month lands on the last day of the previous month:
  // from the 15th, 15 days back.
  const std::string last_of_last_month = usage::date_days_ago(day_of_month);
  // Same month but another year, so a summary that compared only month numbers would wrongly
  // include it.
  const std::string year_ago_same_month = std::to_string(std::stoi(today.substr(0, 4)) - 1) + today.substr(4, 3) +
                                          "-01";
  usage::UsageHistory h;
  h.first_use = "2020-01-01";
  h.days = {
      {usage::date_days_ago(700), 0, 0, 0, 0},    // stored but idle: not an active day
      {usage::date_days_ago(600), 0, 0, 3, 4.0},  // exports only: active, no transcriptions
      {usage::date_days_ago(500), 1, 1.25, 0, 0},
      {year_ago_same_month, 1, 0.5, 0, 0},
      {last_of_last_month, 4, 10, 1, 1},
      {today, 2, 3.5, 1, 2.0},
      {today, 50, 99, 50, 99},  // a repeated date counts once, by its first record
      {last_of_last_month, 50, 99, 50, 99},
  };
  ASSERT_TRUE(usage::save_history(h).ok());
  const std::string before = slurp(history());

  auto a = cmd("get_usage_summary", {{"ignored", 1}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value["today_minutes_transcribed"], 3.5);
  EXPECT_EQ(a.value["today_videos_processed"], 2);
  EXPECT_EQ(a.value["month_minutes_transcribed"], 3.5);
  EXPECT_EQ(a.value["month_videos_processed"], 2);
  EXPECT_EQ(a.value["month_videos_exported"], 1);
  EXPECT_EQ(a.value["month_minutes_exported"], 2.0);
  // First records only: 1.25 + 0.5 + 10 + 3.5 minutes make 15.25, and 1 + 1 + 4 + 2 videos make 8.
  // Five of the six distinct dates are active, the idle one being left out.
  EXPECT_EQ(a.value["all_minutes_transcribed"], 15.25);
  EXPECT_EQ(a.value["all_videos_processed"], 8);
  EXPECT_EQ(a.value["active_days"], 5);
  EXPECT_EQ(slurp(history()), before);  // read only

  // Beyond the 400-day window of the history query, still counted.
  EXPECT_EQ(days(400).front()["date"], usage::date_days_ago(399));

  // An unreadable history gives a successful summary of zeros, not an error.
  spill(history(), "not json");
  auto broken = cmd("get_usage_summary");
  ASSERT_TRUE(broken.ok);
  EXPECT_EQ(broken.value["active_days"], 0);
}

}  // namespace
