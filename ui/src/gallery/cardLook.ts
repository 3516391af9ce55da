// How a template card draws a template's look with the page's own text
// styling, at a 15 px base: the CSS property values of each sample line.
// Colours and family names come from stored styles, which are outside input:
// they reach the page only as single property values (never as style-sheet or
// HTML text), families always quoted, and a colour only as the style's colour
// reader's numbers written out by its formatter, so nothing else (an image
// url, a second gradient layer) can ride along inside a value. A colour the
// reader refuses is white, as the painter draws it and the ASS writer writes
// it. A field the template leaves out shows as its default, as applying the
// template gives it.
import { captionLayouts } from "../engine/layouts";
import { quoteFamily } from "../engine/fontFamilies";
import { styleNumber, styleValue, type CaptionStyle, type LetterCase, type TextGradient } from "../style/captionStyle";
import { colourText, contrastTextColour, drawnColour, drawnRgba, gradientAngle, type Role } from "../style/colour";
import { wordFace } from "../style/wordFace";

export const CARD_BASE = 15;
export const DEFAULT_CARD_HIGHLIGHT = "#FFE135";

/** A CSS declaration block as the page's style properties take it (camel-case names). */
export type Css = Record<string, string | number>;

const holdsColour = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";

/** The colour as the card draws it, undefined when the field holds none. */
export function safeColour(value: unknown): string | undefined {
  return holdsColour(value) ? drawnColour(value) : undefined;
}

const num = (value: unknown, fallback: number) =>
  typeof value === "number" && Number.isFinite(value) ? value : fallback;

export const familyValue = (family: unknown) => `${quoteFamily(typeof family === "string" ? family : "")}, sans-serif`;

const CASE_TRANSFORMS: Record<LetterCase, string> = { upper: "uppercase", lower: "lowercase", none: "none" };
const caseValue = (c: unknown) => CASE_TRANSFORMS[c as LetterCase] ?? "none";

const BOX_EFFECTS = new Set([
  "background",
  "box_pop",
  "box_wipe",
  "marker_sweep",
  "sliding_highlight",
  "highlight_reveal",
  "animated_box",
]);
const UNDERLINE_EFFECTS = new Set(["underline_sweep", "underline_draw"]);
const ONE_FACE_LAYOUTS = new Set(["single_line", "two_line"]);

export type CardSample = "line" | "hero" | "accent";

/** Which sample a layout draws: one line for the one-face layouts, hero or accent for the rest. */
export function cardSample(layout: unknown): CardSample {
  const id = typeof layout === "string" ? layout : "single_line";
  const known = captionLayouts.find((l) => l.value === id);
  if (!known || ONE_FACE_LAYOUTS.has(id)) return "line";
  return known.hero ? "hero" : "accent";
}

type S = Partial<CaptionStyle>;

/** The outline and shadow set shared by every role. */
function baseShadows(s: S): string[] {
  const out: string[] = [];
  const outline = styleNumber(s, "outline_size");
  const oc = safeColour(styleValue(s, "outline_color"));
  if (outline > 0 && oc) out.push(`0 0 ${outline}px ${oc}`, `1px 1px 0 ${oc}`, `-1px -1px 0 ${oc}`);
  const sc = safeColour(s.shadow_color);
  if (sc) {
    out.push(
      `${styleNumber(s, "shadow_x") * CARD_BASE}px ${styleNumber(s, "shadow_y") * CARD_BASE}px ${styleNumber(s, "shadow_blur") * CARD_BASE}px ${sc}`,
    );
  }
  return out;
}

function textShadow(s: S, glow: unknown): string {
  const list = baseShadows(s);
  const gc = safeColour(glow);
  if (gc) list.push(`0 0 ${Math.round(styleNumber(s, "glow_size") * CARD_BASE)}px ${gc}`);
  return list.length > 0 ? list.join(", ") : "none";
}

/** The gradient fill clipped to the text, or nothing for a gradient without usable stops. */
export function gradientFill(g: TextGradient | undefined): Css {
  if (!g || !Array.isArray(g.stops)) return {};
  const stops = g.stops.flatMap((stop) => {
    const c = safeColour(stop?.color);
    return c ? [`${c} ${Math.round(num(stop.at, 0) * 100)}%`] : [];
  });
  if (stops.length === 0) return {};
  // A gradient needs two stops; a single usable one fills evenly.
  if (stops.length === 1) stops.push(stops[0]);
  return {
    backgroundImage: `linear-gradient(${gradientAngle(g)}deg, ${stops.join(", ")})`,
    WebkitBackgroundClip: "text",
    backgroundClip: "text",
    WebkitTextFillColor: "transparent",
    color: "transparent",
  };
}

/** The fill of the caption card behind the sample: #rrggbb with a two-digit alpha, the colour's own times the opacity. */
export function cardBackground(s: S): Css {
  const opacity = Math.min(1, Math.max(0, styleNumber(s, "caption_bg_opacity")));
  if (!(opacity > 0)) return {};
  const stored = styleValue(s, "caption_bg_color");
  const [r, g, b, a] = holdsColour(stored) ? drawnRgba(stored) : [0, 0, 0, 1];
  const css: Css = { backgroundColor: colourText([r, g, b, a * opacity], "hex") };
  if (typeof s.caption_bg_radius === "number" && Number.isFinite(s.caption_bg_radius))
    css.borderRadius = `${Math.round(s.caption_bg_radius * CARD_BASE)}px`;
  return css;
}

const storedHighlight = (s: S) => {
  const c = styleValue(s, "highlight_color");
  return typeof c === "string" && c.trim() !== "" ? c : DEFAULT_CARD_HIGHLIGHT;
};

export function highlightColour(s: S): string {
  return safeColour(storedHighlight(s))!;
}

/** The spoken-word sample by kind of effect: a box, an underline or the colour alone. */
export function spokenLook(s: S): Css {
  const hc = highlightColour(s);
  // The text on the box is chosen from the stored colour, as the painter chooses it.
  const onBox = contrastTextColour(storedHighlight(s));
  const effect = styleValue(s, "highlight_style");
  if (BOX_EFFECTS.has(effect)) {
    return {
      backgroundColor: hc,
      color: onBox,
      WebkitTextFillColor: onBox,
      padding: "0 4px",
      borderRadius: "3px",
      textShadow: "none",
    };
  }
  const look: Css = { color: hc, WebkitTextFillColor: hc };
  if (UNDERLINE_EFFECTS.has(effect)) {
    look.textDecorationLine = "underline";
    look.textDecorationThickness = "2.5px";
    look.textDecorationColor = hc;
  }
  return look;
}

/** The family, colour, italic and case of a role's sample, from the role's face. */
function faceLook(s: S, role: Role): Css {
  const face = wordFace(s, role);
  return {
    fontFamily: familyValue(face.family),
    color: safeColour(face.colour) ?? (role === "normal" ? "#FFFFFF" : highlightColour(s)),
    fontStyle: face.italic ? "italic" : "normal",
    textTransform: caseValue(face.letterCase),
  };
}

/** The main line's look: family, colour, italic, case, spacing, shadows and gradient. */
export function mainLook(s: S): Css {
  const css: Css = { ...faceLook(s, "normal"), textShadow: textShadow(s, s.glow_color) };
  const ls = styleNumber(s, "letter_spacing");
  if (ls !== 0) css.letterSpacing = `${ls}em`;
  return { ...css, ...gradientFill(s.text_gradient) };
}

export function heroLook(s: S): Css {
  return {
    ...faceLook(s, "hero"),
    fontSize: `${Math.round(CARD_BASE * styleNumber(s, "hero_scale"))}px`,
    textShadow: textShadow(s, s.hero_glow_color || s.glow_color),
    ...gradientFill(s.hero_gradient),
  };
}

export function accentLook(s: S): Css {
  const css: Css = {
    ...faceLook(s, "accent"),
    fontSize: `${Math.round(CARD_BASE * styleNumber(s, "accent_scale"))}px`,
    textShadow: textShadow(s, s.accent_glow_color || s.glow_color),
  };
  const ls = styleNumber(s, "accent_letter_spacing");
  if (ls !== 0) css.letterSpacing = `${ls}em`;
  return { ...css, ...gradientFill(s.accent_gradient) };
}
