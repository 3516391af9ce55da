#pragma once
// What a command module needs: the request, argument decoding with the
// command surface's exact messages, and registration in the command table.
//
//   static Result<ojson> get_thing(Invocation& call) {
//     TRY(std::string path, call.text("path"));
//     ...
//   }
//   MORVELA_COMMAND(get_thing, Mode::Async);
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "common/json.h"
#include "common/result.h"

namespace morvela {

// One request as the transport hands it over.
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

class Invocation {
 public:
  Invocation(App& app, Request req) : app_(app), req_(std::move(req)) {}
  App& app() { return app_; }
  const Request& request() const { return req_; }
  const std::string& name() const { return req_.name; }

  // Required arguments.
  Result<std::string> text(const std::string& key) const;
  Result<bool> boolean(const std::string& key) const;
  Result<uint32_t> u32(const std::string& key) const;
  Result<double> f64(const std::string& key) const;
  Result<json> value(const std::string& key) const;  // any JSON, null included
  Result<std::vector<std::string>> text_list(const std::string& key) const;
  // Optional arguments: missing or null gives nullopt.
  Result<std::optional<std::string>> opt_text(const std::string& key) const;
  Result<std::optional<bool>> opt_boolean(const std::string& key) const;
  Result<std::optional<uint32_t>> opt_u32(const std::string& key) const;
  Result<std::optional<std::vector<std::string>>> opt_text_list(const std::string& key) const;

  // A record or other typed argument: `decode` turns the JSON into T, or gives
  // the reader's error text, which is wrapped into the argument message.
  template <class T>
  Result<T> arg(const std::string& key, const std::function<Result<T>(const json&)>& decode) const {
    const json* v = nullptr;
    if (auto e = lookup(key, false, v); !e.empty()) return Err(e);
    auto r = decode(*v);
    if (!r.ok()) return Err(wrap(key, r.error()));
    return r;
  }
  template <class T>
  Result<std::optional<T>> opt_arg(const std::string& key, const std::function<Result<T>(const json&)>& decode) const {
    const json* v = nullptr;
    if (auto e = lookup(key, true, v); !e.empty()) return Err(e);
    if (!v || v->is_null()) return std::optional<T>();
    auto r = decode(*v);
    if (!r.ok()) return Err(wrap(key, r.error()));
    return std::optional<T>(std::move(r).value());
  }

  // The wrapped message for `key` (public so record decoders can reuse it).
  std::string wrap(const std::string& key, const std::string& inner) const;

 private:
  // Finds the key; "" on success. `v` is null when an optional key is absent.
  std::string lookup(const std::string& key, bool optional, const json*& v) const;
  App& app_;
  Request req_;
};

// The JSON reader's error texts, shared by argument and record decoders.
namespace decode {
std::string describe(const json& v);  // "null", "string \"x\"", "integer `5`", ...
std::string invalid_type(const json& v, const std::string& expected);
Result<std::string> text(const json& v);
Result<bool> boolean(const json& v);
Result<uint32_t> u32(const json& v);
Result<double> f64(const json& v);
Result<float> f32(const json& v);
// A field of a record object: "missing field `name`" when absent.
Result<const json*> field(const json& obj, const char* name, const char* record);
}  // namespace decode

enum class Mode { Sync, Async };
using Handler = std::function<Result<ojson>(Invocation&)>;

struct CommandSpec {
  Mode mode;
  Handler handler;
  // Where the command is registered: the source path from its "src/" or
  // "tests/" folder on (as the build named it), and the line.
  std::string file;
  unsigned line = 0;
};

// The process-wide command table, filled by MORVELA_COMMAND at load time.
std::map<std::string, CommandSpec>& command_table();

struct CommandRegistrar {
  CommandRegistrar(const char* name, Mode mode, Handler handler, const char* file, unsigned line);
};

// The project-relative form of a compiler-given source path ("/x/y/src/a/b.cpp"
// or "../src/a/b.cpp" -> "src/a/b.cpp"); other paths are kept as they are.
std::string source_place(const char* file);

#define MORVELA_COMMAND(fn, mode) \
  static ::morvela::CommandRegistrar MORVELA_CMD_REG_##fn(#fn, (mode), (fn), __FILE__, __LINE__)

}  // namespace morvela
