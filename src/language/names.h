#pragma once
// English names of language codes, for the text of chat-completion prompts.
#include <span>
#include <string>

namespace morvela::language {

struct LanguageName {
  const char* code;
  const char* name;
};
// Every code the prompts name, in table order.
std::span<const LanguageName> language_names();

// The name of a code ("en" -> "English"), matched exactly; any other code,
// the empty one included, gives "the target language".
std::string get_language_name(const std::string& code);

}  // namespace morvela::language
