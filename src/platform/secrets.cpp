#include "platform/secrets.h"

#include <libsecret/secret.h>

#include <cstring>
#include <mutex>

namespace morvela::secrets {

namespace {

const char* const kNames[] = {"morvela_groq_api_key", "morvela_openai_api_key", "morvela_gemini_api_key",
                              "morvela_deepgram_api_key", nullptr};

const SecretSchema* schema() {
  static const SecretSchema s = {"com.morvela.app.ApiKey",
                                 SECRET_SCHEMA_NONE,
                                 {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// Keys that could not be stored, kept for this run only.
std::mutex mem_mu;
std::map<std::string, std::optional<std::string>>& memory() {
  static std::map<std::string, std::optional<std::string>> m;
  return m;
}

std::string error_text(GError* err) {
  std::string msg = err && err->message ? err->message : "the keyring did not answer";
  if (err) g_error_free(err);
  return msg;
}

}  // namespace

bool is_known_name(const std::string& name) {
  for (const char* const* n = kNames; *n; ++n)
    if (name == *n) return true;
  return false;
}

const char* const* names() { return kNames; }

Result<std::optional<std::string>> read(const std::string& name) {
  if (!is_known_name(name)) return Err("Unknown key name: " + name);
  {
    std::lock_guard<std::mutex> lock(mem_mu);
    auto it = memory().find(name);
    if (it != memory().end()) return it->second;
  }
  GError* err = nullptr;
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &err, "name", name.c_str(), nullptr);
  if (err) return Err("Could not read the keyring: " + error_text(err));
  if (!value) return std::optional<std::string>();
  std::string out(value);
  secret_password_free(value);
  return std::optional<std::string>(std::move(out));
}

Status write(const std::string& name, const std::string& value) {
  if (!is_known_name(name)) return Err("Unknown key name: " + name);
  GError* err = nullptr;
  std::string label = std::string("Morvela: ") + name;
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                                           &err, "name", name.c_str(), nullptr);
  std::lock_guard<std::mutex> lock(mem_mu);
  if (ok && !err) {
    memory().erase(name);
    return ok_status();
  }
  memory()[name] = value;
  return Err("The key could not be saved in the system keyring (" + error_text(err) +
             "). It works until Morvela quits; add it again after a restart.");
}

Status remove(const std::string& name) {
  if (!is_known_name(name)) return Err("Unknown key name: " + name);
  GError* err = nullptr;
  secret_password_clear_sync(schema(), nullptr, &err, "name", name.c_str(), nullptr);
  std::lock_guard<std::mutex> lock(mem_mu);
  if (err) {
    memory()[name] = std::nullopt;  // gone for this run at least
    return Err("The key could not be removed from the system keyring (" + error_text(err) + ").");
  }
  memory().erase(name);
  return ok_status();
}

}  // namespace morvela::secrets
