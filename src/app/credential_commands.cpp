// The providers' API keys, for the settings store: read all at start, set one,
// delete one.
#include "ipc/command.h"
#include "platform/secrets.h"

namespace morvela {

// Answers {"keys": {name: value}, "error": message or null}: entries that
// cannot be read are left out, and the error says why.
static Result<ojson> get_api_keys(Invocation&) {
  ojson keys = ojson::object();
  std::optional<std::string> error;
  for (const char* const* n = secrets::names(); *n; ++n) {
    auto r = secrets::read(*n);
    if (!r.ok()) {
      if (!error) error = r.error();
      continue;
    }
    if (*r) keys[*n] = **r;
  }
  ojson out;
  out["keys"] = keys;
  out["error"] = error ? ojson(*error) : ojson(nullptr);
  return out;
}
MORVELA_COMMAND(get_api_keys, Mode::Async);

// {"notice": null} once the keyring holds it; {"notice": message} when no
// keyring answers and the key holds for this run only.
static ojson outcome_json(const secrets::Outcome& done) {
  ojson out;
  out["notice"] = done.notice ? ojson(*done.notice) : ojson(nullptr);
  return out;
}

// Answers only when the keyring has answered; an error when it refused.
static Result<ojson> set_api_key(Invocation& call) {
  TRY(std::string name, call.text("name"));
  TRY(std::string value, call.text("value"));
  if (!secrets::is_known_name(name)) return Err("Unknown key name: " + name);
  TRY(secrets::Outcome done, secrets::write(name, value));
  return outcome_json(done);
}
MORVELA_COMMAND(set_api_key, Mode::Async);

static Result<ojson> delete_api_key(Invocation& call) {
  TRY(std::string name, call.text("name"));
  if (!secrets::is_known_name(name)) return Err("Unknown key name: " + name);
  TRY(secrets::Outcome done, secrets::remove(name));
  return outcome_json(done);
}
MORVELA_COMMAND(delete_api_key, Mode::Async);

}  // namespace morvela
