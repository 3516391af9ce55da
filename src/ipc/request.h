#pragma once
// One request as the transport hands it over, and the way it is answered.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace morvela {

struct Request {
  std::string name;
  // Named arguments (a JSON object), or a raw byte body with headers.
  json args = json::object();
  bool raw = false;
  std::vector<uint8_t> body;
  std::map<std::string, std::string> headers;  // names in lower case
};

// Answers a request exactly once: a JSON value, or an error message.
using Responder = std::function<void(Result<ojson>)>;

}  // namespace morvela
