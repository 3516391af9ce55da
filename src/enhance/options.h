#pragma once
// The user's choice of voice clean-up steps for one run.
#include <cstdint>

#include "common/json.h"
#include "common/result.h"

namespace morvela::enhance {

enum class Strength : uint8_t { Light = 0, Medium = 1, Strong = 2 };
enum class Hum : uint8_t { Off = 0, Hz50 = 1, Hz60 = 2 };

struct Cleanup {
  bool enhance = false;
  Strength strength = Strength::Light;
  Hum hum = Hum::Off;
  bool boost = false;
  bool loudness = false;

  bool wants_polish() const { return hum != Hum::Off || boost || loudness; }
  bool wants_anything() const { return enhance || wants_polish(); }
};

// Reads the `cleanup` argument: an object, or an array of 2 to 5 fields by
// position. The error describes the fault (wrapped by the caller).
Result<Cleanup> decode_cleanup(const json& v);

const char* strength_name(Strength s);
// The most the suppressor may attenuate, in dB (100 = no limit).
float attenuation_limit_db(Strength s);

}  // namespace morvela::enhance
