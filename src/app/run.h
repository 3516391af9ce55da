#pragma once
#include "common/result.h"
#include "platform/app_context.h"

namespace morvela {

// Start-up of the windowed application; runs the event loop and returns the
// process's exit status when the window has closed.
int run(int argc, char** argv);

namespace run_detail {
// The application context: the embedded configuration checked against the
// embedded interface. Called once, on the context-building thread.
Result<AppContext> inner();
}  // namespace run_detail

}  // namespace morvela
