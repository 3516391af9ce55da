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

#include "export/jobs.h"
#include "export/options.h"
#include "ipc/app.h"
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

// What a whole export writes, so that an encoder which succeeds short of it
// (its source stopped being readable, or the caption frames ran out) is a
// failure, not a finished file.
struct ExpectedLength {
  double picture = 0;          // seconds of picture in the output
  double source_duration = 0;  // how long the streams read from the source last
  double fps = 30;
  std::vector<Range> keep;      // kept ranges on the source timeline; empty without cuts
  bool source_picture = false;  // the picture is the source's own, which can end early
};

// How long the picture of a written output lasts: the picture stream's own
// length, or for a PNG sequence its frames at the export's rate.
Result<double> written_picture(const std::filesystem::path& part, OutputFormat format, double fps);

// The sentence for an output whose picture (`written` seconds) ended short of
// the expected length, or nothing when it is whole. `captions_end` is where
// the caption stream ended, in seconds of output, once it has.
std::optional<std::string> short_picture(const ExpectedLength& expected, double written,
                                         std::optional<double> captions_end);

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
  // The frame writer's: where its stream ended, and the failure it met
  // (which is the export's answer, not the length it left).
  std::shared_ptr<std::atomic<int64_t>> captions_end;
  std::shared_ptr<ErrorSlot> writer_error;
  double total_us = 1;
  double duration = 0;
  std::optional<ExpectedLength> expected;
  std::filesystem::path part;
  OutputFormat format = OutputFormat::Mp4;
  int progress_fd = -1;
};

Status monitor_export(MonitorInputs in);

}  // namespace morvela::exporting
