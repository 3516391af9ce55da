/*
 * Drives the enhance_audio and cancel_enhance commands, singly or as a script of steps, and judges
 * them by their answers, their enhance-progress events and what lies in the cache folder. The
 * helpers make clips with ffmpeg, read results back with ffprobe, and pick answers by request id
 * and events by slot out of the lines a script returns. In the cache and cancel tests later
 * requests build on what earlier ones left behind, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "support/support.h"

using namespace morvela;
using morvela::test::IsolatedEnv;
namespace fs = std::filesystem;
namespace media = morvela::test::media;

namespace {

// A few seconds of speech with white noise under it.
fs::path noisy_speech(const fs::path& dir) {
  fs::path speech = media::speech_wav("The quick brown fox jumps over the lazy dog while the kettle boils");
  fs::path out = dir / "noisy speech.wav";
  // The noise source has no end of its own, so duration=first stops the mix with the speech.
  // normalize=0 keeps the speech at its full level instead of scaling both inputs down, and the
  // fixed seed repeats the same noise in each run.
  int rc = test::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", speech.string(), "-f", "lavfi", "-i",
                      "anoisesrc=color=white:amplitude=0.05:sample_rate=22050:seed=3", "-filter_complex",
                      "[0:a][1:a]amix=inputs=2:duration=first:normalize=0", "-ac", "1", out.string()});
  EXPECT_EQ(rc, 0);
  return out;
}

fs::path six_channels(const fs::path& dir) {
  fs::path out = dir / "surround.wav";
  int rc = test::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "sine=frequency=300:duration=1:sample_rate=48000", "-af",
                      "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", out.string()});
  EXPECT_EQ(rc, 0);
  return out;
}

// The cut at the first newline lets callers compare the bare value. Output without a newline is
// returned whole, and a failed ffprobe shows up as a failed comparison, since its exit code is not
// looked at.
std::string probe(const std::string& path, const char* entry) {
  std::string out;
  test::run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", entry, "-of", "csv=p=0", path}, &out);
  return std::string(out.begin(), out.begin() + static_cast<long>(out.find_first_of("\n") == std::string::npos
                                                                      ? out.size()
                                                                      : out.find_first_of("\n")));
}

std::vector<json> events_of(const std::vector<json>& lines, const std::string& slot) {
  std::vector<json> out;
  for (const auto& l : lines)
    if (l.contains("event") && l["event"] == "enhance-progress" && l["payload"]["slot"] == slot)
      out.push_back(l["payload"]);
  return out;
}

// Points into `lines`, which must outlive the result; null when no line has that id.
const json* answer(const std::vector<json>& lines, const std::string& id) {
  for (const auto& l : lines)
    if (l.contains("id") && l["id"] == id) return &l;
  return nullptr;
}

}  // namespace

class EnhanceCommand : public IsolatedEnv {};

TEST_F(EnhanceCommand, RefusesBeforeDoingAnything) {
  // The file does not exist, yet the complaint is about the cleanup: the settings are checked
  // before the path.
  auto off = test::invoke("enhance_audio",
                          {{"path", "/no/such/file.wav"}, {"cleanup", {{"enhance", false}, {"strength", "light"}}}});
  EXPECT_EQ(off.error_message(), "No sound cleanup is switched on.");
  auto silent = test::invoke("enhance_audio", {{"path", media::video_no_audio(1.0).string()},
                                               {"cleanup", {{"enhance", true}, {"strength", "light"}}}});
  EXPECT_EQ(silent.error_message(), "This file has no sound to enhance.");
  auto bad = test::invoke("enhance_audio", {{"path", "/x"}, {"cleanup", {{"strength", "light"}}}});
  EXPECT_EQ(bad.error_message(), "invalid args `cleanup` for command `enhance_audio`: missing field `enhance`");
  // None of the three refusals may have created the cache folder.
  EXPECT_FALSE(fs::exists(cache_dir() / "enhanced"));
}

// A sound stream ffmpeg cannot decode is an error, twice over: no silent track
// is made, cached or answered in its place.
TEST_F(EnhanceCommand, UndecodableSoundIsAnError) {
  json args = {{"path", media::undecodable_sound_wav().string()},
               {"cleanup", {{"enhance", true}, {"strength", "medium"}}}};
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(test::invoke("enhance_audio", args).error_message(), "The sound of this file could not be read.") << i;
  std::error_code ec;
  // The folder may not exist at all; the error code then ends the loop before its first step,
  // where the throwing iterator would fail the test.
  for (fs::directory_iterator it(cache_dir() / "enhanced", ec), end; !ec && it != end; it.increment(ec))
    ADD_FAILURE() << "left in the cache: " << it->path();
}

TEST_F(EnhanceCommand, CleansWithProgressThenAnswersFromTheCache) {
  fs::path clip = noisy_speech(root());
  json args = {{"path", clip.string()}, {"cleanup", {{"enhance", true}, {"strength", "medium"}, {"loudness", true}}}};
  auto lines = test::invoke_script({{{"cmd", "enhance_audio"}, {"id", "a"}, {"args", args}}});
  const json* a = answer(lines, "a");
  ASSERT_TRUE(a && a->contains("ok")) << (a ? a->dump() : "no answer");
  std::string path = (*a)["ok"];
  EXPECT_EQ(fs::path(path).parent_path(), cache_dir() / "enhanced");
  EXPECT_EQ(probe(path, "stream=codec_name"), "flac");
  EXPECT_EQ(probe(path, "stream=sample_rate"), "48000");
  // The noise-suppressed track is cached beside the finished one.
  int flacs = 0;
  for (auto& e : fs::directory_iterator(cache_dir() / "enhanced")) {
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
    ++flacs;
  }
  EXPECT_EQ(flacs, 2);
  auto ev = events_of(lines, "preview");
  ASSERT_FALSE(ev.empty());
  bool process100 = false, polish100 = false;
  // Below any percentage, so a first event at 0 passes; after it the value may repeat but not
  // fall.
  double last_polish = -1;
  for (const auto& e : ev) {
    ASSERT_NE(e["stage"], "download");  // no archive address configured
    if (e["stage"] == "process" && e["percent"] == 100.0) process100 = true;
    if (e["stage"] == "polish") {
      EXPECT_GE(e["percent"].get<double>(), last_polish);
      last_polish = e["percent"];
      if (e["percent"] == 100.0) polish100 = true;
    }
  }
  EXPECT_TRUE(process100);
  EXPECT_TRUE(polish100);

  // The same request again: same path, no events.
  auto again = test::invoke_script({{{"cmd", "enhance_audio"}, {"id", "b"}, {"args", args}}});
  EXPECT_EQ((*answer(again, "b"))["ok"], path);
  EXPECT_TRUE(events_of(again, "preview").empty());

  // Only the polish changed: the cached noise-suppressed track is reused (no "process" stage).
  json boosted = args;
  // The strength stays medium, so the noise suppression would give the same track as before.
  boosted["cleanup"]["boost"] = true;
  auto third = test::invoke_script({{{"cmd", "enhance_audio"}, {"id", "c"}, {"args", boosted}}});
  ASSERT_TRUE(answer(third, "c")->contains("ok"));
  for (const auto& e : events_of(third, "preview")) EXPECT_EQ(e["stage"], "polish");
}

TEST_F(EnhanceCommand, SixChannelsComeOutAsTwo) {
  fs::path clip = six_channels(root());
  auto r = test::invoke("enhance_audio", {{"path", clip.string()},
                                          {"cleanup", {{"enhance", true}, {"strength", "light"}}},
                                          {"slot", "batch"}});
  ASSERT_TRUE(r.ok()) << r.out;
  EXPECT_EQ(probe(r.answer.get<std::string>(), "stream=channels"), "2");
}

TEST_F(EnhanceCommand, ANewerRunOrCancelStopsTheRunInTheSlot) {
  // A long file so the first run is still working when the second arrives.
  fs::path clip = root() / "long.wav";
  ASSERT_EQ(test::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       "anoisesrc=amplitude=0.1:sample_rate=48000:duration=120", clip.string()}),
            0);
  json first = {{"path", clip.string()}, {"cleanup", {{"enhance", true}, {"strength", "light"}}}};
  // Other settings than the first, with noise suppression off, so this run has its own result to
  // finish and must succeed after displacing the first.
  json second = {{"path", clip.string()}, {"cleanup", {{"enhance", false}, {"strength", "light"}, {"hum", "50"}}}};
  // The third run must really work (not a cache hit of an earlier run), so it asks for another strength.
  json third = {{"path", clip.string()}, {"cleanup", {{"enhance", true}, {"strength", "strong"}}}};
  // Unawaited requests let the script go on while they run. The first wait_event holds the second
  // request back until the first is really at work. After the third, `more` asks for a further
  // event, since the first run has already sent some, and the cancel then meets a run in progress.
  auto lines = test::invoke_script({
      {{"cmd", "enhance_audio"}, {"id", "first"}, {"args", first}, {"await", false}},
      {{"wait_event", "enhance-progress"}, {"count", 1}},
      {{"cmd", "enhance_audio"}, {"id", "second"}, {"args", second}, {"await", false}},
      {{"wait", "all"}},
      {{"cmd", "enhance_audio"}, {"id", "third"}, {"args", third}, {"await", false}},
      {{"wait_event", "enhance-progress"}, {"more", 1}},
      {{"cmd", "cancel_enhance"}, {"id", "cancel"}, {"args", json::object()}},
      {{"wait", "all"}},
  });
  EXPECT_EQ((*answer(lines, "first"))["error"], "Enhancement cancelled");
  EXPECT_TRUE(answer(lines, "second")->contains("ok"));
  EXPECT_EQ((*answer(lines, "third"))["error"], "Enhancement cancelled");
  EXPECT_TRUE((*answer(lines, "cancel"))["ok"].is_null());
  for (auto& e : fs::directory_iterator(cache_dir() / "enhanced"))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << "partial left: " << e.path();
}

TEST_F(EnhanceCommand, PolishRemovesHumAndReachesTheLoudnessTarget) {
  // A voice-like signal (a pulse train through a formant-ish band) with 50 Hz hum.
  fs::path clip = root() / "hum.wav";
  // Six seconds in which the hum is a steady 0.05, while the 220 Hz voice swings three times a
  // second between 0.01 and 0.05 (0.05 times 0.2 to 1.0).
  ASSERT_EQ(test::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       "aevalsrc=0.05*sin(2*PI*50*t)+0.05*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*3*t)):s=48000:d=6",
                       clip.string()}),
            0);
  // The filters write their reports to standard error, so that is what comes back; the null output
  // throws the sound away.
  auto measure = [](const std::string& path, const std::string& filter) {
    std::string out, err;
    test::run({"ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af", filter, "-f", "null", "-"}, &out, &err);
    return err;
  };
  // Measures a narrow band: with a Q of 20 it is 2.5 Hz wide at 50 Hz and 11 Hz wide at 220 Hz,
  // which keeps hum and voice apart. The last report in the log is the overall one, and 13 is the
  // length of its label.
  auto level = [&](const std::string& path, int hz) {
    std::string log = measure(path, "bandpass=f=" + std::to_string(hz) +
                                        ":width_type=q:w=20,astats=metadata=0:measure_overall=RMS_level");
    auto pos = log.rfind("RMS level dB:");
    return std::stod(log.substr(pos + 13));
  };
  // Hum relative to the voice, so the loudness gain does not count.
  auto hum_over_voice = [&](const std::string& path) { return level(path, 50) - level(path, 220); };
  auto r = test::invoke("enhance_audio",
                        {{"path", clip.string()},
                         {"cleanup", {{"enhance", false}, {"strength", "light"}, {"hum", "50"}, {"loudness", true}}}});
  ASSERT_TRUE(r.ok()) << r.out;
  std::string out = r.answer.get<std::string>();
  // Compares the ratios before and after: if the hum stood 3 dB over the voice in the clip, it
  // must be at least 17 dB under it in the result.
  EXPECT_LE(hum_over_voice(out) - hum_over_voice(clip.string()), -20.0);
  std::string log = measure(out, "ebur128");
  // ebur128 logs running values as it goes; the last "I:" is the one in the closing summary.
  // Anything from -15.5 to -12.5 passes.
  auto pos = log.rfind("I:");
  double integrated = std::stod(log.substr(pos + 2));
  EXPECT_NEAR(integrated, -14.0, 1.5);
}

// At start, partial tracks older than a day (left by a clean-up that was
// killed) are removed; a younger one may be another process's work in
// progress, and finished tracks stay for the pruning to decide.
TEST_F(EnhanceCommand, KilledCleanUpsLeaveNoPartialsForEver) {
  const fs::path folder = cache_dir() / "enhanced";
  fs::create_directories(folder);
  const auto now = fs::file_time_type::clock::now();
  // The limit is one day, with 48 hours and 1 hour on its two sides. The last name contains
  // .part.flac without ending in it, so it does not count as a partial despite its age.
  struct Entry {
    const char* name;
    std::chrono::hours age;
    bool stays;
  } entries[] = {
      {"0123456789abcdef.0123456789abcdef0123456789abcdef.part.flac", std::chrono::hours(48), false},
      {"0123456789abcdef.fedcba9876543210fedcba9876543210.part.flac", std::chrono::hours(1), true},
      {"0123456789abcdef.flac", std::chrono::hours(48), true},
      {"notes.part.flac.txt", std::chrono::hours(48), true},
  };
  for (const auto& e : entries) {
    std::ofstream(folder / e.name) << "audio";
    // Set after the stream has closed, as writing would bring the time back to now.
    fs::last_write_time(folder / e.name, now - e.age);
  }
  // The script does nothing but sleep, which gives the removal at start 800 ms to finish before
  // the folder is checked.
  test::invoke_script({{{"sleep_ms", 800}}}, "", true);
  for (const auto& e : entries) EXPECT_EQ(fs::exists(folder / e.name), e.stays) << e.name;
}
