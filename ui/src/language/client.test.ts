import { describe, expect, it } from "vitest";
import type { PlainWord } from "../lib/commands";
import { fakeCall } from "../../test/commandCall";
import {
  canRomanize,
  isRtlLanguage,
  romanizationNeeded,
  romanScriptName,
  scriptChoices,
  transliterateWords,
  translateWords,
  type ScriptLists,
} from "./client";

const w = (text: string, start = 0): PlainWord => ({ text, start, end: start + 0.5, confidence: 1 });
const llm = { provider: "groq", apiKey: "k", model: "m" };
const names: Record<string, string> = {
  auto: "Auto detect",
  hi: "Hindi",
  en: "English",
  ko: "Korean",
  sw: "Swahili",
  ka: "Georgian",
  ja: "Japanese",
};
const nameOf = (code: string) => names[code] ?? code;

describe("language tables", () => {
  it.each([
    ["hi", true, "Hinglish", false],
    ["ur", true, "Roman Urdu", true],
    ["ar", true, "Arabizi", true],
    ["yi", true, "Roman", true],
    ["ka", true, "Roman", false],
    ["yue", true, "Roman", false],
    ["el", true, "Greeklish", false],
    ["en", false, "Roman", false],
    ["sw", false, "Roman", false],
    ["auto", false, "Roman", false],
    ["constructor", false, "Roman", false],
  ])("%s: romanisable %s, named %s, right to left %s", (code, roman, name, rtl) => {
    expect(canRomanize(code)).toBe(roman);
    expect(romanScriptName(code)).toBe(name);
    expect(isRtlLanguage(code)).toBe(rtl);
  });
});

describe("scriptChoices", () => {
  const choices = (language: string, target: string) =>
    scriptChoices({ language, translationTargetLang: target }, nameOf).map((c) => `${c.mode}:${c.label}`);

  it.each([
    ["auto", "", ["native:Auto detect"]],
    ["en", "", ["native:English"]],
    ["hi", "", ["native:Hindi", "roman:Hinglish"]],
    ["en", "ko", ["native:English", "translated:Korean", "translated-roman:Romanized Korean"]],
    ["en", "sw", ["native:English", "translated:Swahili"]],
    ["auto", "ja", ["native:Auto detect", "translated:Japanese", "translated-roman:Romaji"]],
    ["ka", "", ["native:Georgian", "roman:Roman"]],
  ])("spoken %s, target %j", (language, target, expected) => {
    expect(choices(language, target)).toEqual(expected);
  });
});

describe("backend calls", () => {
  it("answers an empty word list without a call", async () => {
    const calls: string[] = [];
    const call = fakeCall((name) => {
      calls.push(name);
      throw new Error("no call expected");
    });
    await expect(translateWords(call, [], llm, "en", "fr")).resolves.toEqual({ words: [], sentences: [] });
    await expect(transliterateWords(call, [], llm, "hi")).resolves.toEqual({ words: [], converted: 0, total: 0 });
    expect(calls).toEqual([]);
  });

  it("sends the words, settings and languages, and passes the answer through", async () => {
    const seen: unknown[] = [];
    const answer = { words: [w("hola")], sentences: [w("hola")] };
    const call = fakeCall((name, args) => {
      seen.push([name, args]);
      return name === "translate_words" ? answer : { words: [w("namaste")], converted: 1, total: 1 };
    });
    const words = [w("hello")];
    expect(await translateWords(call, words, llm, "auto", "es")).toBe(answer);
    expect(await transliterateWords(call, [w("नमस्ते")], llm, "hi")).toEqual({
      words: [w("namaste")],
      converted: 1,
      total: 1,
    });
    expect(seen).toEqual([
      ["translate_words", { words, llm, sourceLanguage: "auto", targetLanguage: "es" }],
      ["transliterate_words", { words: [w("नमस्ते")], llm, language: "hi" }],
    ]);
  });

  it("passes the backend's error through unchanged", async () => {
    const call = fakeCall(() => {
      throw new Error("Groq error (500): busy");
    });
    await expect(translateWords(call, [w("a")], llm, "en", "fr")).rejects.toThrow("Groq error (500): busy");
    await expect(transliterateWords(call, [w("a")], llm, "hi")).rejects.toThrow("Groq error (500): busy");
  });
});

describe("romanizationNeeded", () => {
  const lists = (patch: Partial<ScriptLists>): ScriptLists => ({
    words: [w("नमस्ते")],
    romanizedWords: [],
    translatedWords: [],
    romanizedTranslatedWords: [],
    language: "hi",
    translationTargetLang: "",
    ...patch,
  });

  it("converts the words or the translation into their own list, with the fallback mode", () => {
    expect(romanizationNeeded(lists({}), "roman")).toEqual({
      source: [w("नमस्ते")],
      language: "hi",
      into: "romanizedWords",
      fallback: "native",
    });
    const translated = [w("こんにちは")];
    expect(
      romanizationNeeded(lists({ translatedWords: translated, translationTargetLang: "ja" }), "translated-roman"),
    ).toEqual({
      source: translated,
      language: "ja",
      into: "romanizedTranslatedWords",
      fallback: "translated",
    });
  });

  it.each([
    [
      "a romanised list that exists, even after the words changed",
      lists({ words: [w("x")], romanizedWords: [w("namaste")] }),
      "roman",
    ],
    ["no words to convert", lists({ words: [] }), "roman"],
    ["no translation to convert", lists({}), "translated-roman"],
    [
      "a romanised translation that exists",
      lists({ translatedWords: [w("a")], romanizedTranslatedWords: [w("a")] }),
      "translated-roman",
    ],
    ["the native script", lists({}), "native"],
    ["the translation itself", lists({ translatedWords: [w("a")] }), "translated"],
  ] as const)("needs nothing for %s", (_, given, mode) => {
    expect(romanizationNeeded(given, mode)).toBeNull();
  });
});
