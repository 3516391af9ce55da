/*
 * Builds one chat-completion request and reads the text out of the answer. The config's provider
 * string picks the host, path and token-limit key, and together with the model name decides which
 * tuning fields the body carries. chat_completion checks the key before sending, then turns
 * transport, status and JSON failures into error messages. A well-formed answer that holds no text
 * is a success with an empty string.
 */
#include "language/chat.h"

#include "common/text.h"
#include "common/unicode.h"
#include "ipc/arguments.h"
#include "platform/http.h"
#include "platform/settings.h"

namespace morvela::language {

namespace {

std::string host(const char* name) {
  // Trailing slashes go because chat_provider appends paths that begin with one; a setting that
  // ends in "//" loses both.
  std::string h = setting(name);
  while (!h.empty() && h.back() == '/') h.pop_back();
  return h;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

Result<LlmConfig> llm_config_from_json(const json& v) {
  LlmConfig c;
  if (v.is_array()) {
    // The size is settled before indexing, so v[0] to v[2] exist below. Too few and too many
    // elements are worded differently.
    if (v.size() < 3)
      return Err("invalid length " + std::to_string(v.size()) + ", expected struct LlmConfig with 3 elements");
    if (v.size() > 3) return Err("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
    TRY(c.provider, decode::text(v[0]));
    TRY(c.api_key, decode::text(v[1]));
    TRY(c.model, decode::text(v[2]));
    return c;
  }
  if (!v.is_object()) return Err(decode::invalid_type(v, "struct LlmConfig"));
  // Members are checked in this order, so an object with several faults reports the first one.
  TRY(const json* p, decode::field(v, "provider", "LlmConfig"));
  TRY(c.provider, decode::text(*p));
  TRY(const json* k, decode::field(v, "apiKey", "LlmConfig"));
  TRY(c.api_key, decode::text(*k));
  TRY(const json* m, decode::field(v, "model", "LlmConfig"));
  TRY(c.model, decode::text(*m));
  return c;
}

ChatProvider chat_provider(const std::string& provider) {
  if (provider == "openai") return {"OpenAI", host("OPENAI_HOST") + "/v1/chat/completions", "max_completion_tokens"};
  if (provider == "gemini") return {"Gemini", host("GEMINI_HOST") + "/v1beta/openai/chat/completions", "max_tokens"};
  return {"Groq", host("GROQ_HOST") + "/openai/v1/chat/completions", "max_tokens"};
}

std::string provider_display_name(const std::string& provider) {
  if (provider == "openai") return "OpenAI";
  if (provider == "gemini") return "Gemini";
  return "Groq";
}

json chat_request_body(const LlmConfig& config, const std::optional<std::string>& system, const std::string& user,
                       double temperature, uint32_t max_tokens) {
  json body = json::object();
  body["model"] = config.model;
  json messages = json::array();
  if (system) messages.push_back({{"role", "system"}, {"content", *system}});
  messages.push_back({{"role", "user"}, {"content", user}});
  body["messages"] = std::move(messages);
  ChatProvider p = chat_provider(config.provider);
  body[p.token_key] = max_tokens;

  const std::string& m = config.model;
  bool send_temperature = true;
  std::optional<std::string> effort;
  if (config.provider == "openai") {
    // Only the start of the name counts: "gpt-5-mini" sends effort "low" and no temperature, while
    // "gpt-4o" matches no prefix and sends just the temperature.
    if (starts_with(m, "gpt-5") || starts_with(m, "gpt-6") || starts_with(m, "o")) {
      send_temperature = false;
      effort = "low";
    }
  } else if (config.provider == "gemini") {
    // This test must come before the "gemini-2" one, which the same names would also pass.
    // "gemini-2.5-flash" sends the temperature and effort "none"; "gemini-3-pro" reaches the last
    // branch and sends effort "low" without a temperature.
    if (starts_with(m, "gemini-2.5")) {
      effort = contains(m, "pro") ? "low" : "none";
    } else if (starts_with(m, "gemini-2")) {
      // temperature only
    } else {
      send_temperature = false;
      effort = contains(m, "pro") ? "low" : "minimal";
    }
  } else if (starts_with(m, "openai/gpt-oss")) {
    // Unlike the other effort models outside the 2.5 family, these keep their temperature too.
    effort = "low";
  }
  if (send_temperature) body["temperature"] = temperature;
  if (effort) body["reasoning_effort"] = *effort;
  return body;
}

Result<std::string> chat_completion(const LlmConfig& config, const std::optional<std::string>& system,
                                    const std::string& user, double temperature, uint32_t max_tokens) {
  ChatProvider p = chat_provider(config.provider);
  // Trimming first makes a key of blanks count as missing, and keeps a pasted line break out of
  // the Authorization header.
  std::string key(text::trim_white_space(config.api_key));
  if (key.empty()) return Err("No " + p.display_name + " API key \u2014 add one in Settings");

  http::Request req;
  req.method = "POST";
  req.url = p.url;
  req.headers = {{"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}};
  req.body = dump(chat_request_body(config, system, user, temperature, max_tokens));
  // The answer is not streamed: a long one (a whole transcript laid out
  // again) is computed in full before its first byte.
  req.answer_secs = http::answer_limit_secs();
  auto resp = http::send(req);
  // A stall error is passed on as worded by the HTTP layer; other transport errors get the
  // provider's name in front.
  if (!resp.ok())
    return Err(http::is_stall(resp.error()) ? resp.error() : p.display_name + " request failed: " + resp.error());
  // The key goes to redact_secret along with the body, because a provider may quote it and this
  // message is returned to the caller.
  if (resp->status < 200 || resp->status > 299)
    return Err(p.display_name + " error (" + http::status_line(resp->status) +
               "): " + http::redact_secret(utf8_lossy(resp->body), key));
  TRY(json answer, http::parse_json_body(resp->body));

  // Walks choices[0].message.content, testing type and presence before each step. An answer that
  // stops short, such as one with an empty choices array or a null content, gives an empty string.
  const json* cur = &answer;
  if (!cur->is_object() || !cur->contains("choices")) return std::string();
  cur = &(*cur)["choices"];
  if (!cur->is_array() || cur->empty()) return std::string();
  cur = &(*cur)[0];
  if (!cur->is_object() || !cur->contains("message")) return std::string();
  cur = &(*cur)["message"];
  if (!cur->is_object() || !cur->contains("content")) return std::string();
  cur = &(*cur)["content"];
  if (!cur->is_string()) return std::string();
  return std::string(text::trim_white_space(cur->get<std::string>()));
}

}  // namespace morvela::language
