#pragma once
// whisper.cpp and ggml are loaded at their first use rather than with the
// program (see libraries.cpp for why). Speech recognition is then something
// the machine may lack: every way into the two libraries asks speech_library()
// first and answers its error, and the rest of the program goes on.
#include "common/result.h"

namespace morvela::speech {

// libwhisper (the file named by the WHISPER_LIBRARY setting) and every
// function of it and of ggml that the program calls, loaded once per process.
// The error is the sentence each speech command answers:
// "Speech recognition is not installed: {the loader's reason}".
Status speech_library();

}  // namespace morvela::speech
