// The spoken-word highlight renderers. Each changes one unit's state for one
// frame from its rest values: the word being spoken stands out, and some
// styles also change the words before and after their turn or ask for a
// shape (card, underline, burst rays) behind the word. Every renderer is a
// pure function of the word's progress, the frame time and the context, so
// a frame looks the same whatever order frames are composed in.

import type { CaptionStyle } from "../style/captionStyle";
import { contrastTextColour, mixColour } from "../style/colour";
import {
  clamp,
  easeOutBack,
  easeOutBounce,
  easeOutCubic,
  easeOutElastic,
  lerp,
  piecewiseLinear as pl,
  spring,
} from "./curves";
import type { HighlightContext, UnitCard, UnitShadow, UnitState } from "./types";

const c01 = (v: number) => clamp(v, 0, 1);
/** Word progress sped up k times: the effect completes in the first 1/k of the word. */
const pk = (p: number, k: number) => c01(k * p);
const cubic = easeOutCubic;
const back = easeOutBack;
const sin = Math.sin;
const PI = Math.PI;

export const HYPE_COLOUR = "#FFD700";

/** Attention words, matched anywhere inside a word's lower-case text. */
export const hypeWords: readonly string[] = Object.freeze([
  "omg", "crazy", "insane", "incredible", "amazing", "awesome", "epic", "legendary", "unbelievable", "ridiculous",
  "massive", "huge", "literally", "actually", "seriously", "absolutely", "definitely", "extremely", "totally",
  "completely", "entirely", "genuinely", "million", "billion", "thousand", "percent", "shocking", "secret", "hack",
  "trick", "free", "easy", "never", "always", "worst", "best", "biggest", "fastest", "impossible", "perfect",
  "ultimate", "genius", "powerful", "dangerous", "illegal", "banned", "exposed",
]);

/** Words already looked up: every unit of every frame asks, and a caption's fit composes hundreds of frames. */
const hypeSeen = new Map<string, boolean>();
const MAX_HYPE_SEEN = 4096;

export function isHypeWord(text: string): boolean {
  const key = String(text ?? "");
  let hype = hypeSeen.get(key);
  if (hype === undefined) {
    const lower = key.toLowerCase();
    hype = hypeWords.some((w) => lower.includes(w));
    if (hypeSeen.size >= MAX_HYPE_SEEN) hypeSeen.clear();
    hypeSeen.set(key, hype);
  }
  return hype;
}

/** The gold pulse of an attention word. */
export function emphasizeHypeWord(state: UnitState, t: number): void {
  const s = sin(6 * t);
  state.fill = HYPE_COLOUR;
  setScale(state, 1.15 + 0.05 * s);
  state.shadow = shadow(0.6, 0, 8 + 4 * s, HYPE_COLOUR, 0);
}

/** Caption stagger: word i starts step × i seconds after the caption and takes `length` seconds; 1 without a context. */
export function staggerProgress(context: HighlightContext | undefined, t: number, step = 0.07, length = 0.42): number {
  if (!context) return 1;
  return c01((t - context.groupStart - context.index * step) / length);
}

/** A fixed clock of d seconds from the word's start, whatever the word's length. */
export function wordProgress(context: HighlightContext | undefined, t: number, d: number, fallback: number): number {
  if (!context) return fallback;
  return c01((t - context.wordStart) / d);
}

/** Burst rays last this long. */
export const BURST_SECONDS = 0.45;

export function burstAt(t: number, start: number, color: string): { color: string; progress: number } | null {
  const progress = (t - start) / BURST_SECONDS;
  return progress >= 0 && progress < 1 ? { color, progress } : null;
}

/** A repeatable pseudo-random number in [0, 1) for any n. */
export function hashNoise(n: number): number {
  const x = sin(127.1 * n + 311.7) * 43758.5453;
  return x - Math.floor(x);
}

function setScale(state: UnitState, v: number): void {
  state.scaleX = v;
  state.scaleY = v;
}

function shadow(alpha: number, angle: number, blur: number, color: string, distance: number): UnitShadow {
  return { alpha, angle, blur, color, distance };
}

function card(
  color: string,
  scaleX: number,
  scaleY: number,
  originX: number,
  alpha: number,
  radius: number,
  pad: number,
  rotate = false,
): UnitCard {
  return rotate ? { color, scaleX, scaleY, originX, alpha, radius, pad, rotate } : { color, scaleX, scaleY, originX, alpha, radius, pad };
}

/** A hue in degrees, written with its fraction. */
const hue = (v: number) => ((v % 360) + 360) % 360;
const hsl = (h: number, s: number, l: number) => `hsl(${h}, ${s}%, ${l}%)`;

/** Renderer arguments: state, progress, role style, active, time, past, context. */
export type OwnRenderer = (
  s: UnitState,
  p: number,
  R: CaptionStyle,
  active: boolean,
  t: number,
  past: boolean,
  ctx: HighlightContext | undefined,
) => void;

/** A renderer that only changes the spoken word; the others stay at rest. */
const spoken =
  (f: (s: UnitState, p: number, R: CaptionStyle, t: number, ctx: HighlightContext | undefined) => void): OwnRenderer =>
  (s, p, R, active, t, _past, ctx) => {
    if (active) f(s, p, R, t, ctx);
  };

const SQUASH = [0, 0.2, 0.4, 0.6, 0.8, 1];

function glitchRgb(s: UnitState, _p: number, R: CaptionStyle, active: boolean, t: number, _past: boolean, ctx: HighlightContext | undefined) {
  const FS = R.font_size;
  const d = Math.floor(24 * t);
  const c = ctx ? ctx.index : 0;
  let u = 0.035 * FS;
  s.fill = R.font_color;
  setScale(s, 1);
  if (active) {
    const k = wordProgress(ctx, t, 0.3, 1);
    u = lerp(0.14, 0.05, k) * FS;
    setScale(s, 1.06);
    if (k < 1 && hashNoise(7 * d + c) < 0.25) s.alpha = 0.35;
    s.xOffset = (hashNoise(d + 5 * c) - 0.5) * 0.08 * FS * (1 - k);
  }
  if (hashNoise(3 * d + 17 * c) > 0.84) {
    u = Math.max(u, 0.1 * FS);
    s.xOffset += (hashNoise(11 * d + c) - 0.5) * 0.14 * FS;
    s.scaleX *= 1 + (hashNoise(13 * d + c) - 0.5) * 0.14;
  }
  s.ghosts = [
    { color: R.highlight_color, dx: -u, dy: 0, alpha: 0.85 },
    { color: "#FF2E63", dx: u, dy: 0, alpha: 0.85 },
  ];
}

/** The 64 own renderers, in catalogue order. */
export const ownHighlightRenderers: readonly [string, OwnRenderer][] = [
  ["text_color", spoken((s, p, R) => {
    s.fill = R.highlight_color;
    setScale(s, 1 + 0.08 * back(pk(p, 5)));
  })],
  ["background", spoken((s, p, R) => {
    s.fill = "#FFFFFF";
    setScale(s, 1 + 0.05 * back(pk(p, 5)));
    s.card = { color: R.highlight_color };
  })],
  ["pop", spoken((s, p, R) => {
    setScale(s, 1 + 0.3 * back(pk(p, 5)));
    s.fill = R.highlight_color;
    s.shadow = shadow(0.4, PI / 4, 3, "#000000", 3);
  })],
  ["pop_smooth", spoken((s, p, R) => {
    const r = spring(pk(p, 4), 10, 180);
    setScale(s, 1 + 0.18 * r);
    s.yOffset = -3 * r;
    s.fill = R.highlight_color;
  })],
  ["pop_bounce", spoken((s, p, R) => {
    const r = pl(pk(p, 2.5), [0, 0.15, 0.35, 0.55, 0.75, 1], [0.95, 1.5, 0.85, 1.2, 0.95, 1.1]);
    setScale(s, r);
    s.fill = R.highlight_color;
    s.shadow = shadow(0.5, PI / 4, 2, "#000000", 4 * r);
  })],
  ["rubber_band", spoken((s, p, R) => {
    const q = pk(p, 3);
    s.scaleX = pl(q, SQUASH, [1, 1.35, 0.85, 1.15, 0.95, 1.05]);
    s.scaleY = pl(q, SQUASH, [1, 0.75, 1.2, 0.9, 1.05, 1]);
    s.fill = R.highlight_color;
  })],
  ["stamp", spoken((s, p, R) => {
    const q = pk(p, 4);
    setScale(s, pl(q, [0, 0.2, 0.35, 0.5, 1], [2.5, 1, 1.15, 0.98, 1.05]));
    s.rotation = pl(q, [0, 0.2, 0.5, 1], [0.12, -0.03, 0.015, 0]);
    s.alpha = c01(8 * q);
    s.fill = R.highlight_color;
    s.shadow = shadow(c01(0.8 - 0.5 * q), PI / 4, 6 * (1 - q), "#000000", 10 * (1 - q));
  })],
  ["fade", spoken((s, p, R) => {
    const r = cubic(pk(p, 4));
    s.alpha = r;
    setScale(s, 1 + 0.08 * r);
    s.fill = R.highlight_color;
  })],
  ["fade_up", spoken((s, p, R) => {
    const r = cubic(pk(p, 4));
    s.alpha = r;
    s.yOffset = -10 * (1 - r);
    setScale(s, 1 + 0.1 * r);
    s.fill = R.highlight_color;
  })],
  ["blur_reveal", spoken((s, p, R) => {
    const r = cubic(pk(p, 4));
    s.alpha = 0.3 + 0.7 * r;
    setScale(s, 0.9 + 0.15 * r);
    s.fill = R.highlight_color;
    if (15 * (1 - r) > 0.5) s.shadow = shadow(0.8 * (1 - r), 0, 15 * (1 - r), R.font_color, 0);
  })],
  ["glow", spoken((s, p, R, t) => {
    const g = cubic(pk(p, 4));
    s.fill = R.highlight_color;
    s.shadow = shadow(0.9 * g, 0, (12 + 10 * (0.3 * sin(6 * t) + 0.7)) * g, R.highlight_color, 0);
    setScale(s, 1 + 0.15 * g);
  })],
  ["neon", spoken((s, _p, R, t) => {
    const a = sin(12 * t);
    const b = sin(4 * t);
    const f = a > 0.8 ? 0.7 : 1;
    s.fill = "#FFFFFF";
    s.stroke = { color: R.highlight_color, width: 4 };
    s.shadow = shadow(0.95 * f, 0, 14 + 6 * b, R.highlight_color, 0);
    setScale(s, 1.05 + 0.06 * b);
    s.alpha = f;
  })],
  ["rise_glow", spoken((s, p, R, t) => {
    const l = cubic(pk(p, 3));
    s.yOffset = -12 * l;
    setScale(s, 1 + 0.12 * l);
    s.fill = R.highlight_color;
    s.shadow = shadow(0.7 * (0.2 * sin(5 * t) + 0.8) * l, PI / 2, 16 * l, R.highlight_color, 6 * l);
  })],
  ["pulse", spoken((s, _p, R, t) => {
    const x = 3 * t;
    const r = x - Math.floor(x);
    const l =
      r < 0.15 ? 1 + 0.2 * sin((PI * r) / 0.15) : r < 0.25 ? 1 : r < 0.4 ? 1 + 0.12 * sin((PI * (r - 0.25)) / 0.15) : 1;
    setScale(s, l);
    s.fill = R.highlight_color;
    s.shadow = shadow(4 * (l - 1), 0, 8, R.highlight_color, 0);
  })],
  ["karaoke_fill", (s, _p, R, active, _t, past) => {
    s.fill = active || past ? R.highlight_color : R.font_color;
  }],
  ["karaoke_outline", (s, p, R, active, _t, past) => {
    const full = Math.max(10, R.outline_size + 8);
    if (active) {
      const e = cubic(pk(p, 4));
      s.fill = "#FFFFFF";
      s.stroke = { color: R.highlight_color, width: lerp(R.outline_size, full, e) };
      setScale(s, 1 + 0.15 * e);
    } else if (past) {
      s.fill = "#FFFFFF";
      s.stroke = { color: R.highlight_color, width: full };
    }
  }],
  ["wave", spoken((s, _p, R, t) => {
    const w = sin(10 * t);
    s.yOffset = 10 * w;
    s.scaleX = 1 - 0.1 * w;
    s.scaleY = 1 + 0.15 * w;
    s.fill = R.highlight_color;
  })],
  ["shake", spoken((s, _p, R, t) => {
    s.rotation = 0.105 * sin(35 * t) + 0.07 * Math.cos(28 * t);
    s.xOffset = 2 * sin(45 * t);
    s.yOffset = 2 * Math.cos(38 * t);
    setScale(s, 1.15);
    s.fill = R.highlight_color;
  })],
  ["bounce_drop", spoken((s, p, R) => {
    const q = pk(p, 3);
    s.yOffset = -40 * (1 - easeOutBounce(q));
    if (q > 0.5 && q < 0.8) {
      const l = (q - 0.5) / 0.3;
      s.scaleX = 1 + 0.15 * sin(PI * l);
      s.scaleY = 1 - 0.1 * sin(PI * l);
    } else setScale(s, 1.05);
    s.fill = R.highlight_color;
  })],
  ["slide_in", spoken((s, p, R) => {
    const r = back(pk(p, 4));
    s.xOffset = -50 * (1 - r);
    s.alpha = cubic(pk(p, 4));
    s.fill = R.highlight_color;
    setScale(s, 1 + 0.05 * r);
  })],
  ["spotlight", (s, p, R, active) => {
    if (!active) {
      setScale(s, 0.95);
      s.alpha = 0.2;
      return;
    }
    const r = spring(pk(p, 4), 10, 200);
    setScale(s, 1 + 0.12 * r);
    s.fill = R.highlight_color;
    s.shadow = shadow(0.6, 0, 12, R.highlight_color, 0);
  }],
  ["bold_impact", spoken((s, p, R) => {
    const q = pk(p, 3);
    const knots = [0, 0.15, 0.4, 1];
    setScale(s, pl(q, knots, [1.8, 1.6, 1.25, 1.2]));
    s.rotation = pl(q, knots, [-0.105, -0.07, -0.035, -0.035]);
    s.fill = R.highlight_color;
    s.stroke = { color: R.outline_color, width: Math.max(14, R.outline_size + 10) };
    s.shadow = shadow(1, PI / 4, 4, "#000000", 8);
  })],
  ["flip_3d", spoken((s, p, R) => {
    const q = pk(p, 3.5);
    s.scaleX = pl(q, [0, 0.4, 0.5, 1], [0.01, 0.01, 1, 1]);
    s.scaleY = pl(q, [0, 0.5, 1], [0.8, 1.1, 1]);
    s.fill = q > 0.45 ? R.highlight_color : R.font_color;
    s.alpha = q > 0.1 ? 1 : 0.5;
  })],
  ["glitch", spoken((s, _p, R, t) => {
    const r = 20 * t;
    if (sin(r) > 0.6 || sin(1.3 * r) > 0.7) {
      s.xOffset = Math.trunc(4 * sin(7.3 * r)) || 0;
      s.yOffset = Math.trunc(2 * Math.cos(5.7 * r)) || 0;
      s.scaleX = 1 + 0.08 * sin(11 * r);
      s.fill = sin(13 * r) > 0 ? R.highlight_color : "#FFFFFF";
    } else {
      setScale(s, 1.08);
      s.fill = R.highlight_color;
    }
  })],
  ["color_shift", spoken((s, _p, _R, t) => {
    const h = hue(120 * t);
    s.fill = hsl(h, 100, 60);
    setScale(s, 1.1);
    s.stroke = { color: hsl((h + 180) % 360, 100, 30), width: 3 };
    s.shadow = shadow(0.5, 0, 10, hsl(h, 100, 50), 0);
  })],
  ["word_reveal", (s, p, R, active, _t, past) => {
    if (active) {
      const l = spring(pk(p, 6), 9, 220);
      s.alpha = c01(12 * p);
      setScale(s, 0.55 + 0.5 * l);
      s.fill = R.highlight_color;
    } else if (!past) s.alpha = 0;
  }],
  ["word_focus", (s, p, R, active, _t, past) => {
    if (active) {
      setScale(s, 1 + 0.16 * spring(pk(p, 5), 10, 210));
      s.fill = R.highlight_color;
    } else if (!past) {
      s.alpha = 0.35;
      setScale(s, 0.96);
    }
  }],
  ["stagger_rise", (s, p, R, active, t, _past, ctx) => {
    const i = cubic(staggerProgress(ctx, t));
    s.alpha = i;
    s.yOffset = 34 * (1 - i);
    if (!active) return;
    setScale(s, 1 + 0.18 * spring(pk(p, 5), 10, 200));
    s.fill = R.highlight_color;
  }],
  ["cascade_pop", (s, p, R, active, t, _past, ctx) => {
    const i = staggerProgress(ctx, t, 0.06, 0.5);
    s.alpha = c01(5 * i);
    setScale(s, spring(i, 6, 220));
    if (!active) return;
    setScale(s, s.scaleX + 0.2 * spring(pk(p, 5), 10, 200));
    s.fill = R.highlight_color;
  }],
  ["box_pop", spoken((s, p, R) => {
    const o = spring(pk(p, 6), 9, 260);
    s.card = card(R.highlight_color, 0.25 + 0.75 * o, 0.55 + 0.45 * o, 0.5, c01(10 * p), 0.22, 0.14);
    s.fill = contrastTextColour(R.highlight_color);
    s.stroke = { color: s.stroke.color, width: 0 };
    setScale(s, 1 + 0.06 * o);
  })],
  ["box_wipe", spoken((s, p, R) => {
    const o = cubic(pk(p, 3.5));
    s.card = card(R.highlight_color, o, 1, 0, 1, 0.14, 0.12);
    s.fill = o > 0.55 ? contrastTextColour(R.highlight_color) : R.font_color;
    s.stroke = { color: s.stroke.color, width: 0 };
  })],
  ["marker_sweep", (s, p, R, active, _t, past) => {
    if (active) {
      s.card = card(R.highlight_color, cubic(pk(p, 3)), 0.62, 0, 0.85, 0.04, 0.05);
      setScale(s, 1.04);
      s.fill = R.font_color;
    } else if (past) s.card = card(R.highlight_color, 1, 0.62, 0, 0.85, 0.04, 0.05);
  }],
  ["underline_sweep", (s, p, R, active, _t, past) => {
    if (active) {
      s.underline = { color: R.highlight_color, progress: cubic(pk(p, 3)) };
      setScale(s, 1 + 0.08 * spring(pk(p, 5), 11, 220));
      s.fill = R.highlight_color;
    } else if (past) s.underline = { color: R.highlight_color, progress: 1 };
  }],
  ["punch", spoken((s, p, R) => {
    const q = pk(p, 7);
    setScale(s, pl(q, [0, 0.12, 0.3, 0.55, 1], [1.55, 1.02, 1.14, 0.99, 1.06]));
    s.fill = R.highlight_color;
    s.shadow = shadow(c01(1.2 - 1.6 * q), PI / 2, 0, "#000000", 14 * (1 - q));
  })],
  ["wobble", spoken((s, _p, R, t) => {
    s.scaleX = 1.08 + 0.09 * sin(14 * t);
    s.scaleY = 1.08 - 0.09 * sin(14 * t);
    s.rotation = 0.04 * sin(9 * t);
    s.fill = R.highlight_color;
  })],
  ["swing_word", spoken((s, p, R) => {
    const q = pk(p, 3);
    s.rotation = 0.45 * (1 - easeOutElastic(q));
    setScale(s, 1 + 0.12 * cubic(q));
    s.fill = R.highlight_color;
  })],
  ["float", (s, p, R, active, t, _past, ctx) => {
    s.yOffset = 5 * sin(3 * t + 0.6 * (ctx ? ctx.index : 0));
    if (!active) return;
    const d = spring(pk(p, 5), 10, 200);
    setScale(s, 1 + 0.15 * d);
    s.fill = R.highlight_color;
    s.shadow = shadow(0.5 * d, 0, 14, R.highlight_color, 0);
  }],
  ["zoom_out", spoken((s, p, R) => {
    const q = pk(p, 3.5);
    setScale(s, pl(q, [0, 0.5, 0.8, 1], [1.9, 1.08, 0.98, 1.04]));
    s.alpha = c01(6 * q);
    s.fill = R.highlight_color;
  })],
  ["fire", spoken((s, p, R, t) => {
    const r = 0.35 * sin(21 * t) + 0.25 * sin(13.7 * t) + 0.6;
    setScale(s, 1 + 0.14 * back(pk(p, 4)));
    s.yOffset = 1.6 * sin(17 * t);
    s.fill = "#FFE9A8";
    s.stroke = { color: R.highlight_color, width: Math.max(3, R.outline_size) };
    s.shadow = shadow(c01(0.85 * r), -PI / 2, 18 + 10 * r, R.highlight_color, 4);
  })],
  ["rainbow_words", (s, _p, _R, active, t, _past, ctx) => {
    const h = hue(47 * (ctx ? ctx.index : 0) + 60 * t);
    if (active) {
      s.fill = hsl(h, 95, 62);
      setScale(s, 1.14);
      s.shadow = shadow(0.55, 0, 12, hsl(h, 100, 50), 0);
    } else s.fill = hsl(h, 95, 78);
  }],
  ["gradient_sweep", (s, p, R, active, _t, past, ctx) => {
    if (active) {
      const u = spring(pk(p, 5), 9, 210);
      setScale(s, 1 + 0.16 * u);
      s.fill = R.highlight_color;
      s.shadow = shadow(0.5 * u, 0, 14, R.highlight_color, 0);
      return;
    }
    const index = ctx ? ctx.index : 0;
    const total = ctx ? ctx.total : 1;
    s.fill = mixColour(R.font_color, R.highlight_color, index / Math.max(1, total - 1));
    s.alpha = past ? 1 : 0.75;
  }],
  ["chroma_split", spoken((s, _p, _R, t) => {
    const r = 3 * sin(30 * t) + 2 * sin(11 * t);
    s.xOffset = 1.5 * sin(40 * t);
    setScale(s, 1.1);
    s.fill = "#FFFFFF";
    s.stroke = { color: "#FF0066", width: 2 };
    s.shadow = shadow(0.85, 0, 0, "#00FFFF", 4 + 0.4 * r);
  })],
  ["depth_3d", spoken((s, p, R) => {
    const o = back(pk(p, 4));
    s.xOffset = -3 * o;
    s.yOffset = -3 * o;
    setScale(s, 1 + 0.12 * o);
    s.fill = R.highlight_color;
    s.shadow = shadow(1, PI / 4, 0, R.outline_color, 4 + 10 * o);
  })],
  ["blur_focus", (s, p, R, active) => {
    if (!active) {
      s.alpha = 0.55;
      setScale(s, 0.97);
      return;
    }
    setScale(s, 1 + 0.14 * spring(pk(p, 5), 10, 210));
    s.fill = R.highlight_color;
  }],
  ["sliding_highlight", spoken((s, _p, R) => {
    s.fill = R.highlight_color;
  })],
  ["outline_fill", (s, p, R, active, _t, past) => {
    const l = Math.max(3, R.outline_size);
    if (active) {
      setScale(s, 1 + 0.1 * spring(pk(p, 5), 10, 220));
      s.fill = R.highlight_color;
      s.stroke = { color: R.highlight_color, width: l };
    } else if (past) s.stroke = { color: R.outline_color, width: l };
    else {
      s.fill = "rgba(0,0,0,0)";
      s.stroke = { color: R.font_color, width: l };
    }
  }],
  ["spring_word", (s, p, R, active, t, _past, ctx) => {
    const i = staggerProgress(ctx, t, 0.15, 0.45);
    setScale(s, pl(i, [0, 0.5, 1], [0.5, 1.2, 1]));
    s.alpha = c01(4 * i);
    if (!active) return;
    setScale(s, s.scaleX + 0.12 * spring(pk(p, 5), 10, 200));
    s.fill = R.highlight_color;
  }],
  ["rotate_3d_word", (s, p, R, active, t, _past, ctx) => {
    const i = cubic(staggerProgress(ctx, t, 0.1, 0.45));
    s.scaleY = clamp(i, 0.02, 1);
    s.alpha = c01(3 * i);
    if (!active) return;
    const c = spring(pk(p, 5), 10, 200);
    s.scaleX = 1 + 0.12 * c;
    s.scaleY *= 1 + 0.12 * c;
    s.fill = R.highlight_color;
  }],
  ["flicker", (s, p, R, active, t, _past, ctx) => {
    const i = staggerProgress(ctx, t, 0.15, 0.6);
    s.alpha = pl(i, [0, 0.18, 0.2, 0.22, 0.24, 0.26, 0.53, 0.55, 0.57, 1], [1, 1, 0, 1, 0, 1, 1, 0, 1, 1]);
    if (!active) return;
    setScale(s, 1 + 0.14 * spring(pk(p, 5), 10, 200));
    s.fill = R.highlight_color;
    s.shadow = shadow(0.6 * s.alpha, 0, 16, R.highlight_color, 0);
  }],
  ["type_on", (s, _p, R, active, t, _past, ctx) => {
    if (ctx) s.alpha = c01((t - ctx.groupStart - 0.035 * ctx.unitIndex) / 0.1);
    s.fill = active ? R.highlight_color : R.font_color;
  }],
  ["char_snap", (s, _p, R, active, t, _past, ctx) => {
    const c = ctx ? c01((t - ctx.groupStart - 0.04 * ctx.unitIndex) / 0.35) : 1;
    const d = back(c);
    setScale(s, 2 - d);
    s.rotation = 0.26 * (1 - d);
    s.alpha = c01(3 * c);
    s.fill = active ? R.highlight_color : R.font_color;
  }],
  ["typo_build", (s, p, R, active, _t, past) => {
    s.fill = R.font_color;
    if (active) {
      s.alpha = c01(14 * p);
      setScale(s, 0.84 + 0.16 * spring(pk(p, 6), 9, 230));
    } else if (!past) s.alpha = 0;
  }],
  ["typo_rise", (s, p, R, active, _t, past) => {
    s.fill = R.font_color;
    if (active) {
      const l = cubic(pk(p, 5));
      s.alpha = c01(12 * p);
      s.yOffset = 22 * (1 - l);
      setScale(s, 0.92 + 0.08 * l);
    } else if (!past) s.alpha = 0;
  }],
  ["typo_beat", (s, p, R, active) => {
    s.fill = R.font_color;
    if (active) setScale(s, 1 + 0.14 * spring(pk(p, 6), 9, 240));
  }],
  ["typewriter", (s, _p, R, active, t, past, ctx) => {
    s.fill = R.font_color;
    if (past) return;
    if (!active) {
      s.alpha = 0;
      return;
    }
    if (!ctx) return;
    const n = Math.max(1, ctx.charCount);
    const T = Math.min(0.8 * (ctx.wordEnd - ctx.wordStart), 0.055 * n);
    if (t < ctx.wordStart + (T * ctx.charIndex) / n) s.alpha = 0;
  }],
  ["highlight_reveal", spoken((s, p, R, t, ctx) => {
    const i = wordProgress(ctx, t, 0.32, pk(p, 4));
    const c = cubic(c01(1.5 * i));
    const d = spring(i, 9, 240);
    s.card = card(R.highlight_color, 0.12 + 0.88 * c, 0.72 + 0.28 * d, 0, 1, 0.2, 0.12);
    s.fill = c > 0.4 ? contrastTextColour(R.highlight_color) : R.font_color;
    s.stroke = { color: s.stroke.color, width: 0 };
    setScale(s, 1 + 0.07 * d);
  })],
  ["word_by_word", (s, p, R, active, t, past, ctx) => {
    if (!active) {
      if (!past) s.alpha = 0;
      return;
    }
    const c = wordProgress(ctx, t, 0.34, pk(p, 5));
    const d = spring(c, 8, 230);
    s.alpha = c01(5 * c);
    s.yOffset = 0.45 * R.font_size * (1 - d);
    s.rotation = -0.14 * (1 - d);
    setScale(s, 0.6 + 0.5 * d);
    s.fill = R.highlight_color;
  }],
  ["animated_box", spoken((s, p, R, t, ctx) => {
    const i = wordProgress(ctx, t, 0.4, pk(p, 4));
    const c = spring(i, 7, 240);
    s.card = card(R.highlight_color, 0.3 + 0.7 * c, 0.3 + 0.7 * c, 0.5, c01(8 * i), 0.12, 0.14, true);
    s.rotation = lerp(-0.2, -0.035, c);
    setScale(s, 0.8 + 0.28 * c);
    s.fill = contrastTextColour(R.highlight_color);
    s.stroke = { color: s.stroke.color, width: 0 };
    s.shadow = shadow(0.35, PI / 2, 10, "#000000", 0.06 * R.font_size);
    s.burst = burstAt(t, (ctx ? ctx.wordStart : t) + 0.08, R.highlight_color);
  })],
  ["slide_up_bar", (s, p, R, active, t, _past, ctx) => {
    const i = cubic(staggerProgress(ctx, t, 0.06, 0.45));
    s.alpha = i;
    s.yOffset = 0.6 * R.font_size * (1 - i);
    if (!active) return;
    setScale(s, 1 + 0.06 * spring(pk(p, 5), 10, 200));
    s.fill = R.highlight_color;
  }],
  ["zoom_burst", (s, p, R, active, t, past, ctx) => {
    s.fill = R.font_color;
    if (!active) {
      if (!past) s.alpha = 0;
      return;
    }
    const i = wordProgress(ctx, t, 0.38, pk(p, 4));
    setScale(s, pl(i, [0, 0.55, 0.8, 1], [2.6, 0.92, 1.06, 1]));
    s.alpha = c01(5 * i);
    s.shadow = shadow(0.5, 0, 14, R.highlight_color, 0);
    s.burst = burstAt(t, (ctx ? ctx.wordStart : t) + 0.12, R.highlight_color);
  }],
  ["fade_in_out", (s, p, R, active, t, past, ctx) => {
    s.fill = R.font_color;
    if (!active && !past) {
      s.alpha = 0;
      return;
    }
    let a = 1;
    let blur = 0;
    if (active) {
      const d = cubic(wordProgress(ctx, t, 0.5, pk(p, 3)));
      a = d;
      blur = 10 * (1 - d);
      s.yOffset = 0.15 * R.font_size * (1 - d);
    }
    // The caption's last 0.3 s fade and blur every shown word out.
    const e = ctx ? c01((ctx.groupEnd - t) / 0.3) : 1;
    s.alpha = a * e;
    s.blur = blur + 8 * (1 - e);
    s.shadow = shadow(0.8 * s.alpha, 0, 18, R.highlight_color, 0);
  }],
  ["bounce_burst", (s, p, R, active, t, past, ctx) => {
    s.rotation = -0.07;
    if (!active) {
      if (!past) s.alpha = 0;
      return;
    }
    const FS = R.font_size;
    const c = wordProgress(ctx, t, 0.55, pk(p, 3));
    s.yOffset = -1.1 * FS * (1 - easeOutBounce(c));
    s.alpha = c01(8 * c);
    const d = c > 0.34 && c < 0.62 ? sin((PI * (c - 0.34)) / 0.28) : 0;
    s.scaleX = 1.1 + 0.16 * d;
    s.scaleY = 1.1 - 0.14 * d;
    s.fill = R.highlight_color;
    s.burst = burstAt(t, (ctx ? ctx.wordStart : t) + 0.2, R.highlight_color);
  }],
  ["glitch_rgb", glitchRgb],
  ["underline_draw", (s, p, R, active) => {
    s.fill = R.font_color;
    if (active) setScale(s, 1 + 0.07 * spring(pk(p, 5), 10, 220));
  }],
];
