import { isRecord } from "../lib/isRecord";

/** One colour stop of a gradient fill; `at` runs 0 to 1 along the gradient line. */
export interface GradientStop {
  color: string;
  at: number;
}

/** A linear gradient fill: `angle` in degrees, CSS convention (0 bottom to top, 90 left to right). */
export interface TextGradient {
  angle: number;
  stops: GradientStop[];
}

export type CaptionPosition = "bottom" | "center" | "top";
export type LetterCase = "none" | "upper" | "lower";
export type FontWeight = "normal" | "bold" | "black";
export type CardScope = "block" | "line";

/**
 * How captions look and move. Lengths are pixels of the video frame or
 * multiples of a font size as each field says; colours are CSS colour texts.
 * Optional fields are absent when unset; in memory they may also be present
 * holding `undefined`, which means the same. Nothing here is clamped.
 */
export interface CaptionStyle {
  font_name: string;
  font_size: number;
  font_color: string;
  outline_color: string;
  outline_size: number;
  highlight_color: string;
  highlight_style: string;
  caption_animation: string;
  caption_bg_color: string;
  caption_bg_opacity: number;
  position: CaptionPosition;
  words_per_caption: number;
  highlight_current_word: boolean;
  rtl: boolean;
  emphasize_viral_words: boolean;
  hide_punctuation: boolean;
  hide_emojis: boolean;
  mask_profanity: boolean;
  add_emojis: boolean;
  close_gaps: boolean;
  caption_layout: string;
  accent_font?: string;
  accent_color?: string;
  accent_italic: boolean;
  accent_scale: number;
  accent_case: LetterCase;
  accent_weight: FontWeight;
  hero_font?: string;
  hero_color?: string;
  hero_scale: number;
  line_gap: number;
  text_case: LetterCase;
  font_italic: boolean;
  font_weight: FontWeight;
  hero_case?: LetterCase;
  hero_italic?: boolean;
  hero_weight?: FontWeight;
  text_gradient?: TextGradient;
  hero_gradient?: TextGradient;
  accent_gradient?: TextGradient;
  glow_color?: string;
  hero_glow_color?: string;
  accent_glow_color?: string;
  glow_size: number;
  glow_opacity: number;
  shadow_color?: string;
  shadow_opacity: number;
  shadow_blur: number;
  shadow_x: number;
  shadow_y: number;
  letter_spacing: number;
  accent_letter_spacing: number;
  caption_bg_scope: CardScope;
  caption_bg_radius?: number;
  caption_bg_pad_x?: number;
  caption_bg_pad_y?: number;
  caption_bg_blur?: number;
  /** Centre of the caption block in percent of the frame; both set replace `position`. */
  x?: number;
  y?: number;
}

export type CaptionStyleKey = keyof CaptionStyle;

/**
 * A change to a style. Per key there are three cases: the key is not named
 * (the field stays), it holds a value (the field is set), or it is named
 * holding `undefined` or `null` (the field is cleared and falls back to its
 * default). `null` is accepted so a patch that went through JSON, which
 * drops `undefined`, can still say "cleared".
 */
export type StylePatch = { [K in CaptionStyleKey]?: CaptionStyle[K] | null };

/** The defaults; optional fields are present holding no value. */
export const DEFAULT_CAPTION_STYLE: Readonly<CaptionStyle> = Object.freeze({
  font_name: "Arial",
  font_size: 70,
  font_color: "#FFFFFF",
  outline_color: "#000000",
  outline_size: 3,
  highlight_color: "#FFFF00",
  highlight_style: "pop",
  caption_animation: "none",
  caption_bg_color: "#000000",
  caption_bg_opacity: 0,
  position: "bottom",
  words_per_caption: 3,
  highlight_current_word: true,
  rtl: false,
  emphasize_viral_words: true,
  hide_punctuation: false,
  hide_emojis: false,
  mask_profanity: false,
  add_emojis: false,
  close_gaps: false,
  caption_layout: "single_line",
  accent_font: undefined,
  accent_color: undefined,
  accent_italic: true,
  accent_scale: 0.85,
  accent_case: "none",
  accent_weight: "bold",
  hero_font: undefined,
  hero_color: undefined,
  hero_scale: 1.6,
  line_gap: 0,
  text_case: "none",
  font_italic: false,
  font_weight: "bold",
  hero_case: undefined,
  hero_italic: undefined,
  hero_weight: undefined,
  text_gradient: undefined,
  hero_gradient: undefined,
  accent_gradient: undefined,
  glow_color: undefined,
  hero_glow_color: undefined,
  accent_glow_color: undefined,
  glow_size: 0.4,
  glow_opacity: 0.6,
  shadow_color: undefined,
  shadow_opacity: 0.5,
  shadow_blur: 0.15,
  shadow_x: 0,
  shadow_y: 0.08,
  letter_spacing: 0,
  accent_letter_spacing: 0,
  caption_bg_scope: "block",
  caption_bg_radius: undefined,
  caption_bg_pad_x: undefined,
  caption_bg_pad_y: undefined,
  caption_bg_blur: undefined,
} satisfies CaptionStyle);

type Loose = Record<string, unknown>;

/** Whether a field holds no value: absent, `undefined` or `null` (a clear that went through JSON). */
const holdsNone = (value: unknown) => value === undefined || value === null;

/**
 * What a style gives a field: its own value, or the default where it holds
 * none. Every reader of a style that may lack a field reads it through here,
 * so a cleared field looks the same wherever it is drawn or written.
 */
export function styleValue<K extends CaptionStyleKey>(style: Partial<CaptionStyle>, key: K): CaptionStyle[K] {
  const value = style[key];
  return holdsNone(value) ? DEFAULT_CAPTION_STYLE[key] : (value as CaptionStyle[K]);
}

/**
 * A number field for readers of outside input (the gallery's cards, the
 * inspector's controls): the style's value when it is a finite number, else
 * the default.
 */
export function styleNumber(style: Partial<CaptionStyle>, key: NumberKey): number {
  const value = style[key];
  return typeof value === "number" && Number.isFinite(value) ? value : (DEFAULT_CAPTION_STYLE[key] as number);
}

type NumberKey = { [K in CaptionStyleKey]-?: CaptionStyle[K] extends number | undefined ? K : never }[CaptionStyleKey];

/** The fields whose default holds a value. */
const VALUED_KEYS = (Object.keys(DEFAULT_CAPTION_STYLE) as CaptionStyleKey[]).filter(
  (key) => !holdsNone(DEFAULT_CAPTION_STYLE[key]),
);

/**
 * The style as a whole-style reader (the painter, the subtitle writers)
 * reads it: every field it holds no value for taken from the defaults
 * (`styleValue`, once for all). A style that lacks none is handed back
 * itself.
 */
export function withDefaults(style: Partial<CaptionStyle>): CaptionStyle {
  let out: Loose | null = null;
  for (const key of VALUED_KEYS) {
    if (!holdsNone(style[key])) continue;
    out ??= { ...style };
    out[key] = DEFAULT_CAPTION_STYLE[key];
  }
  return (out ?? style) as CaptionStyle;
}

/** Keys that belong to the project, not to a look: templates never change them. */
export const TEMPLATE_SKIPPED_KEYS: readonly CaptionStyleKey[] = Object.freeze([
  "rtl",
  "x",
  "y",
  "hide_punctuation",
  "hide_emojis",
  "mask_profanity",
  "add_emojis",
  "close_gaps",
] as const);

/** Keys a caption's own style always takes from the whole-video style. */
export const LINE_INHERITED_KEYS: readonly CaptionStyleKey[] = Object.freeze([
  "rtl",
  "x",
  "y",
  "position",
  "words_per_caption",
  "hide_punctuation",
  "hide_emojis",
  "mask_profanity",
  "add_emojis",
  "close_gaps",
] as const);

/** A new copy of the defaults. */
export function defaultCaptionStyle(): CaptionStyle {
  return { ...DEFAULT_CAPTION_STYLE };
}

/** A gradient from an angle and one [colour, place] pair per stop, in order. */
export function makeGradient(angle: number, ...stops: [string, number][]): TextGradient {
  return { angle, stops: stops.map(([color, at]) => ({ color, at })) };
}

/** Writes every key of `source` that holds a value over `target`. */
function overlay(target: Loose, source: unknown): void {
  if (!isRecord(source)) return;
  for (const key of Object.keys(source)) {
    const value = source[key];
    if (value !== undefined) target[key] = value;
  }
}

/**
 * A stored style completed with the defaults: stored keys win, missing fields
 * take their defaults, and keys the record does not know stay as they are. A
 * field stored as null (JSON's NaN, a hand edit, an older file) holds no value
 * and takes its default too, so the editor reads what the painter draws and
 * the next save writes it.
 */
export function completeStyle(stored: unknown): CaptionStyle {
  const style = defaultCaptionStyle() as unknown as Loose;
  overlay(style, stored);
  for (const key of Object.keys(DEFAULT_CAPTION_STYLE) as CaptionStyleKey[]) {
    if (style[key] === null) style[key] = DEFAULT_CAPTION_STYLE[key];
  }
  return style as unknown as CaptionStyle;
}

/**
 * A template's style as a patch: every field (optional ones present without
 * a value, so they clear), overwritten by the template's keys, without the
 * project's own keys.
 */
export function templateStyleOf(style: Partial<CaptionStyle>): CaptionStyle {
  const out = defaultCaptionStyle() as unknown as Loose;
  overlay(out, style);
  for (const key of TEMPLATE_SKIPPED_KEYS) delete out[key];
  return out as unknown as CaptionStyle;
}

/**
 * A caption's own style: the defaults (not the whole-video look) under the
 * line style, with the inherited keys always taken from the whole-video
 * style (absent there means absent here).
 */
export function mergeLineStyle(video: CaptionStyle, line: Partial<CaptionStyle> | undefined): CaptionStyle {
  const out = defaultCaptionStyle() as unknown as Loose;
  overlay(out, line);
  const from = video as unknown as Loose;
  for (const key of LINE_INHERITED_KEYS) {
    if (from[key] === undefined) delete out[key];
    else out[key] = from[key];
  }
  return out as unknown as CaptionStyle;
}

/** A caption's own position: the centre of the block in percent of the frame. */
export interface LinePos {
  x: number;
  y: number;
}

/** A caption's own overrides, carried by the word it begins with. */
export interface LineOverrides {
  /** Own style of the caption that begins at this word. */
  line_style?: Partial<CaptionStyle>;
  /** Own position of the caption that begins at this word. */
  line_pos?: LinePos;
}

/**
 * The effective style of the caption that begins with `firstWord`; with a
 * style of its own, a field neither style holds a value for is its default.
 */
export function captionStyleFor(video: CaptionStyle, firstWord: LineOverrides | undefined): CaptionStyle {
  const line = firstWord?.line_style;
  const pos = firstWord?.line_pos;
  if (!line && !pos) return video;
  let style = line ? withDefaults(mergeLineStyle(video, line)) : video;
  if (pos) style = { ...style, x: pos.x, y: pos.y };
  return style;
}

/** Whether the patch names no key at all. */
export function isEmptyPatch(patch: StylePatch | Loose): boolean {
  return Object.keys(patch).length === 0;
}

/**
 * The style with a patch written over it. A named key holding a value sets the
 * field; a named key holding `undefined` or `null` removes it. A patch
 * without keys gives back the very style it was given.
 */
export function applyStylePatch<S extends Partial<CaptionStyle>>(style: S, patch: StylePatch | Loose): S {
  const keys = Object.keys(patch);
  if (keys.length === 0) return style;
  const out = { ...style } as unknown as Loose;
  const source = patch as Loose;
  for (const key of keys) {
    const value = source[key];
    if (value === undefined || value === null) delete out[key];
    else out[key] = value;
  }
  return out as unknown as S;
}
