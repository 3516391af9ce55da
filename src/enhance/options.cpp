/*
 * Turns the JSON `cleanup` argument into a Cleanup and maps a strength to its name and its
 * attenuation cap in dB. The object and array shapes share the same field readers, so a value is
 * judged alike in either. The first fault ends the decoding and its text is returned.
 */
#include "enhance/options.h"

#include "ipc/arguments.h"

namespace morvela::enhance {

namespace {

Result<bool> read_bool(const json& v) { return decode::boolean(v); }

// An enumerator: its text, or an object with exactly one member, named by the
// enumerator, whose value is null.
template <class E>
Result<E> read_enum(const json& v, const char* type, const std::vector<const char*>& names) {
  const std::string expected = std::string("enum ") + type;
  TRY(size_t i, decode::enumerator(v, names, {expected.c_str(), "unit variant", true}));
  return static_cast<E>(i);
}

// Position carries the meaning: read_enum casts the index to the enumerator and strength_name
// indexes with it, so both lists must keep the order of their enums; "medium" at 1 is
// Strength::Medium.
const std::vector<const char*> kStrengths = {"light", "medium", "strong"};
const std::vector<const char*> kHums = {"off", "50", "60"};

Result<Strength> read_strength(const json& v) { return read_enum<Strength>(v, "Strength", kStrengths); }
Result<Hum> read_hum(const json& v) { return read_enum<Hum>(v, "Hum", kHums); }

}  // namespace

Result<Cleanup> decode_cleanup(const json& v) {
  Cleanup c;
  if (v.is_object()) {
    auto get = [&](const char* name) -> const json* {
      auto it = v.find(name);
      return it == v.end() ? nullptr : &*it;
    };
    const json* e = get("enhance");
    if (!e) return Err("missing field `enhance`");
    TRY(c.enhance, read_bool(*e));
    const json* s = get("strength");
    if (!s) return Err("missing field `strength`");
    TRY(c.strength, read_strength(*s));
    // The last three fields may be absent and then keep Cleanup's defaults; a member that is
    // present but null still goes to its reader.
    if (const json* h = get("hum")) {
      TRY(c.hum, read_hum(*h));
    }
    if (const json* b = get("boost")) {
      TRY(c.boost, read_bool(*b));
    }
    if (const json* l = get("loudness")) {
      TRY(c.loudness, read_bool(*l));
    }
    return c;
  }
  if (v.is_array()) {
    size_t n = v.size();
    if (n < 2 || n > 5)
      return Err("invalid length " + std::to_string(n) + ", expected struct Cleanup with 2 to 5 elements");
    TRY(c.enhance, read_bool(v[0]));
    TRY(c.strength, read_strength(v[1]));
    // Trailing elements can be left out but not skipped: an array that sets `boost` must also
    // carry `hum`, so it has at least 4 elements.
    if (n > 2) {
      TRY(c.hum, read_hum(v[2]));
    }
    if (n > 3) {
      TRY(c.boost, read_bool(v[3]));
    }
    if (n > 4) {
      TRY(c.loudness, read_bool(v[4]));
    }
    return c;
  }
  return Err(decode::invalid_type(v, "struct Cleanup"));
}

const char* strength_name(Strength s) { return kStrengths[static_cast<int>(s)]; }

float attenuation_limit_db(Strength s) {
  switch (s) {
    case Strength::Light: return 12.f;
    case Strength::Medium: return 24.f;
    case Strength::Strong: return 100.f;
  }
  return 100.f;
}

}  // namespace morvela::enhance
