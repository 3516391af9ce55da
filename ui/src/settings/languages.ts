// Every spoken language the interface offers, in the order of every select.
// The value is what settings and projects store and what the backend receives.

export interface LanguageOption {
  value: string;
  label: string;
  name: string;
}

export const languageOptions: readonly LanguageOption[] = [
  { value: "auto", label: "🌐 Auto Detect", name: "Auto detect" },
  { value: "hi", label: "🇮🇳 Hindi (हिंदी)", name: "Hindi" },
  { value: "ur", label: "🇵🇰 Urdu (اردو)", name: "Urdu" },
  { value: "bn", label: "🇧🇩 Bengali (বাংলা)", name: "Bengali" },
  { value: "ta", label: "🇮🇳 Tamil (தமிழ்)", name: "Tamil" },
  { value: "te", label: "🇮🇳 Telugu (తెలుగు)", name: "Telugu" },
  { value: "ml", label: "🇮🇳 Malayalam (മലയാളം)", name: "Malayalam" },
  { value: "kn", label: "🇮🇳 Kannada (ಕನ್ನಡ)", name: "Kannada" },
  { value: "gu", label: "🇮🇳 Gujarati (ગુજરાતી)", name: "Gujarati" },
  { value: "mr", label: "🇮🇳 Marathi (मराठी)", name: "Marathi" },
  { value: "pa", label: "🇮🇳 Punjabi (ਪੰਜਾਬੀ)", name: "Punjabi" },
  { value: "as", label: "🇮🇳 Assamese (অসমীয়া)", name: "Assamese" },
  { value: "sa", label: "🇮🇳 Sanskrit (संस्कृतम्)", name: "Sanskrit" },
  { value: "ne", label: "🇳🇵 Nepali (नेपाली)", name: "Nepali" },
  { value: "si", label: "🇱🇰 Sinhala (සිංහල)", name: "Sinhala" },
  { value: "sd", label: "🇵🇰 Sindhi (سنڌي)", name: "Sindhi" },
  { value: "ps", label: "🇦🇫 Pashto (پښتو)", name: "Pashto" },
  { value: "ar", label: "🇸🇦 Arabic (العربية)", name: "Arabic" },
  { value: "fa", label: "🇮🇷 Persian/Farsi (فارسی)", name: "Persian" },
  { value: "he", label: "🇮🇱 Hebrew (עברית)", name: "Hebrew" },
  { value: "tr", label: "🇹🇷 Turkish (Türkçe)", name: "Turkish" },
  { value: "zh", label: "🇨🇳 Chinese (中文)", name: "Chinese" },
  { value: "yue", label: "🇭🇰 Cantonese (粵語)", name: "Cantonese" },
  { value: "ja", label: "🇯🇵 Japanese (日本語)", name: "Japanese" },
  { value: "ko", label: "🇰🇷 Korean (한국어)", name: "Korean" },
  { value: "th", label: "🇹🇭 Thai (ไทย)", name: "Thai" },
  { value: "vi", label: "🇻🇳 Vietnamese (Tiếng Việt)", name: "Vietnamese" },
  { value: "id", label: "🇮🇩 Indonesian", name: "Indonesian" },
  { value: "ms", label: "🇲🇾 Malay", name: "Malay" },
  { value: "tl", label: "🇵🇭 Tagalog/Filipino", name: "Tagalog" },
  { value: "my", label: "🇲🇲 Myanmar/Burmese (မြန်မာ)", name: "Burmese" },
  { value: "km", label: "🇰🇭 Khmer (ខ្មែរ)", name: "Khmer" },
  { value: "lo", label: "🇱🇦 Lao (ລາວ)", name: "Lao" },
  { value: "en", label: "🇬🇧 English", name: "English" },
  { value: "es", label: "🇪🇸 Spanish (Español)", name: "Spanish" },
  { value: "fr", label: "🇫🇷 French (Français)", name: "French" },
  { value: "de", label: "🇩🇪 German (Deutsch)", name: "German" },
  { value: "it", label: "🇮🇹 Italian (Italiano)", name: "Italian" },
  { value: "pt", label: "🇵🇹 Portuguese (Português)", name: "Portuguese" },
  { value: "ru", label: "🇷🇺 Russian (Русский)", name: "Russian" },
  { value: "af", label: "🇿🇦 Afrikaans", name: "Afrikaans" },
  { value: "sq", label: "🇦🇱 Albanian (Shqip)", name: "Albanian" },
  { value: "am", label: "🇪🇹 Amharic (አማርኛ)", name: "Amharic" },
  { value: "hy", label: "🇦🇲 Armenian (Հայերեն)", name: "Armenian" },
  { value: "az", label: "🇦🇿 Azerbaijani (Azərbaycan)", name: "Azerbaijani" },
  { value: "ba", label: "🇷🇺 Bashkir (Башҡорт)", name: "Bashkir" },
  { value: "eu", label: "🇪🇸 Basque (Euskara)", name: "Basque" },
  { value: "be", label: "🇧🇾 Belarusian (Беларуская)", name: "Belarusian" },
  { value: "bs", label: "🇧🇦 Bosnian (Bosanski)", name: "Bosnian" },
  { value: "br", label: "🇫🇷 Breton (Brezhoneg)", name: "Breton" },
  { value: "bg", label: "🇧🇬 Bulgarian (Български)", name: "Bulgarian" },
  { value: "ca", label: "🇪🇸 Catalan (Català)", name: "Catalan" },
  { value: "hr", label: "🇭🇷 Croatian (Hrvatski)", name: "Croatian" },
  { value: "cs", label: "🇨🇿 Czech (Čeština)", name: "Czech" },
  { value: "da", label: "🇩🇰 Danish (Dansk)", name: "Danish" },
  { value: "nl", label: "🇳🇱 Dutch (Nederlands)", name: "Dutch" },
  { value: "et", label: "🇪🇪 Estonian (Eesti)", name: "Estonian" },
  { value: "fo", label: "🇫🇴 Faroese (Føroyskt)", name: "Faroese" },
  { value: "fi", label: "🇫🇮 Finnish (Suomi)", name: "Finnish" },
  { value: "gl", label: "🇪🇸 Galician (Galego)", name: "Galician" },
  { value: "ka", label: "🇬🇪 Georgian (ქართული)", name: "Georgian" },
  { value: "el", label: "🇬🇷 Greek (Ελληνικά)", name: "Greek" },
  { value: "ht", label: "🇭🇹 Haitian Creole (Kreyòl)", name: "Haitian Creole" },
  { value: "ha", label: "🇳🇬 Hausa", name: "Hausa" },
  { value: "haw", label: "🇺🇸 Hawaiian (ʻŌlelo Hawaiʻi)", name: "Hawaiian" },
  { value: "hu", label: "🇭🇺 Hungarian (Magyar)", name: "Hungarian" },
  { value: "is", label: "🇮🇸 Icelandic (Íslenska)", name: "Icelandic" },
  { value: "jw", label: "🇮🇩 Javanese (Basa Jawa)", name: "Javanese" },
  { value: "kk", label: "🇰🇿 Kazakh (Қазақ)", name: "Kazakh" },
  { value: "la", label: "🇻🇦 Latin (Latina)", name: "Latin" },
  { value: "lv", label: "🇱🇻 Latvian (Latviešu)", name: "Latvian" },
  { value: "ln", label: "🇨🇩 Lingala", name: "Lingala" },
  { value: "lt", label: "🇱🇹 Lithuanian (Lietuvių)", name: "Lithuanian" },
  { value: "lb", label: "🇱🇺 Luxembourgish (Lëtzebuergesch)", name: "Luxembourgish" },
  { value: "mk", label: "🇲🇰 Macedonian (Македонски)", name: "Macedonian" },
  { value: "mg", label: "🇲🇬 Malagasy", name: "Malagasy" },
  { value: "mt", label: "🇲🇹 Maltese (Malti)", name: "Maltese" },
  { value: "mi", label: "🇳🇿 Māori (Te Reo)", name: "Maori" },
  { value: "mn", label: "🇲🇳 Mongolian (Монгол)", name: "Mongolian" },
  { value: "no", label: "🇳🇴 Norwegian (Norsk)", name: "Norwegian" },
  { value: "nn", label: "🇳🇴 Norwegian Nynorsk", name: "Norwegian Nynorsk" },
  { value: "oc", label: "🇫🇷 Occitan", name: "Occitan" },
  { value: "pl", label: "🇵🇱 Polish (Polski)", name: "Polish" },
  { value: "ro", label: "🇷🇴 Romanian (Română)", name: "Romanian" },
  { value: "sr", label: "🇷🇸 Serbian (Српски)", name: "Serbian" },
  { value: "sn", label: "🇿🇼 Shona", name: "Shona" },
  { value: "sk", label: "🇸🇰 Slovak (Slovenčina)", name: "Slovak" },
  { value: "sl", label: "🇸🇮 Slovenian (Slovenščina)", name: "Slovenian" },
  { value: "so", label: "🇸🇴 Somali (Soomaali)", name: "Somali" },
  { value: "su", label: "🇮🇩 Sundanese (Basa Sunda)", name: "Sundanese" },
  { value: "sw", label: "🇹🇿 Swahili (Kiswahili)", name: "Swahili" },
  { value: "sv", label: "🇸🇪 Swedish (Svenska)", name: "Swedish" },
  { value: "tg", label: "🇹🇯 Tajik (Тоҷикӣ)", name: "Tajik" },
  { value: "tt", label: "🇷🇺 Tatar (Татар)", name: "Tatar" },
  { value: "bo", label: "🇨🇳 Tibetan (བོད་སྐད)", name: "Tibetan" },
  { value: "tk", label: "🇹🇲 Turkmen (Türkmen)", name: "Turkmen" },
  { value: "uk", label: "🇺🇦 Ukrainian (Українська)", name: "Ukrainian" },
  { value: "uz", label: "🇺🇿 Uzbek (Oʻzbek)", name: "Uzbek" },
  {
    value: "cy",
    label: "\ud83c\udff4\udb40\udc67\udb40\udc62\udb40\udc77\udb40\udc6c\udb40\udc73\udb40\udc7f Welsh (Cymraeg)",
    name: "Welsh",
  },
  { value: "yi", label: "🇮🇱 Yiddish (ייִדיש)", name: "Yiddish" },
  { value: "yo", label: "🇳🇬 Yoruba (Yorùbá)", name: "Yoruba" },
];

const byValue = new Map(languageOptions.map((o) => [o.value, o]));

/** The plain English name of a language code; an unknown code is returned unchanged. */
export function languageName(code: string): string {
  return byValue.get(code)?.name ?? code;
}

/** The select label of a language code, or the raw code when it is not in the table. */
export function languageLabel(code: string): string {
  return byValue.get(code)?.label ?? code;
}

/** Targets a translation can go to: never "auto", never the spoken language itself. */
export function translationTargets(spoken: string): LanguageOption[] {
  return languageOptions.filter((o) => o.value !== "auto" && o.value !== spoken);
}
