/*
 * Signals a running clean-up to stop: moving the flag out keeps it alive after the erase, so it
 * can be set outside the lock.
 */
#include "enhance/slots.h"

namespace morvela::enhance {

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

}  // namespace morvela::enhance
