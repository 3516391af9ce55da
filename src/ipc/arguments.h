#pragma once
// Argument decoding with the command surface's exact messages, over one
// request: the named arguments of a command or of a shell facility.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "ipc/request.h"

namespace morvela {

// Parses JSON text as json::parse does, without exceptions: a discarded
// value when the text is not JSON, and the last value of a key that an object
// gives twice. Every such repeat is also added to `repeated`, in the order
// met, except those inside a value that a later repeat replaced.
json parse_noting_repeats(std::string_view text, RepeatedKeys& repeated);
// The repeats inside member or element `step` of a value, with paths from there.
RepeatedKeys repeats_inside(const RepeatedKeys& repeated, const std::string& step);

class Arguments {
 public:
  explicit Arguments(Request req) : req_(std::move(req)) {}
  const Request& request() const { return req_; }
  const std::string& name() const { return req_.name; }

  // Required arguments.
  Result<std::string> text(const std::string& key) const;
  Result<bool> boolean(const std::string& key) const;
  Result<uint32_t> u32(const std::string& key) const;
  Result<double> f64(const std::string& key) const;
  Result<json> value(const std::string& key) const;  // any JSON, null included
  // Optional arguments: missing or null gives nullopt.
  Result<std::optional<std::string>> opt_text(const std::string& key) const;
  Result<std::optional<bool>> opt_boolean(const std::string& key) const;
  Result<std::optional<uint32_t>> opt_u32(const std::string& key) const;
  Result<std::optional<std::vector<std::string>>> opt_text_list(const std::string& key) const;

  // A record or other typed argument: `decode` turns the JSON into T, or gives
  // the reader's error text, which is wrapped into the argument message.
  template <class T>
  Result<T> arg(const std::string& key, const std::function<Result<T>(const json&)>& decode) const {
    TRY(const json* v, lookup(key, false));
    auto r = decode(*v);
    if (!r.ok()) return Err(wrap(key, r.error()));
    return r;
  }
  // The same for a reader that refuses keys given twice: `decode` also gets
  // the keys that objects inside the argument's value repeated, with paths
  // from that value.
  template <class T>
  Result<T> arg(const std::string& key,
                const std::function<Result<T>(const json&, const RepeatedKeys&)>& decode) const {
    return arg<T>(key, [&](const json& v) { return decode(v, repeats_inside(req_.repeated, key)); });
  }
  template <class T>
  Result<std::optional<T>> opt_arg(const std::string& key, const std::function<Result<T>(const json&)>& decode) const {
    TRY(const json* v, lookup(key, true));
    if (!v || v->is_null()) return std::optional<T>();
    auto r = decode(*v);
    if (!r.ok()) return Err(wrap(key, r.error()));
    return std::optional<T>(std::move(r).value());
  }

  // The wrapped message for `key` (public so record decoders can reuse it).
  std::string wrap(const std::string& key, const std::string& inner) const;

 private:
  // The key's value; null when an optional key is absent.
  Result<const json*> lookup(const std::string& key, bool optional) const;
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

// How a command surface words the faults of an enumerator's object form.
struct EnumWording {
  const char* not_text_or_object;  // what a value of another type was expected to be
  const char* member_not_null;     // what a member's value was expected to be
  bool counts_members;             // "invalid length N, expected map with a single key", else "invalid value: map, ..."
};
// An enumerator given as one of `names` (compared exactly), or as an object
// with exactly one member so named whose value is null; gives its index.
Result<size_t> enumerator(const json& v, const std::vector<const char*>& names, const EnumWording& wording);
}  // namespace decode

}  // namespace morvela
