// The families a caption is drawn with: its own family first, then faces for
// the letters it lacks. The page's preview and the export worker both build
// their font texts here, so a letter falls back to the same face in both.

/** A CSS family name as a quoted string: quotes and backslashes escaped, control characters dropped. */
export function quoteFamily(name: string): string {
  const clean = String(name ?? "")
    .replace(/[\u0000-\u001f\u007f]/g, "")
    .replace(/\\/g, "\\\\")
    .replace(/"/g, '\\"');
  return `"${clean}"`;
}

/**
 * Latin with its extended letters, Greek, Cyrillic, Vietnamese and Devanagari:
 * one of the installed caption families, so the export worker loads it like
 * any caption face (see `fontFamiliesFor`).
 */
export const TEXT_FALLBACK_FAMILY = "Noto Sans";

/**
 * Colour emoji (a system font). It comes after a text face because it also
 * maps the space, the digits, "#" and "*" (the bases of its keycaps), which
 * would otherwise draw from it wherever the caption's own face is missing.
 */
export const EMOJI_FAMILY = "Noto Color Emoji";

/**
 * One family made for each script the language table reaches that no caption
 * family covers, all system fonts (Debian's fonts-noto-core and fonts-noto-cjk).
 * Their Latin letters never matter: `TEXT_FALLBACK_FAMILY` comes first.
 */
export const SCRIPT_FAMILIES: readonly string[] = [
  "Noto Sans Arabic", // Arabic, Urdu, Persian, Pashto, Sindhi
  "Noto Sans Hebrew", // Hebrew, Yiddish
  "Noto Sans Devanagari",
  "Noto Sans Bengali", // Bengali, Assamese
  "Noto Sans Gurmukhi",
  "Noto Sans Gujarati",
  "Noto Sans Tamil",
  "Noto Sans Telugu",
  "Noto Sans Kannada",
  "Noto Sans Malayalam",
  "Noto Sans Sinhala",
  "Noto Sans Thai",
  "Noto Sans Lao",
  "Noto Sans Khmer",
  "Noto Sans Myanmar",
  "Noto Serif Tibetan", // the only Tibetan face Noto has
  "Noto Sans Georgian",
  "Noto Sans Armenian",
  "Noto Sans Ethiopic",
  // Han, kana and hangul; the one face draws Chinese (in its mainland forms), Japanese and Korean.
  "Noto Sans CJK SC",
];

/** Every family a caption falls back to, in the order a letter looks for its glyph. */
export const FALLBACK_FAMILIES: readonly string[] = [TEXT_FALLBACK_FAMILY, EMOJI_FAMILY, ...SCRIPT_FAMILIES];

/**
 * Families no installed caption font provides, each drawn first by the nearest
 * face the system has (after Arial and the text fallback, which draw its Latin
 * letters): the Urdu template's Nastaleeq family by Debian's Nastaliq face
 * (fonts-noto-core), so Urdu keeps its script's style rather than falling to
 * the Naskh-style Arabic face.
 */
export const STAND_IN_FAMILIES: Readonly<Record<string, string>> = {
  "Jameel Noori Nastaleeq": "Noto Nastaliq Urdu",
};

const quoted = (families: readonly string[]) => families.map(quoteFamily).join(", ");
const FALLBACK_LIST = quoted(FALLBACK_FAMILIES);

const standInOf = (family: string): string | undefined =>
  Object.hasOwn(STAND_IN_FAMILIES, family) ? STAND_IN_FAMILIES[family] : undefined;

/** The fallbacks of one family, in the order a letter looks for its glyph. */
function fallbacksOf(family: string): readonly string[] {
  const stand = standInOf(family);
  return stand ? [TEXT_FALLBACK_FAMILY, stand, ...FALLBACK_FAMILIES.slice(1)] : FALLBACK_FAMILIES;
}

/**
 * The family list of a caption face's font text: the family, Arial, the
 * fallbacks, and the system's sans-serif last.
 */
export function captionFamilyList(family: string): string {
  const fallbacks = fallbacksOf(family);
  return `${quoteFamily(family)}, Arial, ${fallbacks === FALLBACK_FAMILIES ? FALLBACK_LIST : quoted(fallbacks)}, sans-serif`;
}

/**
 * The families a canvas must have loaded to draw captions in these families
 * as the page does: the families themselves and their fallbacks.
 */
export function fontFamiliesFor(families: Iterable<string>): Set<string> {
  const out = new Set<string>();
  for (const family of families) {
    out.add(family);
    const stand = standInOf(family);
    if (stand) out.add(stand);
  }
  for (const family of FALLBACK_FAMILIES) out.add(family);
  return out;
}
