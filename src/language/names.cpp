/*
 * Turns language codes into the English names that prompts are written with. A single constant
 * table backs both functions: one hands out a view of it, the other searches it from the top and
 * falls back to a neutral phrase. A language is therefore added in one place, as a new row.
 */
#include "language/names.h"

#include <cstring>

namespace morvela::language {

namespace {

// One language a line.
// clang-format off
constexpr LanguageName kNames[] = {
    {"en", "English"},
    {"zh", "Chinese"},
    {"de", "German"},
    {"es", "Spanish"},
    {"ru", "Russian"},
    {"ko", "Korean"},
    {"fr", "French"},
    {"ja", "Japanese"},
    {"pt", "Portuguese"},
    {"tr", "Turkish"},
    {"pl", "Polish"},
    {"ca", "Catalan"},
    {"nl", "Dutch"},
    {"ar", "Arabic"},
    {"sv", "Swedish"},
    {"it", "Italian"},
    {"id", "Indonesian"},
    {"hi", "Hindi"},
    {"fi", "Finnish"},
    {"vi", "Vietnamese"},
    {"he", "Hebrew"},
    {"uk", "Ukrainian"},
    {"el", "Greek"},
    {"ms", "Malay"},
    {"cs", "Czech"},
    {"ro", "Romanian"},
    {"da", "Danish"},
    {"hu", "Hungarian"},
    {"ta", "Tamil"},
    {"no", "Norwegian"},
    {"th", "Thai"},
    {"ur", "Urdu"},
    {"hr", "Croatian"},
    {"bg", "Bulgarian"},
    {"lt", "Lithuanian"},
    {"la", "Latin"},
    {"mi", "Maori"},
    {"ml", "Malayalam"},
    {"cy", "Welsh"},
    {"sk", "Slovak"},
    {"te", "Telugu"},
    {"fa", "Persian"},
    {"lv", "Latvian"},
    {"bn", "Bengali"},
    {"sr", "Serbian"},
    {"az", "Azerbaijani"},
    {"sl", "Slovenian"},
    {"kn", "Kannada"},
    {"et", "Estonian"},
    {"mk", "Macedonian"},
    {"br", "Breton"},
    {"eu", "Basque"},
    {"is", "Icelandic"},
    {"hy", "Armenian"},
    {"ne", "Nepali"},
    {"mn", "Mongolian"},
    {"bs", "Bosnian"},
    {"kk", "Kazakh"},
    {"sq", "Albanian"},
    {"sw", "Swahili"},
    {"gl", "Galician"},
    {"mr", "Marathi"},
    {"pa", "Punjabi"},
    {"si", "Sinhala"},
    {"km", "Khmer"},
    {"sn", "Shona"},
    {"yo", "Yoruba"},
    {"so", "Somali"},
    {"af", "Afrikaans"},
    {"oc", "Occitan"},
    {"ka", "Georgian"},
    {"be", "Belarusian"},
    {"tg", "Tajik"},
    {"sd", "Sindhi"},
    {"gu", "Gujarati"},
    {"am", "Amharic"},
    {"yi", "Yiddish"},
    {"lo", "Lao"},
    {"uz", "Uzbek"},
    {"fo", "Faroese"},
    {"ht", "Haitian Creole"},
    {"ps", "Pashto"},
    {"tk", "Turkmen"},
    {"nn", "Norwegian Nynorsk"},
    {"mt", "Maltese"},
    {"sa", "Sanskrit"},
    {"lb", "Luxembourgish"},
    {"my", "Burmese"},
    {"bo", "Tibetan"},
    {"tl", "Tagalog"},
    {"mg", "Malagasy"},
    {"as", "Assamese"},
    {"tt", "Tatar"},
    {"ln", "Lingala"},
    {"ha", "Hausa"},
    {"ba", "Bashkir"},
    {"jw", "Javanese"},
    {"su", "Sundanese"},
    {"haw", "Hawaiian"},
    {"yue", "Cantonese"},
};
// clang-format on

}  // namespace

// The span refers to static storage, so it stays valid for the whole run and nothing is copied.
std::span<const LanguageName> language_names() { return kNames; }

// Matching is by the full string and case: "EN" and "en-US" both miss the "en" row and get the
// fallback.
std::string get_language_name(const std::string& code) {
  // The first matching row wins, so a second row with the same code would never be reached.
  for (const auto& e : kNames)
    if (code == e.code) return e.name;
  // The fallback has to read well inside a sentence: with an unlisted target the translator
  // instruction says "to the target language accurately and naturally".
  return "the target language";
}

}  // namespace morvela::language
