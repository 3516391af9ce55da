import { describe, expect, it } from "vitest";
import {
  SETTINGS_KEY,
  activeModelOf,
  defaultSettings,
  emptyApiKeys,
  engineLine,
  keyMissing,
  keyNeededText,
  llmConfigOf,
  loadSettings,
  modelLabel,
  modelsForSource,
  parseSettings,
  storeSettings,
  transcribeKeyOf,
} from "./settings";

const DEFAULT_LLM = { groq: "openai/gpt-oss-120b", openai: "gpt-6-luna", gemini: "gemini-3.1-flash-lite" };

class MemoryStorage {
  items = new Map<string, string>();
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
}

describe("loading the settings record", () => {
  it("gives the defaults when nothing is stored, the text does not parse or storage fails", () => {
    const broken = {
      getItem() {
        throw new Error("denied");
      },
    };
    for (const s of [
      parseSettings(null),
      parseSettings("{nope"),
      parseSettings("[1]"),
      parseSettings("7"),
      loadSettings(broken),
      loadSettings(null),
    ]) {
      expect(s).toEqual(defaultSettings());
    }
    expect(defaultSettings().llmModels).toEqual(DEFAULT_LLM);
  });

  it.each([
    ["no llmModels", {}, DEFAULT_LLM],
    ["a retired OpenAI model", { llmModels: { openai: "gpt-5-mini" } }, DEFAULT_LLM],
    [
      "retired models of every provider",
      { llmModels: { groq: "llama-3.1-8b-instant", openai: "gpt-4o-mini", gemini: "gemini-2.0-flash" } },
      DEFAULT_LLM,
    ],
    ["a typed model id", { llmModels: { gemini: "my-own-model" } }, { ...DEFAULT_LLM, gemini: "my-own-model" }],
    [
      "a listed non-default model",
      { llmModels: { groq: "openai/gpt-oss-20b" } },
      { ...DEFAULT_LLM, groq: "openai/gpt-oss-20b" },
    ],
    [
      "a retired id under another provider",
      { llmModels: { groq: "gpt-5-mini" } },
      { ...DEFAULT_LLM, groq: "gpt-5-mini" },
    ],
    ["llmModels that is not an object", { llmModels: "gpt-5-mini" }, DEFAULT_LLM],
  ])("%s", (_name, stored, llmModels) => {
    expect(parseSettings(JSON.stringify(stored)).llmModels).toEqual(llmModels);
  });

  it("lays stored keys over the defaults, keeps unknown keys and migrates nothing else", () => {
    const stored = { source: "assemblyai", whisperModel: "huge-v9", autosave: false, futureKey: { a: 1 } };
    const s = parseSettings(JSON.stringify(stored));
    expect(s).toEqual({ ...defaultSettings(), ...stored });
    const storage = new MemoryStorage();
    storeSettings(storage, s);
    expect(JSON.parse(storage.getItem(SETTINGS_KEY)!).futureKey).toEqual({ a: 1 });
    expect(loadSettings(storage)).toEqual(s);
  });

  it("ignores a failed write", () => {
    const full = {
      setItem() {
        throw new Error("quota");
      },
    };
    expect(() => storeSettings(full, defaultSettings())).not.toThrow();
  });
});

describe("derived values", () => {
  const keys = { ...emptyApiKeys(), groq: "g-key", openai: "o-key", deepgram: "d-key" };

  it.each([
    ["groq", "whisper-large-v3-turbo", "g-key"],
    ["openai", "whisper-1", "o-key"],
    ["deepgram", "nova-3", "d-key"],
    ["whisper", "base", ""],
    ["something-else", "base", ""],
  ])("source %s uses model %s and key %j", (source, model, key) => {
    const s = { ...defaultSettings(), source };
    expect(activeModelOf(s)).toBe(model);
    expect(transcribeKeyOf(s, keys)).toBe(key);
  });

  it.each([
    ["whisper", "", false],
    ["groq", "", true],
    ["openai", "   ", true],
    ["deepgram", "dg_key", false],
  ])("key missing: %s %j", (source, key, missing) => {
    expect(keyMissing(source, key)).toBe(missing);
  });

  it("builds the chat config with the trimmed model or the provider default", () => {
    const s = defaultSettings();
    expect(llmConfigOf(s, keys)).toEqual({ provider: "groq", apiKey: "g-key", model: "openai/gpt-oss-120b" });
    s.llmProvider = "gemini";
    s.llmModels = { ...s.llmModels, gemini: "   " };
    expect(llmConfigOf(s, keys)).toEqual({ provider: "gemini", apiKey: "", model: "gemini-3.1-flash-lite" });
    s.llmModels = { ...s.llmModels, gemini: "  custom-x " };
    expect(llmConfigOf(s, keys).model).toBe("custom-x");
    s.llmModels = { groq: "x" };
    expect(llmConfigOf(s, keys).model).toBe("gemini-3.1-flash-lite");
  });

  it("names models and sources", () => {
    expect(modelsForSource("nope").map((m) => m.value)).toEqual([
      "tiny",
      "base",
      "small",
      "medium",
      "large-v3-turbo",
      "large-v3",
    ]);
    expect(modelLabel("deepgram", "nova-2")).toBe("Nova-2");
    expect(modelLabel("groq", "retired-thing")).toBe("retired-thing");
    // The engine's line, and the warning shown beside it while its key is missing.
    expect(engineLine("groq", "whisper-large-v3")).toBe("Groq API · Whisper Large V3");
    expect(engineLine("whisper", "tiny")).toBe("Local Whisper · Tiny");
    expect(engineLine("openai", "whisper-2")).toBe("OpenAI API · whisper-2");
    expect(keyNeededText("deepgram")).toBe("Deepgram needs an API key.");
    expect(keyNeededText("groq")).toBe("Groq needs an API key.");
  });
});
