import type { CaptionStyle, StylePatch, TextGradient } from "./captionStyle";
import { clamp } from "../lib/clamp";
import { NAMED_COLOURS } from "./namedColours";

/** The ten plain colour fields of a style. */
export const COLOUR_KEYS = Object.freeze([
  "font_color",
  "highlight_color",
  "outline_color",
  "hero_color",
  "accent_color",
  "glow_color",
  "hero_glow_color",
  "accent_glow_color",
  "shadow_color",
  "caption_bg_color",
] as const);

export type ColourKey = (typeof COLOUR_KEYS)[number];

/** The three gradient fields, each with the colour field it is based on. */
export const GRADIENT_KEYS = Object.freeze(["text_gradient", "hero_gradient", "accent_gradient"] as const);

export type GradientKey = (typeof GRADIENT_KEYS)[number];

export const GRADIENT_BASE_KEYS: Readonly<Record<GradientKey, ColourKey>> = Object.freeze({
  text_gradient: "font_color",
  hero_gradient: "hero_color",
  accent_gradient: "accent_color",
});

/** How a word stands in its caption: the plain words, the hero word, the accent word. */
export type Role = "normal" | "hero" | "accent";

export interface RoleKeys {
  colour: ColourKey;
  gradient: GradientKey;
  glow: ColourKey;
}

/** The colour, gradient and glow field of each word role. */
export const ROLE_COLOUR_KEYS: Readonly<Record<Role, Readonly<RoleKeys>>> = Object.freeze({
  normal: Object.freeze({ colour: "font_color", gradient: "text_gradient", glow: "glow_color" }),
  hero: Object.freeze({ colour: "hero_color", gradient: "hero_gradient", glow: "hero_glow_color" }),
  accent: Object.freeze({ colour: "accent_color", gradient: "accent_gradient", glow: "accent_glow_color" }),
});

export type Rgb = [number, number, number];
/** Red, green and blue from 0 to 255, alpha from 0 to 1. */
export type Rgba = [number, number, number, number];
export type Hsl = [number, number, number];

const HEX_DIGITS = /^[0-9a-fA-F]+$/;
const SIX_DIGIT = /^#[0-9a-fA-F]{6}$/;

function isSet(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

/** A channel or alpha byte as two lower-case hexadecimal digits: rounded, and held to 0 to 255. */
export function hexByte(value: number): string {
  return clamp(Math.round(value), 0, 255).toString(16).padStart(2, "0");
}

/** Whether `a` is set and names the same colour text as `b`, ignoring case and surrounding space. */
export function sameColour(a: string | undefined | null, b: string | undefined | null): boolean {
  if (!isSet(a) || typeof b !== "string") return false;
  return a.trim().toLowerCase() === b.trim().toLowerCase();
}

/**
 * The red, green and blue of a hexadecimal colour (#rgb or #rrggbb; an alpha
 * pair after six digits is ignored), or undefined for any other text.
 */
export function parseHexColour(text: string | undefined | null): Rgb | undefined {
  if (typeof text !== "string") return undefined;
  let digits = text.trim();
  if (digits.startsWith("#")) digits = digits.slice(1);
  if (!HEX_DIGITS.test(digits)) return undefined;
  if (digits.length === 3) {
    return [0, 1, 2].map((i) => parseInt(digits[i] + digits[i], 16)) as Rgb;
  }
  if (digits.length >= 6) {
    return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16)) as Rgb;
  }
  return undefined;
}

const HEX_FORM = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/;
const FUNCTION_FORM = /^(rgba?|hsla?)\(([^()]*)\)$/;
const NUMBER = /^([+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)(%|deg|grad|rad|turn)?$/;
const TURN: Record<string, number> = { "": 1, deg: 1, grad: 0.9, rad: 180 / Math.PI, turn: 360 };

interface Amount {
  n: number;
  unit: string;
}

function amount(text: string): Amount | undefined {
  const m = NUMBER.exec(text);
  if (!m) return undefined;
  const n = Number(m[1]);
  return Number.isFinite(n) ? { n, unit: m[2] ?? "" } : undefined;
}

/** The arguments of a colour function: three with commas or spaces, and an alpha after a comma or a slash. */
function argumentsOf(inner: string): Amount[] | undefined {
  const t = inner.trim();
  let parts: string[];
  if (t.includes(",")) {
    parts = t.split(",").map((p) => p.trim());
    if (parts.length !== 3 && parts.length !== 4) return undefined;
  } else {
    const [main, alpha, ...rest] = t.split("/").map((p) => p.trim());
    if (rest.length || alpha === "") return undefined;
    parts = main.split(/\s+/);
    if (parts.length !== 3) return undefined;
    if (alpha !== undefined) parts.push(alpha);
  }
  const out: Amount[] = [];
  for (const p of parts) {
    const a = amount(p);
    if (!a) return undefined;
    out.push(a);
  }
  return out;
}

function alphaOf(a: Amount | undefined): number | undefined {
  if (!a) return 1;
  if (a.unit === "%") return clamp(a.n / 100, 0, 1);
  return a.unit === "" ? clamp(a.n, 0, 1) : undefined;
}

/** Red, green and blue (0 to 255, not rounded) of a hue in degrees and a saturation and lightness from 0 to 1. */
function hslChannels(h: number, s: number, l: number): Rgb {
  const a = s * Math.min(l, 1 - l);
  const f = (n: number) => {
    const k = (n + h / 30) % 12;
    return 255 * (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1)));
  };
  return [f(0), f(8), f(4)];
}

function functionColour(name: string, args: Amount[]): Rgba | undefined {
  const alpha = alphaOf(args[3]);
  if (alpha === undefined) return undefined;
  if (name.startsWith("rgb")) {
    const rgb: number[] = [];
    for (const c of args.slice(0, 3)) {
      if (c.unit !== "" && c.unit !== "%") return undefined;
      rgb.push(clamp(Math.round(c.unit === "%" ? (c.n / 100) * 255 : c.n), 0, 255));
    }
    return [rgb[0], rgb[1], rgb[2], alpha];
  }
  const [hue, sat, light] = args;
  if (hue.unit === "%" || sat.unit !== "%" || light.unit !== "%") return undefined;
  const h = (((hue.n * TURN[hue.unit]) % 360) + 360) % 360;
  const rgb = hslChannels(h, clamp(sat.n / 100, 0, 1), clamp(light.n / 100, 0, 1));
  const [r, g, b] = rgb.map((c) => clamp(Math.round(c), 0, 255));
  return [r, g, b, alpha];
}

/**
 * The one reader of a style's colour texts, in the CSS forms a style holds:
 * the named colours and "transparent"; "#" with three, four, six or eight
 * hexadecimal digits (the last one or two an alpha); rgb() / rgba() with
 * channels as numbers or percentages, and hsl() / hsla() with a hue (a
 * number of degrees, or in deg, grad, rad or turn) and percentages, each with
 * fractions allowed, commas or spaces between them, and an alpha after a
 * comma or a slash, as a number or a percentage. Channels are rounded to
 * whole steps of 0 to 255. Undefined for anything else: the painter, the
 * template card and the ASS writer then all use white.
 */
export function parseColour(text: string | undefined | null): Rgba | undefined {
  if (typeof text !== "string") return undefined;
  const t = text.trim().toLowerCase();
  if (t === "transparent") return [0, 0, 0, 0];
  const named = NAMED_COLOURS.get(t);
  if (named) return [0, 2, 4].map((i) => parseInt(named.slice(i, i + 2), 16)).concat(1) as Rgba;
  const hex = HEX_FORM.exec(t);
  if (hex) {
    const d = hex[1];
    const pairs = d.length <= 4 ? [...d].map((c) => c + c) : d.match(/../g)!;
    const [r, g, b, a] = pairs.map((p) => parseInt(p, 16));
    return [r, g, b, a === undefined ? 1 : a / 255];
  }
  const fn = FUNCTION_FORM.exec(t);
  if (!fn) return undefined;
  const args = argumentsOf(fn[2]);
  return args ? functionColour(fn[1], args) : undefined;
}

/** What is drawn for a colour text the reader refuses: white. */
const REFUSED: Readonly<Rgba> = Object.freeze([255, 255, 255, 1]);

/** The reader's numbers for a colour text, white for a text it refuses, as everything draws and writes it. */
export function drawnRgba(text: string | undefined | null): Rgba {
  return parseColour(text) ?? [...REFUSED];
}

/**
 * Colour numbers as CSS text, the one form every drawer writes them in:
 * lower-case #rrggbb when opaque, else rgba() with the alpha as it is; in the
 * "hex" form always #rrggbbaa, the alpha as two digits. Built from numbers
 * alone, so nothing but a colour can reach the page through it.
 */
export function colourText([r, g, b, a]: Readonly<Rgba>, form: "css" | "hex" = "css"): string {
  const alpha = clamp(Number.isFinite(a) ? a : 1, 0, 1);
  const rgb = "#" + hexByte(r) + hexByte(g) + hexByte(b);
  if (form === "hex") return rgb + hexByte(alpha * 255);
  if (alpha >= 1) return rgb;
  const channel = (c: number) => clamp(Math.round(c), 0, 255);
  return `rgba(${channel(r)},${channel(g)},${channel(b)},${alpha})`;
}

/** A colour text as the page draws it (`colourText` of `drawnRgba`). */
export function drawnColour(text: string | undefined | null): string {
  return colourText(drawnRgba(text));
}

/** `from` moved towards `to` by t (0 to 1), as lower-case #rrggbb; `to` itself when either does not parse. */
export function mixColour(from: string, to: string, t: number): string {
  const a = parseHexColour(from);
  const b = parseHexColour(to);
  if (!a || !b) return to;
  const f = clamp(t, 0, 1);
  return "#" + a.map((c, i) => hexByte(c + (b[i] - c) * f)).join("");
}

/** A readable text colour on a box of the given colour. */
export function contrastTextColour(colour: string): string {
  const rgb = parseHexColour(colour);
  if (!rgb) return "#FFFFFF";
  // In thousandths, so a luma of exactly 150 compares exactly.
  const luma = 299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2];
  return luma > 150_000 ? "#111111" : "#FFFFFF";
}

/** Hue (0 to 360), saturation and lightness (0 to 1) of a #rrggbb colour; nothing for other forms. */
export function hexToHsl(text: string | undefined | null): Hsl | undefined {
  if (typeof text !== "string") return undefined;
  const hex = text.trim();
  if (!SIX_DIGIT.test(hex)) return undefined;
  const r = parseInt(hex.slice(1, 3), 16) / 255;
  const g = parseInt(hex.slice(3, 5), 16) / 255;
  const b = parseInt(hex.slice(5, 7), 16) / 255;
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  const d = max - min;
  if (d === 0) return [0, 0, l];
  const s = d / (1 - Math.abs(2 * l - 1));
  let h: number;
  if (max === r) h = 60 * (((g - b) / d) % 6);
  else if (max === g) h = 60 * ((b - r) / d + 2);
  else h = 60 * ((r - g) / d + 4);
  h = (h + 360) % 360;
  return [h, s, l];
}

/** #RRGGBB (upper case) of a hue, saturation and lightness. */
export function hslToHex([h, s, l]: Hsl): string {
  const c = (1 - Math.abs(2 * l - 1)) * s;
  const sector = (((h / 60) % 2) + 2) % 2;
  const x = c * (1 - Math.abs(sector - 1));
  const m = l - c / 2;
  let rgb: Rgb;
  if (h < 60) rgb = [c, x, 0];
  else if (h < 120) rgb = [x, c, 0];
  else if (h < 180) rgb = [0, c, x];
  else if (h < 240) rgb = [0, x, c];
  else if (h < 300) rgb = [x, 0, c];
  else rgb = [c, 0, x];
  return (
    "#" +
    rgb
      .map((v) => hexByte(clamp(v + m, 0, 1) * 255))
      .join("")
      .toUpperCase()
  );
}

/**
 * The gradient moved from one base colour to another, keeping its shape:
 * each #rrggbb stop keeps its hue offset, relative saturation and lightness
 * offset from the base. Unchanged when either base is not #rrggbb.
 */
export function rehueGradient(gradient: TextGradient, from: string | undefined, to: string | undefined): TextGradient {
  const a = hexToHsl(from);
  const b = hexToHsl(to);
  if (!a || !b) return gradient;
  const [fromH, fromS, fromL] = a;
  const [toH, toS, toL] = b;
  return {
    ...gradient,
    stops: gradient.stops.map((stop) => {
      const hsl = hexToHsl(stop.color);
      if (!hsl) return stop;
      const [h, s, l] = hsl;
      const hue = s < 0.05 ? toH : (toH + (h - fromH) + 360) % 360;
      const sat = fromS < 0.05 ? s : clamp((toS * s) / fromS, 0, 1);
      const light = clamp(toL + (l - fromL), 0, 1);
      return { ...stop, color: hslToHex([hue, sat, light]) };
    }),
  };
}

/** The patch that gives one word role a new colour, taking its gradient and a matching glow along. */
export function setRoleColour(style: CaptionStyle, role: Role, colour: string): StylePatch {
  const keys = ROLE_COLOUR_KEYS[role];
  const own = style[keys.colour];
  const current = isSet(own) ? own : style.highlight_color;
  const patch: StylePatch = { [keys.colour]: colour };
  const gradient = style[keys.gradient];
  if (gradient) patch[keys.gradient] = rehueGradient(gradient, current, colour);
  if (sameColour(style[keys.glow], current)) patch[keys.glow] = colour;
  return patch;
}

/** The patch that swaps one colour for another in every colour field and gradient of a style. */
export function replaceColourEverywhere(style: CaptionStyle, oldColour: string, newColour: string): StylePatch {
  const patch: StylePatch = {};
  if (sameColour(oldColour, newColour)) return patch;
  for (const key of COLOUR_KEYS) {
    if (sameColour(style[key], oldColour)) patch[key] = newColour;
  }
  for (const key of GRADIENT_KEYS) {
    const gradient = style[key];
    if (!gradient) continue;
    if (sameColour(style[GRADIENT_BASE_KEYS[key]], oldColour)) {
      patch[key] = rehueGradient(gradient, oldColour, newColour);
    } else if (gradient.stops.some((stop) => sameColour(stop.color, oldColour))) {
      patch[key] = {
        ...gradient,
        stops: gradient.stops.map((stop) => (sameColour(stop.color, oldColour) ? { ...stop, color: newColour } : stop)),
      };
    }
  }
  return patch;
}

/** The style's second colour: hero, else accent, else the highlight colour. */
export function themeAccentColour(style: CaptionStyle): string {
  if (isSet(style.hero_color)) return style.hero_color;
  if (isSet(style.accent_color)) return style.accent_color;
  return style.highlight_color;
}

/** A gradient's angle when it has none: top to bottom, as in CSS. */
export const DEFAULT_GRADIENT_ANGLE = 180;

/** The angle a gradient is drawn at, degrees: its own when it is a finite number. */
export function gradientAngle(gradient: Pick<TextGradient, "angle">): number {
  const a = gradient.angle;
  return typeof a === "number" && Number.isFinite(a) ? a : DEFAULT_GRADIENT_ANGLE;
}

/** A gradient from `first` at 0 to `last` at 1. */
export function twoStopGradient(first: string, last: string, angle = DEFAULT_GRADIENT_ANGLE): TextGradient {
  return {
    angle,
    stops: [
      { color: first, at: 0 },
      { color: last, at: 1 },
    ],
  };
}

/** A copy of the gradient whose first or last stop has the new colour. */
export function setGradientEnd(gradient: TextGradient, end: "first" | "last", colour: string): TextGradient {
  const stops = gradient.stops.map((stop) => ({ ...stop }));
  if (stops.length > 0) stops[end === "first" ? 0 : stops.length - 1].color = colour;
  return { ...gradient, stops };
}
