// The user's own templates, favourites and recently applied templates, kept in
// the page's local storage. Storage that cannot be read gives empty lists and a
// write that fails is ignored: the lists in memory go on.
import { pageStorage, readItem, writeItem, type ReadStorage, type WriteStorage } from "../lib/storage";
import { TEMPLATE_SKIPPED_KEYS, type CaptionStyle } from "../style/captionStyle";
import { BUILT_IN_TEMPLATES, SAVED_TEMPLATE_CATEGORY, type CaptionTemplate } from "../templates/builtIn";
import { isRecord } from "../lib/isRecord";

export const SAVED_TEMPLATES_KEY = "morvela_user_presets";
export const FAVOURITES_KEY = "morvela_favorite_presets";
export const RECENT_TEMPLATES_KEY = "morvela_recent_presets";
export const RECENT_LIMIT = 8;
export const SAVED_NAME_LIMIT = 40;

type Storage = ReadStorage & WriteStorage;

const storageOr = (storage: Storage | null | undefined): Storage | null =>
  storage === undefined ? pageStorage() : storage;

function readJson(storage: ReadStorage | null, key: string): unknown {
  const text = readItem(storage, key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

// Keys that would reach an object's prototype when written back by name.
const UNSAFE_KEYS = new Set(["__proto__", "constructor", "prototype"]);

/**
 * The fields of a style worth keeping as a look: every key holding a value
 * except the project's own, no defaults filled in.
 */
export function presetStyleOf(style: Partial<CaptionStyle> | Record<string, unknown>): Partial<CaptionStyle> {
  const out: Record<string, unknown> = {};
  const skipped = new Set<string>(TEMPLATE_SKIPPED_KEYS);
  for (const [key, value] of Object.entries(style)) {
    if (value === undefined || value === null || skipped.has(key) || UNSAFE_KEYS.has(key)) continue;
    out[key] = value;
  }
  return out as Partial<CaptionStyle>;
}

function savedTemplate(name: string, style: Partial<CaptionStyle>): CaptionTemplate {
  return { name, style, emoji: "⭐", category: SAVED_TEMPLATE_CATEGORY, description: "Saved from your own style" };
}

/** The saved templates in stored order (newest first); unreadable entries are dropped. */
export function loadSavedTemplates(storage?: Storage | null): CaptionTemplate[] {
  const parsed = readJson(storageOr(storage), SAVED_TEMPLATES_KEY);
  if (!Array.isArray(parsed)) return [];
  const out: CaptionTemplate[] = [];
  for (const entry of parsed) {
    if (!isRecord(entry) || typeof entry.name !== "string" || entry.name === "" || !isRecord(entry.style)) continue;
    out.push(savedTemplate(entry.name, presetStyleOf(entry.style)));
  }
  return out;
}

export function storeSavedTemplates(list: readonly CaptionTemplate[], storage?: Storage | null): void {
  writeItem(storageOr(storage), SAVED_TEMPLATES_KEY, JSON.stringify(list.map(({ name, style }) => ({ name, style }))));
}

/** The list with a new template first; one of the same name in any letter case is replaced. Stored at once. */
export function saveTemplate(
  list: readonly CaptionTemplate[],
  name: string,
  style: Partial<CaptionStyle>,
  storage?: Storage | null,
): CaptionTemplate[] {
  const key = name.toLowerCase();
  const next = [savedTemplate(name, presetStyleOf(style)), ...list.filter((t) => t.name.toLowerCase() !== key)];
  storeSavedTemplates(next, storage);
  return next;
}

/** The list without the templates named exactly `name`. Stored at once. */
export function deleteSavedTemplate(
  list: readonly CaptionTemplate[],
  name: string,
  storage?: Storage | null,
): CaptionTemplate[] {
  const next = list.filter((t) => t.name !== name);
  storeSavedTemplates(next, storage);
  return next;
}

/** Every template wherever one is offered: the saved ones, then the built-in ones. */
export function allTemplates(saved: readonly CaptionTemplate[] = loadSavedTemplates()): CaptionTemplate[] {
  return [...saved, ...BUILT_IN_TEMPLATES];
}

/** A stored array of names; entries that are not strings dropped, anything else an empty list. */
export function readNames(key: string, storage?: Storage | null): string[] {
  const parsed = readJson(storageOr(storage), key);
  return Array.isArray(parsed) ? parsed.filter((n): n is string => typeof n === "string") : [];
}

export function storeNames(key: string, names: readonly string[], storage?: Storage | null): void {
  writeItem(storageOr(storage), key, JSON.stringify(names));
}

/** The favourites with `name` removed when present, else added at the end. */
export function toggleName(names: readonly string[], name: string): string[] {
  return names.includes(name) ? names.filter((n) => n !== name) : [...names, name];
}

/** The recent list with `name` moved to the front, cut to the limit. */
export function pushRecent(recent: readonly string[], name: string): string[] {
  return [name, ...recent.filter((n) => n !== name)].slice(0, RECENT_LIMIT);
}

/** A stable order with favourites first; the list order is kept otherwise. */
export function favouritesFirst<T extends { name: string }>(list: readonly T[], favourites: readonly string[]): T[] {
  const fav = new Set(favourites);
  return [...list.filter((t) => fav.has(t.name)), ...list.filter((t) => !fav.has(t.name))];
}
