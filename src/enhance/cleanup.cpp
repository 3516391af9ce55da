// The voice clean-up: a media file's voice track cleaned in a slot, repeated
// requests answered from the cache.
#include "enhance/cleanup.h"

#include <exception>

#include "common/text.h"
#include "enhance/cache.h"
#include "enhance/model.h"
#include "enhance/polish.h"
#include "enhance/slots.h"
#include "enhance/suppress_pass.h"
#include "media/probe.h"
#include "media/tools.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/runtime.h"

namespace morvela::enhance {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kCacheLimit = 4294967296ULL;
// In seconds, 86400: the age a partial file must pass before start-up removes it.
constexpr int64_t kDay = 24 * 3600;

// Channels to process, 1 or 2, for the first audio stream. A failed probe or an unreadable answer
// counts as 1, and surround sound is reduced to 2: "6" gives 2.
uint64_t channel_count(const std::string& path) {
  auto r = run_process(bundled_tool("ffprobe"), {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                 "stream=channels", "-of", "csv=p=0", tool_path_arg(path)});
  if (!r.ok()) return 1;
  std::string text(trim_ascii_space(utf8_lossy(r->out)));
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  if (text.empty()) return 1;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 1;
    n = n * 10 + static_cast<uint64_t>(c - '0');
    // Stops before a long run of digits can overflow n; the answer is 2 by then anyway.
    if (n > 1000000) break;
  }
  return n >= 2 ? 2 : 1;
}

// Runs a pass on the blocking pool; an escaped exception becomes "Enhancement crashed".
template <class F>
Status on_blocking_pool(F&& pass) {
  return run_blocking(std::forward<F>(pass), "Enhancement crashed: ");
}

}  // namespace

void remove_killed_partials() {
  auto cache = paths::cache_dir();
  if (cache.ok()) remove_stale_partials(*cache / "enhanced", kDay);
}

Status run_cleanup(App& app, const std::string& path, const std::string& slot, const fs::path& final_path,
                   double duration, const Cleanup& options, const CancelFlag& cancel) {
  // Makes a progress callback for one stage. The slot is copied into it but the App is held by
  // reference, so the App must outlive the callback.
  auto emitter = [&app, slot](const char* stage) {
    return [&app, slot, stage](double percent) {
      ojson p;
      p["slot"] = slot;
      p["stage"] = stage;
      p["percent"] = percent;
      app.emit("enhance-progress", p);
    };
  };
  uint64_t channels = channel_count(path);
  std::string next_input = path;
  if (options.enhance) {
    // The suppressed track is cached under the strength alone, so changing hum, boost or loudness
    // later repeats only the polish. With none of these three on, this key equals the one
    // enhance_audio builds, and the suppressed file is itself the final track.
    TRY(fs::path suppressed, cache_path(path, CacheKey{options.strength, Hum::Off, false, false}));
    std::error_code ec;
    if (fs::is_regular_file(suppressed, ec)) {
      next_input = suppressed.string();
    } else {
      TRY(std::optional<fs::path> model, ensure_model(emitter("download")));
      // ensure_model is not given the cancel flag, so a cancel that came during the download is
      // noticed here, before the long pass starts.
      if (cancel->load()) return Err("Enhancement cancelled");
      Progress process = emitter("process");
      TRY_STATUS(on_blocking_pool(
          [&] { return clean_track(path, suppressed, model, duration, options.strength, channels, cancel, process); }));
      next_input = suppressed.string();
    }
  }
  if (options.wants_polish()) {
    Progress polish = emitter("polish");
    // Reads the suppressed track when enhancement ran or was cached, else the source itself.
    TRY_STATUS(on_blocking_pool(
        [&] { return polish_track(next_input, final_path, options, duration, channels, cancel, polish); }));
  }
  return ok_status();
}

Result<std::string> enhance_audio(App& app, const std::string& path, const Cleanup& options,
                                  const std::optional<std::string>& slot_arg) {
  if (!options.wants_anything()) return Err("No sound cleanup is switched on.");
  std::string slot = slot_arg.value_or("preview");
  TRY(VideoInfo info, get_video_info(path));
  if (!info.has_audio) return Err("This file has no sound to enhance.");
  // Without enhancement the strength is left out, so requests that differ only in an unused
  // strength share one cached track.
  CacheKey final_key{options.enhance ? std::optional<Strength>(options.strength) : std::nullopt, options.hum,
                     options.boost, options.loudness};
  TRY(fs::path final_path, cache_path(path, final_key));
  std::error_code ec;
  // Answered before the slot is touched, so a cached track does not displace a run in progress.
  if (fs::is_regular_file(final_path, ec)) return path_text(final_path);

  Enhancer& table = app.state<Enhancer>();
  // One flag per run; its address also tells this run from a later one in the same slot.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard<std::mutex> lock(table.lock);
    // A slot not used before gets a null entry here, hence the test before the store.
    auto& entry = table.slots[slot];
    if (entry) entry->store(true);  // a newer run displaces the one in the slot
    entry = flag;
  }
  // Runs without the table's lock, so that a newer run can still reach the flag and displace this
  // one.
  Status run = run_cleanup(app, path, slot, final_path, info.duration, options, flag);
  {
    std::lock_guard<std::mutex> lock(table.lock);
    auto it = table.slots.find(slot);
    // Frees the slot only if it still holds this run's flag. After a displacement the entry
    // belongs to the newer run, and erasing it would leave that run out of reach of a cancel.
    if (it != table.slots.end() && it->second == flag) table.slots.erase(it);
  }
  // Returned only after the slot is freed, so a failed run leaves no entry behind.
  if (!run.ok()) return run.err();
  // The new track is passed as the one to keep, so that pruning does not remove the file about to
  // be returned.
  prune_cache(final_path.parent_path(), kCacheLimit, final_path);
  return path_text(final_path);
}

}  // namespace morvela::enhance
