#pragma once
// Reads a model file's header and tables the way whisper.cpp will, before the
// file is handed to it. whisper.cpp trusts what it reads: an unknown weight
// type aborts the process, and sizes that do not fit the file make it
// allocate without bound or read past its buffers. These checks refuse only
// what it cannot load safely; every file it loads properly passes.
#include <filesystem>

#include "common/result.h"

namespace morvela {

// A Whisper speech model (hyper-parameters, mel filters, vocabulary, tensors).
// The error says what is wrong, for the diagnostic log, or that the speech
// library cannot be loaded (speech_library()), which says nothing of the file.
Status check_whisper_model(const std::filesystem::path& path);
// A Silero voice-activity model in whisper.cpp's layout.
Status check_vad_model(const std::filesystem::path& path);

}  // namespace morvela
