#include "speech/backends.h"

#include <ggml-backend.h>
#include <ggml.h>
#include <whisper.h>

#include <mutex>
#include <string>

#include "common/log.h"
#include "speech/libraries.h"

namespace morvela::speech {

namespace {

// ggml hands over text in pieces: usually whole lines, sometimes a line in
// several calls, the later ones marked as continuing the earlier. Each thread
// gathers its own pieces and writes each line at its first piece's level.
struct Pending {
  std::string text;
  log::Level level = log::Level::info;
};

log::Level level_of(ggml_log_level level, log::Level previous) {
  switch (level) {
    case GGML_LOG_LEVEL_DEBUG: return log::Level::debug;
    case GGML_LOG_LEVEL_WARN: return log::Level::warn;
    case GGML_LOG_LEVEL_ERROR: return log::Level::error;
    case GGML_LOG_LEVEL_CONT: return previous;
    default: return log::Level::info;
  }
}

void library_line(ggml_log_level level, const char* text, void*) {
  thread_local Pending pending;
  if (level != GGML_LOG_LEVEL_CONT) {
    if (!pending.text.empty()) log::write(pending.level, pending.text);  // a line left open
    pending.text.clear();
    pending.level = level_of(level, pending.level);
  }
  if (!text) return;
  for (const char* c = text; *c; ++c) {
    if (*c != '\n') {
      pending.text.push_back(*c);
      continue;
    }
    log::write(pending.level, pending.text);
    pending.text.clear();
  }
}

}  // namespace

Status load_backends() {
  TRY_STATUS(speech_library());
  static std::once_flag once;
  std::call_once(once, [] {
    ggml_log_set(library_line, nullptr);
    whisper_log_set(library_line, nullptr);
    ggml_backend_load_all();
  });
  return ok_status();
}

}  // namespace morvela::speech
