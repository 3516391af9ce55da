#include "enhance/slots.h"

#include "ipc/command.h"

namespace morvela {

namespace enhance {
void cancel_enhance(Enhancer& table, const std::optional<std::string>& slot) {
  std::shared_ptr<std::atomic<bool>> flag;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.slots.find(slot.value_or("preview"));
    if (it == table.slots.end()) return;
    flag = std::move(it->second);
    table.slots.erase(it);
  }
  if (flag) flag->store(true);
}
}  // namespace enhance

static Result<ojson> cancel_enhance(Invocation& call) {
  TRY(auto slot, call.opt_text("slot"));
  enhance::cancel_enhance(call.app().state<Enhancer>(), slot);
  return ojson(nullptr);
}
MORVELA_COMMAND(cancel_enhance, Mode::Sync);

}  // namespace morvela
