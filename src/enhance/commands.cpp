// The voice clean-up commands: each decodes its arguments, calls the module's
// plain function and encodes the answer; and the module's start-up task.
#include "enhance/cleanup.h"
#include "enhance/slots.h"
#include "ipc/command.h"
#include "ipc/setup_tasks.h"

namespace morvela::enhance {

namespace {

Result<ojson> enhance_audio(Invocation& call) {
  TRY(std::string path, call.text("path"));
  TRY(Cleanup options, call.arg<Cleanup>("cleanup", decode_cleanup));
  TRY(std::optional<std::string> slot, call.opt_text("slot"));
  TRY(std::string cleaned, enhance::enhance_audio(call.app(), path, options, slot));
  return ojson(cleaned);
}
MORVELA_COMMAND(enhance_audio, Mode::Async);

Result<ojson> cancel_enhance(Invocation& call) {
  TRY(auto slot, call.opt_text("slot"));
  enhance::cancel_enhance(call.app().state<Enhancer>(), slot);
  return ojson(nullptr);
}
MORVELA_COMMAND(cancel_enhance, Mode::Sync);

void remove_killed_partials(App&) { enhance::remove_killed_partials(); }
MORVELA_SETUP_TASK(remove_killed_partials);

}  // namespace

}  // namespace morvela::enhance
