#pragma once

#include "common/result.h"

namespace morvela::speech {

// Sends ggml's and whisper.cpp's own log lines to the process log (quiet
// unless MORVELA_LOG is set), then loads ggml's compute back ends, once per
// process. Debian's ggml ships its CPU back end as a module loaded at run
// time; without it, creating a speech model or voice-detector context aborts.
// Every path that creates a context calls it first; the application's start
// does not, so the window does not wait for the probe. Fails, with the speech
// commands' sentence, when the libraries cannot be loaded (speech_library()).
Status load_backends();

}  // namespace morvela::speech
