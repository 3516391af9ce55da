// The user's choices that outlive a project, the catalogues they are made
// from, and how the stored record is read back (with retired models moved on).

import type { LlmConfig } from "../lib/commands";
import { readItem, writeItem, type ReadStorage, type WriteStorage } from "../lib/storage";
import { isRecord } from "../lib/isRecord";

export type ChatProviderId = "groq" | "openai" | "gemini";
export type KeyProviderId = ChatProviderId | "deepgram";

export interface Settings {
  source: string;
  whisperModel: string;
  groqModel: string;
  openaiModel: string;
  deepgramModel: string;
  llmProvider: string;
  llmModels: Record<string, string>;
  defaultLanguage: string;
  autosave: boolean;
  exportQuality: string;
  exportFormat: string;
  exportFolder: string | null;
  vocabulary: string;
  autoTranscribe: boolean;
  /** Keys written by another version are kept as they are. */
  [extra: string]: unknown;
}

export interface ModelOption {
  value: string;
  label: string;
  note: string;
}

export const SourceLabels: ReadonlyArray<{ value: string; label: string }> = [
  { value: "groq", label: "Groq API" },
  { value: "openai", label: "OpenAI API" },
  { value: "deepgram", label: "Deepgram API" },
  { value: "whisper", label: "Local Whisper" },
];

export const LOCAL_WHISPER_MODELS: readonly ModelOption[] = [
  { value: "tiny", label: "Tiny", note: "Fastest, roughest — good for a quick pass" },
  { value: "base", label: "Base", note: "The default — quick and decent on clear speech" },
  { value: "small", label: "Small", note: "Balanced speed and accuracy" },
  { value: "medium", label: "Medium", note: "Slow, noticeably more accurate" },
  {
    value: "large-v3-turbo",
    label: "Large V3 Turbo",
    note: "Recommended for multiple languages — near Large V3 accuracy, several times faster",
  },
  { value: "large-v3", label: "Large V3", note: "Slowest, best quality" },
];

export const GROQ_MODELS: readonly ModelOption[] = [
  { value: "whisper-large-v3-turbo", label: "Whisper Large V3 Turbo", note: "Fast, cheap, great on clean audio" },
  { value: "whisper-large-v3", label: "Whisper Large V3", note: "Most accurate, a little slower" },
];

export const OPENAI_MODELS: readonly ModelOption[] = [
  { value: "whisper-1", label: "Whisper", note: "Word-level timestamps; retired by OpenAI 26 Feb 2027" },
];

export const DEEPGRAM_MODELS: readonly ModelOption[] = [
  { value: "nova-3", label: "Nova-3", note: "Most accurate, and spells your names and terms best" },
  { value: "nova-2", label: "Nova-2", note: "Previous generation, for a language Nova-3 does not cover" },
];

export interface ChatProvider {
  id: ChatProviderId;
  label: string;
  keyPlaceholder: string;
  keyPage: string;
  models: readonly ModelOption[];
  retired: readonly string[];
}

export const CHAT_PROVIDERS: readonly ChatProvider[] = [
  {
    id: "groq",
    label: "Groq",
    keyPlaceholder: "gsk_…",
    keyPage: "https://console.groq.com/keys",
    models: [
      { value: "openai/gpt-oss-120b", label: "GPT-OSS 120B", note: "Best quality on Groq — the default" },
      { value: "openai/gpt-oss-20b", label: "GPT-OSS 20B", note: "Faster and cheaper, a little less careful" },
    ],
    retired: ["llama-3.3-70b-versatile", "meta-llama/llama-4-maverick-17b-128e-instruct", "llama-3.1-8b-instant"],
  },
  {
    id: "openai",
    label: "OpenAI",
    keyPlaceholder: "sk-…",
    keyPage: "https://platform.openai.com/api-keys",
    models: [
      { value: "gpt-6-luna", label: "GPT-6 Luna", note: "Recommended — cheapest, $0.10 / $0.50 per 1M tokens" },
      { value: "gpt-5.6-luna", label: "GPT-5.6 Luna", note: "Previous generation, $0.20 / $1.20" },
      { value: "gpt-6-sol", label: "GPT-6 Sol", note: "Higher quality for hard scripts, $2 / $10" },
    ],
    retired: ["gpt-4.1-mini", "gpt-4.1-nano", "gpt-4o-mini", "gpt-5-mini", "gpt-5-nano"],
  },
  {
    id: "gemini",
    label: "Gemini",
    keyPlaceholder: "AIza…",
    keyPage: "https://aistudio.google.com/apikey",
    models: [
      {
        value: "gemini-3.1-flash-lite",
        label: "Gemini 3.1 Flash-Lite",
        note: "Recommended — cheapest, $0.25 / $1.50 per 1M tokens",
      },
      { value: "gemini-3.5-flash-lite", label: "Gemini 3.5 Flash-Lite", note: "Newer Flash-Lite, $0.30 / $2.50" },
      {
        value: "gemini-3.8-flash",
        label: "Gemini 3.8 Flash",
        note: "Latest Flash, sharper on hard scripts, $0.75 / $3.75",
      },
      {
        value: "gemini-3.1-pro-preview",
        label: "Gemini 3.1 Pro (preview)",
        note: "Best quality, $2 / $12, paid tier only",
      },
    ],
    retired: ["gemini-2.5-flash", "gemini-2.5-flash-lite", "gemini-2.5-pro", "gemini-2.0-flash"],
  },
];

export interface KeyProvider {
  id: KeyProviderId;
  label: string;
  keyPlaceholder: string;
  keyPage: string;
}

export const KEY_PROVIDERS: readonly KeyProvider[] = [
  ...CHAT_PROVIDERS.map(({ id, label, keyPlaceholder, keyPage }) => ({ id, label, keyPlaceholder, keyPage })),
  { id: "deepgram", label: "Deepgram", keyPlaceholder: "40 characters", keyPage: "https://console.deepgram.com/" },
];

/** The credential-store entry of each provider's key. */
export const KEY_NAMES: Record<KeyProviderId, string> = {
  groq: "morvela_groq_api_key",
  openai: "morvela_openai_api_key",
  gemini: "morvela_gemini_api_key",
  deepgram: "morvela_deepgram_api_key",
};

export const SETTINGS_KEY = "morvela_settings";

export function defaultChatModel(provider: string): string {
  return CHAT_PROVIDERS.find((p) => p.id === provider)?.models[0].value ?? "";
}

function defaultLlmModels(): Record<string, string> {
  return Object.fromEntries(CHAT_PROVIDERS.map((p) => [p.id, p.models[0].value]));
}

export function defaultSettings(): Settings {
  return {
    source: "whisper",
    whisperModel: "base",
    groqModel: "whisper-large-v3-turbo",
    openaiModel: "whisper-1",
    deepgramModel: "nova-3",
    llmProvider: "groq",
    llmModels: defaultLlmModels(),
    defaultLanguage: "auto",
    autosave: true,
    exportQuality: "source",
    exportFormat: "mp4",
    exportFolder: null,
    vocabulary: "",
    autoTranscribe: true,
  };
}

/** The record from its stored text (null: nothing stored). */
export function parseSettings(text: string | null): Settings {
  if (text === null) return defaultSettings();
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return defaultSettings();
  }
  if (!isRecord(stored)) return defaultSettings();
  const settings: Settings = { ...defaultSettings(), ...stored } as Settings;
  const llmModels = defaultLlmModels();
  if (isRecord(stored.llmModels)) Object.assign(llmModels, stored.llmModels);
  for (const provider of CHAT_PROVIDERS) {
    if (provider.retired.includes(llmModels[provider.id])) llmModels[provider.id] = provider.models[0].value;
  }
  settings.llmModels = llmModels;
  return settings;
}

/** Reads the stored record; a storage that cannot be read gives the defaults. */
export function loadSettings(storage: ReadStorage | null | undefined): Settings {
  return parseSettings(readItem(storage, SETTINGS_KEY));
}

/** Writes the record back; a failed write is ignored (full or blocked storage: the choices still hold for this run). */
export function storeSettings(storage: WriteStorage | null | undefined, settings: Settings): void {
  writeItem(storage, SETTINGS_KEY, JSON.stringify(settings));
}

export function modelsForSource(source: string): readonly ModelOption[] {
  switch (source) {
    case "groq":
      return GROQ_MODELS;
    case "openai":
      return OPENAI_MODELS;
    case "deepgram":
      return DEEPGRAM_MODELS;
    default:
      return LOCAL_WHISPER_MODELS;
  }
}

/** The label of a model value in its source's list, or the value as typed. */
export function modelLabel(source: string, model: string): string {
  return modelsForSource(source).find((m) => m.value === model)?.label ?? model;
}

export function sourceLabel(source: string): string {
  return SourceLabels.find((s) => s.value === source)?.label ?? source;
}

/** The engine with its model: "Groq API · Whisper Large V3 Turbo". */
export function engineLine(source: string, model: string): string {
  return `${sourceLabel(source)} · ${modelLabel(source, model)}`;
}

/** The warning of a cloud engine without its key, named without " API": "Groq needs an API key.". */
export function keyNeededText(source: string): string {
  return `${sourceLabel(source).replace(/ API$/, "")} needs an API key.`;
}

export type ApiKeys = Record<KeyProviderId, string>;

export function emptyApiKeys(): ApiKeys {
  return { groq: "", openai: "", gemini: "", deepgram: "" };
}

export type { LlmConfig };

export function activeModelOf(settings: Settings): string {
  switch (settings.source) {
    case "groq":
      return settings.groqModel;
    case "openai":
      return settings.openaiModel;
    case "deepgram":
      return settings.deepgramModel;
    default:
      return settings.whisperModel;
  }
}

function keyOf(keys: ApiKeys, provider: string): string {
  return (keys as Record<string, string>)[provider] ?? "";
}

export function transcribeKeyOf(settings: Settings, keys: ApiKeys): string {
  return settings.source === "whisper" ? "" : keyOf(keys, settings.source);
}

/** A cloud engine without a usable key. */
export function keyMissing(source: string, transcribeKey: string): boolean {
  return source !== "whisper" && transcribeKey.trim() === "";
}

export function llmConfigOf(settings: Settings, keys: ApiKeys): LlmConfig {
  const provider = settings.llmProvider;
  const stored = settings.llmModels?.[provider];
  const model = typeof stored === "string" ? stored.trim() : "";
  return { provider, apiKey: keyOf(keys, provider), model: model || defaultChatModel(provider) };
}
