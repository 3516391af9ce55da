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

// Reads one entry: the in-memory value of this run first, else the store's.
// nullopt when there is none; an error when the store cannot be reached.
Result<std::optional<std::string>> read(const std::string& name);
// Stores one entry. On a store failure the value is kept in memory and the
// error says so.
Status write(const std::string& name, const std::string& value);
Status remove(const std::string& name);

}  // namespace morvela::secrets
