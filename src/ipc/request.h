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

// A key that one object of the arguments named more than once. `path` leads
// from the arguments object to that object, one member key or array index
// (in decimal) per step.
struct RepeatedKey {
  std::vector<std::string> path;
  std::string key;
};
using RepeatedKeys = std::vector<RepeatedKey>;

struct Request {
  std::string name;
  // Named arguments (a JSON object), or a raw byte body with headers.
  json args = json::object();
  // Where `args` came from text whose objects repeated a key: `args` keeps
  // the last value of each, as every reader expects, and a reader that must
  // refuse a repeat finds it here. Only repeats inside kept values are listed.
  RepeatedKeys repeated;
  bool raw = false;
  std::vector<uint8_t> body;
  std::map<std::string, std::string> headers;  // names in lower case
};

// Answers a request exactly once: a JSON value, or an error message.
using Responder = std::function<void(Result<ojson>)>;

}  // namespace morvela
