/*
 * Turns the JSON arguments of a command into typed values, or into an error sentence that names
 * what was expected. The typed getters pair a key with a decoder and pass both to arg or opt_arg,
 * while the decoders know nothing of keys or commands. Separately, a builder driven by parser
 * events reads JSON text and records object keys that occur more than once, each with the path to
 * its object. That record can then be narrowed step by step as a caller descends into the value.
 */
#include "ipc/arguments.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/text.h"

namespace morvela {

std::string Arguments::wrap(const std::string& key, const std::string& inner) const {
  return "invalid args `" + key + "` for command `" + req_.name + "`: " + inner;
}

// A null pointer means an optional key was absent; a key present with JSON null gives a pointer to
// that null value instead. Arguments that are not an object count as lacking the key, while a
// bytes payload is an error even for an optional one. The pointer leads into the request's own
// arguments and must not outlive them.
Result<const json*> Arguments::lookup(const std::string& key, bool optional) const {
  if (req_.raw)
    return Err(wrap(key, "command " + req_.name + " expected a value for key " + key +
                             " but the IPC call used a bytes payload"));
  if (req_.args.is_object()) {
    auto it = req_.args.find(key);
    if (it != req_.args.end()) return &*it;
  }
  if (optional) return static_cast<const json*>(nullptr);
  return Err(wrap(key, "command " + req_.name + " missing required key " + key));
}

namespace {

// Builds the value as the plain parser does, while keeping the place of every
// open object and array so that a repeated key can be noted where it occurs.
// (The parser's callback form would serve too, but reads many times slower.)
class NotingBuilder {
 public:
  explicit NotingBuilder(RepeatedKeys& repeated) : repeated_(repeated), first_new_(repeated.size()) {}
  json take() { return std::move(root_); }

  bool null() { return add(nullptr); }
  bool boolean(bool v) { return add(v); }
  bool number_integer(json::number_integer_t v) { return add(v); }
  bool number_unsigned(json::number_unsigned_t v) { return add(v); }
  bool number_float(json::number_float_t v, const json::string_t&) { return add(v); }
  bool string(json::string_t& v) { return add(std::move(v)); }
  bool binary(json::binary_t& v) { return add(json::binary(std::move(v))); }
  bool start_object(size_t) { return open(json::object()); }
  bool start_array(size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // Returning false makes sax_parse stop and report failure.
  bool parse_error(size_t, const std::string&, const json::exception&) { return false; }

  bool key(json::string_t& k) {
    Open& top = open_.back();
    top.key = k;
    // Must be checked here, before place creates the slot for this key; afterwards every key would
    // look repeated.
    if (top.value->contains(k)) note_repeat();
    return true;
  }

 private:
  struct Open {
    // Points into the parent container. It stays valid because nothing is added to a parent while
    // its child is open, so the parent's storage cannot move.
    json* value;
    std::string key;  // the member being read, for an object
  };

  // Places a value where the next one goes and gives its address.
  json* place(json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Open& top = open_.back();
    if (top.value->is_array()) {
      top.value->push_back(std::move(v));
      return &top.value->back();
    }
    // For a repeated key this finds the existing slot, so the last value wins.
    json& slot = (*top.value)[top.key];
    slot = std::move(v);
    return &slot;
  }
  bool add(json v) {
    place(std::move(v));
    return true;
  }
  bool open(json v) {
    open_.push_back({place(std::move(v)), {}});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  // The key just read is already in the innermost object: its earlier value
  // goes, and with it the repeats noted inside that value.
  void note_repeat() {
    RepeatedKey here;
    // The innermost object is left out, since its key is stored apart. An array's step is its last
    // index, as the element being read is already in it: for {"a":[{"b":1,"b":2}]} the path is
    // "a", "0" and the key "b".
    for (size_t i = 0; i + 1 < open_.size(); ++i) {
      const Open& o = open_[i];
      here.path.push_back(o.value->is_array() ? std::to_string(o.value->size() - 1) : o.key);
    }
    here.key = open_.back().key;
    std::vector<std::string> inside = here.path;
    inside.push_back(here.key);
    // Matches records whose path runs through the replaced value. In {"a":{"b":1,"b":2},"a":3} the
    // note about "b" has path "a" and goes, leaving only the one about "a". Earlier notes about
    // the same key have the shorter parent path and stay, so a key given three times is noted
    // twice.
    auto within = [&](const RepeatedKey& r) {
      return r.path.size() >= inside.size() && std::equal(inside.begin(), inside.end(), r.path.begin());
    };
    repeated_.erase(std::remove_if(repeated_.begin() + static_cast<std::ptrdiff_t>(first_new_), repeated_.end(),
                                   within),
                    repeated_.end());
    repeated_.push_back(std::move(here));
  }

  RepeatedKeys& repeated_;
  // Entries before this index came from the caller and are never erased here.
  const size_t first_new_;
  json root_;
  std::vector<Open> open_;
};

}  // namespace

json parse_noting_repeats(std::string_view text, RepeatedKeys& repeated) {
  const size_t before = repeated.size();
  NotingBuilder builder(repeated);
  if (!json::sax_parse(text.begin(), text.end(), &builder)) {
    // Drops what the failed parse noted but keeps the caller's earlier entries; the caller must
    // test the result with is_discarded().
    repeated.resize(before);
    return json(json::value_t::discarded);
  }
  return builder.take();
}

// Paths in the result are relative to the chosen member: with step "a", path "a", "0" becomes "0".
// A repeat with an empty path belongs to the outer object itself and is left out.
RepeatedKeys repeats_inside(const RepeatedKeys& repeated, const std::string& step) {
  RepeatedKeys out;
  for (const auto& r : repeated)
    if (!r.path.empty() && r.path.front() == step) out.push_back({{r.path.begin() + 1, r.path.end()}, r.key});
  return out;
}

namespace decode {

std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + shortest(v.get<double>()) + "`";
    case json::value_t::string:
      // Dumping adds the quotes and escapes; the replace handler turns invalid UTF-8 into
      // replacement characters where the default would throw.
      return "string " + json(v.get<std::string>()).dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const json& v, const std::string& expected) {
  return "invalid type: " + describe(v) + ", expected " + expected;
}

Result<std::string> text(const json& v) {
  if (!v.is_string()) return Err(invalid_type(v, "a string"));
  return v.get<std::string>();
}

Result<bool> boolean(const json& v) {
  if (!v.is_boolean()) return Err(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

Result<uint32_t> u32(const json& v) {
  // The library also counts unsigned values as integers, so this test comes first; reading a huge
  // unsigned value as int64_t could wrap. Floating point numbers are refused, even 3.0.
  if (v.is_number_unsigned()) {
    uint64_t x = v.get<uint64_t>();
    if (x > std::numeric_limits<uint32_t>::max())
      return Err("invalid value: integer `" + std::to_string(x) + "`, expected u32");
    return static_cast<uint32_t>(x);
  }
  if (v.is_number_integer()) {
    int64_t x = v.get<int64_t>();
    if (x < 0 || x > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
      return Err("invalid value: integer `" + std::to_string(x) + "`, expected u32");
    return static_cast<uint32_t>(x);
  }
  return Err(invalid_type(v, "u32"));
}

Result<double> f64(const json& v) {
  // Integers are accepted too; beyond 2^53 they may be rounded.
  if (!v.is_number()) return Err(invalid_type(v, "f64"));
  return v.get<double>();
}

Result<float> f32(const json& v) {
  if (!v.is_number()) return Err(invalid_type(v, "f32"));
  return static_cast<float>(v.get<double>());
}

// A member that holds null counts as present, so refusing it is left to the decoder applied next.
// The pointer is into obj and lasts no longer than it does.
Result<const json*> field(const json& obj, const char* name, const char* record) {
  if (!obj.is_object()) return Err(invalid_type(obj, std::string("struct ") + record));
  auto it = obj.find(name);
  if (it == obj.end()) return Err(std::string("missing field `") + name + "`");
  return &*it;
}

// Accepts a name as text or as the single key of an object whose value is null. The answer is an
// index into names, so their order must agree with what the caller maps it to. With names "x" and
// "y", both "y" and {"y":null} give 1, while {"y":3} is an error.
Result<size_t> enumerator(const json& v, const std::vector<const char*>& names, const EnumWording& wording) {
  auto match = [&](const std::string& s) -> Result<size_t> {
    for (size_t i = 0; i < names.size(); ++i)
      if (s == names[i]) return i;
    std::string expected = "one of ";
    for (size_t i = 0; i < names.size(); ++i) expected += std::string(i ? ", `" : "`") + names[i] + "`";
    return Err("unknown variant `" + s + "`, expected " + expected);
  };
  if (v.is_string()) return match(v.get<std::string>());
  if (v.is_object()) {
    if (v.size() != 1)
      return Err(wording.counts_members
                     ? "invalid length " + std::to_string(v.size()) + ", expected map with a single key"
                     : std::string("invalid value: map, expected map with a single key"));
    auto it = v.begin();
    // The key is judged before its value, so an unknown name is reported even when the value is
    // wrong too.
    TRY(size_t i, match(it.key()));
    if (!it.value().is_null()) return Err(invalid_type(it.value(), wording.member_not_null));
    return i;
  }
  return Err(invalid_type(v, wording.not_text_or_object));
}

}  // namespace decode

template <class T>
static Result<T> required(const Arguments& call, const std::string& key, Result<T> (*dec)(const json&)) {
  return call.arg<T>(key, dec);
}

Result<std::string> Arguments::text(const std::string& key) const {
  return required<std::string>(*this, key, decode::text);
}
Result<bool> Arguments::boolean(const std::string& key) const { return required<bool>(*this, key, decode::boolean); }
Result<uint32_t> Arguments::u32(const std::string& key) const { return required<uint32_t>(*this, key, decode::u32); }
Result<double> Arguments::f64(const std::string& key) const { return required<double>(*this, key, decode::f64); }

Result<json> Arguments::value(const std::string& key) const {
  // Accepts any JSON type and returns a copy, which does not depend on the request's lifetime.
  return arg<json>(key, [](const json& v) -> Result<json> { return v; });
}

static Result<std::vector<std::string>> decode_text_list(const json& v) {
  if (!v.is_array()) return Err(decode::invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  for (const auto& e : v) {
    // One element of another type fails the whole list; an empty array gives an empty list.
    if (!e.is_string()) return Err(decode::invalid_type(e, "a string"));
    out.push_back(e.get<std::string>());
  }
  return out;
}

Result<std::optional<std::string>> Arguments::opt_text(const std::string& key) const {
  return opt_arg<std::string>(key, decode::text);
}
Result<std::optional<bool>> Arguments::opt_boolean(const std::string& key) const {
  return opt_arg<bool>(key, decode::boolean);
}
Result<std::optional<uint32_t>> Arguments::opt_u32(const std::string& key) const {
  return opt_arg<uint32_t>(key, decode::u32);
}
Result<std::optional<std::vector<std::string>>> Arguments::opt_text_list(const std::string& key) const {
  return opt_arg<std::vector<std::string>>(key, decode_text_list);
}

}  // namespace morvela
