// Which languages can be shown in Latin letters, what those scripts are
// called, which targets read right to left, and the two backend calls that
// translate and romanise a word list. Pure: the command call is passed in.
import type { CommandCall, LlmConfig, PlainWord, TranslationResult, TransliterationResult } from "../lib/commands";
import type { ScriptMode } from "../model/captions";

const ROMANIZABLE = new Set([
  "hi",
  "ur",
  "ar",
  "fa",
  "ta",
  "te",
  "bn",
  "gu",
  "kn",
  "ml",
  "mr",
  "ne",
  "pa",
  "sd",
  "ps",
  "th",
  "lo",
  "my",
  "km",
  "si",
  "am",
  "he",
  "yi",
  "zh",
  "ja",
  "ko",
  "ru",
  "uk",
  "bg",
  "sr",
  "mk",
  "mn",
  "ka",
  "hy",
  "el",
  "be",
  "kk",
  "tg",
  "tt",
  "ba",
  "as",
  "sa",
  "bo",
  "yue",
]);

const ROMAN_SCRIPT_NAMES: Readonly<Record<string, string>> = {
  hi: "Hinglish",
  ur: "Roman Urdu",
  ar: "Arabizi",
  ta: "Tanglish",
  te: "Tenglish",
  bn: "Banglish",
  pa: "Punglish",
  ml: "Manglish",
  mr: "Marathlish",
  gu: "Gujlish",
  kn: "Kanglish",
  ne: "Romanized Nepali",
  sd: "Roman Sindhi",
  ps: "Romanized Pashto",
  fa: "Finglish",
  ru: "Translit",
  zh: "Pinyin",
  ja: "Romaji",
  ko: "Romanized Korean",
  th: "Romanized Thai",
  he: "Romanized Hebrew",
  el: "Greeklish",
};

const RIGHT_TO_LEFT = new Set(["ar", "ur", "fa", "he", "sd", "ps", "yi"]);

/** Whether words in this language can be rewritten in Latin letters. */
export function canRomanize(code: string): boolean {
  return ROMANIZABLE.has(code);
}

/** The usual name of the language's romanised script; "Roman" when it has none. */
export function romanScriptName(code: string): string {
  return Object.prototype.hasOwnProperty.call(ROMAN_SCRIPT_NAMES, code) ? ROMAN_SCRIPT_NAMES[code] : "Roman";
}

/** Whether a translation into this language is laid out right to left. */
export function isRtlLanguage(code: string): boolean {
  return RIGHT_TO_LEFT.has(code);
}

export interface ScriptChoice {
  mode: ScriptMode;
  label: string;
}

/**
 * The scripts a project can show: its words always, their romanised form when
 * the spoken language allows, the translation once a target is set, and the
 * translation's romanised form when the target allows. `nameOf` names a
 * language code (the language table's name).
 */
export function scriptChoices(
  project: { language: string; translationTargetLang: string },
  nameOf: (code: string) => string,
): ScriptChoice[] {
  const { language, translationTargetLang: target } = project;
  const choices: ScriptChoice[] = [{ mode: "native", label: nameOf(language) }];
  if (canRomanize(language)) choices.push({ mode: "roman", label: romanScriptName(language) });
  if (target !== "") {
    choices.push({ mode: "translated", label: nameOf(target) });
    if (canRomanize(target)) choices.push({ mode: "translated-roman", label: romanScriptName(target) });
  }
  return choices;
}

/** Translates words from one language into another; no words answer at once. */
export async function translateWords(
  call: CommandCall,
  words: readonly PlainWord[],
  llm: LlmConfig,
  sourceLanguage: string,
  targetLanguage: string,
): Promise<TranslationResult> {
  if (words.length === 0) return { words: [], sentences: [] };
  return call("translate_words", { words, llm, sourceLanguage, targetLanguage });
}

/** Rewrites words in Latin letters; no words answer at once. */
export async function transliterateWords(
  call: CommandCall,
  words: readonly PlainWord[],
  llm: LlmConfig,
  language: string,
): Promise<TransliterationResult> {
  if (words.length === 0) return { words: [], converted: 0, total: 0 };
  return call("transliterate_words", { words, llm, language });
}

/** The word lists and languages the script switch reads and writes. */
export interface ScriptLists {
  words: readonly PlainWord[];
  romanizedWords: readonly PlainWord[];
  translatedWords: readonly PlainWord[];
  romanizedTranslatedWords: readonly PlainWord[];
  language: string;
  translationTargetLang: string;
}

/** A romanisation a mode switch needs: what to convert, in which language, where to keep it, and where to fall back. */
export interface RomanizationNeed {
  source: readonly PlainWord[];
  language: string;
  into: "romanizedWords" | "romanizedTranslatedWords";
  fallback: ScriptMode;
}

/**
 * What switching to `mode` must convert first; null when the switch is
 * complete at once (a list made earlier is reused as it is, even when the
 * words changed since).
 */
export function romanizationNeeded(lists: ScriptLists, mode: ScriptMode): RomanizationNeed | null {
  if (mode === "roman" && lists.words.length > 0 && lists.romanizedWords.length === 0) {
    return { source: lists.words, language: lists.language, into: "romanizedWords", fallback: "native" };
  }
  if (mode === "translated-roman" && lists.translatedWords.length > 0 && lists.romanizedTranslatedWords.length === 0) {
    return {
      source: lists.translatedWords,
      language: lists.translationTargetLang,
      into: "romanizedTranslatedWords",
      fallback: "translated",
    };
  }
  return null;
}
