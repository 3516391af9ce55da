#pragma once
// The table of running voice clean-ups: slot name → cancel flag.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace morvela {

struct Enhancer {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> slots;
};

namespace enhance {
// Removes the slot's entry under the lock, then sets its flag; an unknown
// slot changes nothing. `slot` defaults to "preview".
void cancel_enhance(Enhancer& table, const std::optional<std::string>& slot);
}  // namespace enhance

}  // namespace morvela
