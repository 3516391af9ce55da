#pragma once
// JSON conventions: records are written with `ojson` (keys in declaration
// order); generic values (project documents) use `json`, whose objects keep
// their members sorted by key. nlohmann writes whole floats with a decimal
// point and non-finite floats as null, as the command surface expects.
#include <nlohmann/json.hpp>
#include <string>

namespace morvela {
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Compact text of a value.
inline std::string dump(const ojson& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }
inline std::string dump(const json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }
}  // namespace morvela
