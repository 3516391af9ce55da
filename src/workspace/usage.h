#pragma once
#include "common/result.h"

namespace morvela::usage {

// Counts one finished transcription of `duration_secs` seconds of media in
// today's statistics and queues a usage event. Callers ignore the result.
Status record_transcription(double duration_secs);

}  // namespace morvela::usage
