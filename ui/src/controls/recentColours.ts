// The colour picker's plain logic: the shared list of recent colours, the
// hexadecimal field's reading, and what the system colour input can show.
import { readItem, writeItem, type ReadStorage, type WriteStorage } from "../lib/storage";
import { colourText, parseColour } from "../style/colour";

export const RECENT_COLOURS_KEY = "morvela_recent_colors";
export const RECENT_COLOUR_LIMIT = 8;

export const PALETTE: readonly string[] = Object.freeze([
  "#FFFFFF",
  "#000000",
  "#FF0000",
  "#00FF00",
  "#0000FF",
  "#FFFF00",
  "#FF00FF",
  "#00FFFF",
  "#FFD700",
  "#FF6B35",
  "#E040FB",
  "#00BFFF",
  "#3FB950",
  "#F85149",
  "#58A6FF",
  "#FF4500",
  "#FFE66D",
  "#FF6B6B",
  "#4ECDC4",
  "#7C83FD",
  "#9B59B6",
  "#E74C3C",
  "#2ECC71",
  "#1A1A2E",
]);

/** The stored recent colours; anything unreadable gives an empty list. */
export function readRecentColours(storage: ReadStorage | null): string[] {
  const text = readItem(storage, RECENT_COLOURS_KEY);
  if (text === null) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    if (!Array.isArray(parsed)) return [];
    return parsed.filter((c): c is string => typeof c === "string").slice(0, RECENT_COLOUR_LIMIT);
  } catch {
    return [];
  }
}

/** The list with `colour` first, in the letter case it came in, once, cut to the limit. */
export function rememberColour(list: readonly string[], colour: string): string[] {
  const key = colour.toLowerCase();
  return [colour, ...list.filter((c) => c.toLowerCase() !== key)].slice(0, RECENT_COLOUR_LIMIT);
}

export function storeRecentColours(storage: WriteStorage | null, list: readonly string[]): void {
  writeItem(storage, RECENT_COLOURS_KEY, JSON.stringify(list));
}

const FIELD_COLOUR = /^#?[0-9a-fA-F]{6}$/;

/** The colour the hexadecimal field's text names ("#" and six digits, or six digits), or null. */
export function colourOfField(text: string): string | null {
  const t = text.trim();
  if (!FIELD_COLOUR.test(t)) return null;
  return t.startsWith("#") ? t : "#" + t;
}

/**
 * What the system colour input can show for a stored colour: #rrggbb in small
 * letters, any alpha dropped (it knows no other form); black for a text it
 * cannot read.
 */
export function spectrumValue(colour: string | undefined | null): string {
  const [r, g, b] = parseColour(colour) ?? [0, 0, 0];
  return colourText([r, g, b, 1]);
}
