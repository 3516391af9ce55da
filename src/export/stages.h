#pragma once
// The stages of an export job behind the export commands: each takes the
// decoded arguments and the jobs table, and gives its answer or the sentence
// the page shows.
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "export/jobs.h"
#include "export/options.h"
#include "ipc/app.h"

namespace morvela::exporting {

// Checks the options against the probed source, starts the encoder and the
// job's threads, and enters the job in the table; gives its id.
Result<std::string> start_export(App& app, const ExportOptions& o);

// A batch of caption frames as the page sent it: raw bytes only when `raw`,
// deflated when the page said so.
struct FrameBatch {
  bool raw = false;
  const std::vector<uint8_t>& body;
  bool deflated = false;
};

// Hands a batch to the job's frame writer; a job that stopped taking frames
// answers with what stopped it.
Status send_frames(Exports& exports, const std::string& id, const FrameBatch& batch);

// Closes the job's input, waits for its encoder and moves the output into
// place; gives the final path.
Result<std::string> finish_export(App& app, const std::string& id);

// Stops the job's encoder and removes its partial output; a job that is not
// running is no error.
Status cancel_export(Exports& exports, const std::string& id);

// The exported file or folder, made absolute, when it is still there.
Result<std::string> existing_export(const std::string& path);

}  // namespace morvela::exporting
