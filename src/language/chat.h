#pragma once
// One chat-completion request to OpenAI, Gemini or Groq through their
// OpenAI-compatible interface; the answer text or an error message.
#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/result.h"

namespace morvela::language {

struct LlmConfig {
  std::string provider;  // "openai", "gemini", anything else = Groq
  std::string api_key;
  std::string model;
};

// Object {provider, apiKey, model} (other keys skipped) or an array of the
// three strings in that order.
Result<LlmConfig> llm_config_from_json(const json& v);

struct ChatProvider {
  std::string display_name;  // "OpenAI", "Gemini", "Groq"
  std::string url;
  std::string token_key;  // "max_completion_tokens" or "max_tokens"
};
ChatProvider chat_provider(const std::string& provider);
// "OpenAI" / "Gemini" / "Groq".
std::string provider_display_name(const std::string& provider);

// The request body, as sent (keys sorted).
json chat_request_body(const LlmConfig& config, const std::optional<std::string>& system, const std::string& user,
                       double temperature, uint32_t max_tokens);

// Sends the request once; gives the answer trimmed (empty when the answer
// holds no text), or "No {} API key — add one in Settings",
// "{} request failed: {}", "{} error ({}): {}" or the decoding error.
Result<std::string> chat_completion(const LlmConfig& config, const std::optional<std::string>& system,
                                    const std::string& user, double temperature, uint32_t max_tokens);

}  // namespace morvela::language
