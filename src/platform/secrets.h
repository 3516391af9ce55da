#pragma once
// The providers' API keys in the desktop's credential store (Secret Service).
// Only the four fixed entry names are accepted. When no store answers, a key
// is kept in memory for this run only; it is never written in plain text.
// Key values never appear in messages or logs.
#include <map>
#include <optional>
#include <string>

#include "common/result.h"

namespace morvela::secrets {

bool is_known_name(const std::string& name);
const char* const* names();  // the four names, null-terminated

// How a write or a removal ended: done in the store (no notice), or done for
// this run only because no store answers (the notice says so and why).
struct Outcome {
  std::optional<std::string> notice;
};

// Reads one entry: the in-memory value of this run first, else the store's.
// nullopt when there is none; an error when the store cannot be reached.
Result<std::optional<std::string>> read(const std::string& name);
// Stores one entry and returns only once the store has answered, which may
// take as long as the store's own password window stays open. When no store
// answers at all, the value is kept in memory for this run (the notice). When
// the store answers without keeping it (a refusal, a dismissed password
// window), nothing changes and the error says why.
Result<Outcome> write(const std::string& name, const std::string& value);
// Removes one entry. When the store cannot remove it, it is gone for this run
// only (the notice).
Result<Outcome> remove(const std::string& name);

}  // namespace morvela::secrets
