/*
 * Keeps API keys in the desktop's keyring through libsecret, with an in-memory map that overrides
 * it for the current run. Reads look in the map first and ask the keyring only when the map has no
 * entry. A write that finds no service, or a removal that fails, leaves an entry in the map; a
 * later write or removal that succeeds erases it, so the keyring decides again. The map is shared
 * between threads and is touched only under `mem_mu`.
 */
#include "platform/secrets.h"

#include <libsecret/secret.h>

#include <cstring>
#include <mutex>

namespace morvela::secrets {

namespace {

const char* const kNames[] = {"morvela_groq_api_key", "morvela_openai_api_key", "morvela_gemini_api_key",
                              "morvela_deepgram_api_key", nullptr};

// Entries are told apart by the single string attribute "name"; the null attribute name ends the
// list.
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
// A name has three states here: no entry means ask the keyring, a value is used as it is, and
// nullopt means the key counts as removed although the keyring may still hold it.
std::map<std::string, std::optional<std::string>>& memory() {
  static std::map<std::string, std::optional<std::string>> m;
  return m;
}

// Takes ownership of `err` and frees it, so the caller must not use it afterwards. Null is
// accepted and gives the general text.
std::string error_text(GError* err) {
  std::string msg = err && err->message ? err->message : "the keyring did not answer";
  if (err) g_error_free(err);
  return msg;
}

// Why a store that answered did not keep a key. Without a default keyring
// after the attempt, the store's window asking for a new keyring's password
// was dismissed (or could not open), whatever the store's own words for it.
std::string refusal(SecretService* service, GError* err) {
  // The text is taken first because it is needed only if the keyring check below finds no better
  // explanation.
  std::string reason = error_text(err);
  GError* alias_err = nullptr;
  SecretCollection* keyring = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                               SECRET_COLLECTION_NONE, nullptr, &alias_err);
  // Null without an error means that no default keyring exists. Null with an error means the
  // lookup itself failed, which proves nothing, so the store's own reason is given.
  bool no_keyring = !keyring && !alias_err;
  if (keyring) g_object_unref(keyring);
  if (alias_err) g_error_free(alias_err);
  if (no_keyring)
    return "The system keyring's window asking for a new keyring's password was closed or could not be shown.";
  return "The system keyring refused it (" + reason + ").";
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
    // A nullopt entry returns here too, so a key whose removal failed reads as absent.
    if (it != memory().end()) return it->second;
  }
  GError* err = nullptr;
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &err, "name", name.c_str(), nullptr);
  if (err) return Err("Could not read the keyring: " + error_text(err));
  // No value and no error: the keyring answered and has no such entry.
  if (!value) return std::optional<std::string>();
  std::string out(value);
  secret_password_free(value);
  return std::optional<std::string>(std::move(out));
}

Result<Outcome> write(const std::string& name, const std::string& value) {
  if (!is_known_name(name)) return Err("Unknown key name: " + name);
  GError* err = nullptr;
  // No store to ask at all: the key holds for this run. A store that answers
  // decides alone, however long its password window stays open.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &err);
  if (!service) {
    std::lock_guard<std::mutex> lock(mem_mu);
    memory()[name] = value;
    return Outcome{"The key could not be saved in the system keyring (" + error_text(err) +
                   "). It works until Morvela quits; add it again after a restart."};
  }
  // The table has no free functions and only borrows its strings; `name` outlives the synchronous
  // call that uses them.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("name"), const_cast<char*>(name.c_str()));
  // A length of -1 makes libsecret measure the null-terminated text itself.
  SecretValue* secret = secret_value_new(value.c_str(), -1, "text/plain");
  std::string label = std::string("Morvela: ") + name;
  gboolean ok = secret_service_store_sync(service, schema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                          secret, nullptr, &err);
  secret_value_unref(secret);
  g_hash_table_unref(attributes);
  std::optional<std::string> why;
  // Must run before the service is released, since it queries it; it also frees `err`.
  if (!ok) why = refusal(service, err);
  g_object_unref(service);
  if (why) return Err(*why);
  // Locked only after the keyring has answered, so an open password window does not block reads in
  // other threads.
  std::lock_guard<std::mutex> lock(mem_mu);
  memory().erase(name);
  return Outcome{};
}

Result<Outcome> remove(const std::string& name) {
  if (!is_known_name(name)) return Err("Unknown key name: " + name);
  GError* err = nullptr;
  // The returned flag is also false when nothing matched, so only `err` marks a failure and
  // removing an absent key succeeds.
  secret_password_clear_sync(schema(), nullptr, &err, "name", name.c_str(), nullptr);
  std::lock_guard<std::mutex> lock(mem_mu);
  if (err) {
    memory()[name] = std::nullopt;  // gone for this run at least
    return Outcome{"The key could not be removed from the system keyring (" + error_text(err) +
                   "). It is not used until Morvela quits; remove it again after a restart."};
  }
  memory().erase(name);
  return Outcome{};
}

}  // namespace morvela::secrets
