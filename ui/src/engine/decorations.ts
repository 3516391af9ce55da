// Shapes that highlight styles add behind the text: word cards, underlines
// and burst rays asked for by a unit's state, and the caption-level shapes
// of four styles (the rising bar, the row underline, the sliding box and the
// typewriter cursor). All in stage units, built from the placed units; pure
// functions of the units, the caption's times and t.

import { styleValue, type CaptionStyle } from "../style/captionStyle";
import { clamp, easeOutCubic, lerp } from "./curves";
import { boxOf, union } from "./geometry";
import type { Box, CaptionGroup, CaptionShape, PlacedUnit, Point } from "./types";

const c01 = (v: number) => clamp(v, 0, 1);
const fontSizeOf = (style: CaptionStyle) => styleValue(style, "font_size");

/** Ray directions in degrees (y down): none points below 25 degrees under the horizontal. */
export const burstAngles: readonly number[] = Object.freeze([180, 155, 205, 0, 25, -25, -65, -115]);

export function worldBox(p: PlacedUnit): Box {
  return boxOf(p.world, p.w, p.h);
}

/** The box a unit takes at rest in block space (offsets taken out, no scale). */
export function restBox(p: PlacedUnit): Box {
  return { x: p.x - p.state.xOffset - p.w / 2, y: p.y - p.state.yOffset - p.h / 2, w: p.w, h: p.h };
}

/** A shape, or nothing when it is no more than half a unit in either direction. */
function sized(shape: CaptionShape): CaptionShape | null {
  return shape.w > 0.5 && shape.h > 0.5 ? shape : null;
}

/** The bar of "slide_up_bar": grows upwards beside the caption over its first 0.4 s. */
export function slideUpBar(
  caption: CaptionGroup,
  units: readonly PlacedUnit[],
  style: CaptionStyle,
  anchor: Point,
  t: number,
): CaptionShape | null {
  let b: Box | null = null;
  for (const p of units) b = union(b, restBox(p));
  if (!b) return null;
  const FS = fontSizeOf(style);
  const w = 0.09 * FS;
  const h = b.h * easeOutCubic(c01((t - caption.startTime) / 0.4));
  if (!(h > 0.5)) return null;
  return {
    x: anchor.x + b.x - (0.09 + 0.28) * FS,
    y: anchor.y + b.y + b.h - h,
    w,
    h,
    radius: w / 2,
    color: style.highlight_color,
    alpha: 1,
  };
}

/** Cards, underlines and burst rays, unit by unit, for the units whose state asks for them. */
export function wordDecorations(units: readonly PlacedUnit[], style: CaptionStyle, shapes: CaptionShape[]): void {
  const o = fontSizeOf(style);
  for (const p of units) {
    const st = p.state;
    if (st.card) {
      const shape = st.card.rotate ? rotatingCard(p, o) : plainCard(p, o);
      if (shape) shapes.push(shape);
    }
    if (st.underline) {
      const b = worldBox(p);
      const h = 0.09 * o;
      const shape = sized({
        x: b.x,
        y: b.y + b.h + 0.02 * o,
        w: b.w * c01(st.underline.progress),
        h,
        radius: h / 2,
        color: st.underline.color || "#FFFFFF",
        alpha: 1,
      });
      if (shape) shapes.push(shape);
    }
    if (st.burst) burstRays(worldBox(p), st.burst, o, shapes);
  }
}

function plainCard(p: PlacedUnit, o: number): CaptionShape | null {
  const c = p.state.card!;
  const pad = c.pad === undefined ? 4 : c.pad * o;
  const b = worldBox(p);
  const baseW = b.w + 2 * pad;
  const baseH = b.h + 2 * pad;
  const w = baseW * (c.scaleX ?? 1);
  const h = baseH * (c.scaleY ?? 1);
  return sized({
    x: b.x - pad + (baseW - w) * (c.originX ?? 0.5),
    y: b.y - pad + (baseH - h) / 2,
    w,
    h,
    radius: Math.min(c.radius === undefined ? 6 : c.radius * o, h / 2),
    color: c.color || "#FFFF00",
    alpha: c.alpha ?? 0.8,
  });
}

function rotatingCard(p: PlacedUnit, o: number): CaptionShape | null {
  const c = p.state.card!;
  const m = p.world;
  const pad = c.pad === undefined ? 0 : c.pad * o;
  const baseW = p.w * Math.hypot(m[0], m[1]) + 2 * pad;
  const baseH = p.h * Math.hypot(m[2], m[3]) + 2 * pad;
  const w = baseW * (c.scaleX ?? 1);
  const h = baseH * (c.scaleY ?? 1);
  const cx = m[4];
  const cy = m[5];
  const shape = sized({
    x: cx - baseW / 2 + (baseW - w) * (c.originX ?? 0.5),
    y: cy - h / 2,
    w,
    h,
    radius: Math.min(c.radius === undefined ? 0 : c.radius * o, h / 2),
    color: c.color || "#FFFF00",
    alpha: c.alpha ?? 0.8,
  });
  const rotation = Math.atan2(m[1], m[0]);
  if (shape && rotation) Object.assign(shape, { rotation, pivotX: cx, pivotY: cy });
  return shape;
}

/** Eight short rays flying out of a word's box; they shrink while moving out and fade over their last 40 %. */
export function burstRays(
  box: Box,
  burst: { color: string; progress: number },
  fontSize: number,
  shapes: CaptionShape[],
): void {
  const r = c01(burst.progress);
  const L = 0.34 * fontSize * (1 - 0.7 * r);
  const T = 0.075 * fontSize;
  const G = fontSize * (0.1 + 0.32 * easeOutCubic(r));
  const alpha = r < 0.6 ? 1 : (1 - r) / 0.4;
  const cx = box.x + box.w / 2;
  const cy = box.y + box.h / 2;
  for (const deg of burstAngles) {
    const a = (deg * Math.PI) / 180;
    const dx = Math.cos(a);
    const dy = Math.sin(a);
    const toEdge = Math.min(
      Math.abs(dx) < 0.001 ? Infinity : box.w / 2 / Math.abs(dx),
      Math.abs(dy) < 0.001 ? Infinity : box.h / 2 / Math.abs(dy),
    );
    const d = toEdge + G + L / 2;
    const shape: CaptionShape = {
      x: cx + dx * d - L / 2,
      y: cy + dy * d - T / 2,
      w: L,
      h: T,
      radius: T / 2,
      color: burst.color,
      alpha,
    };
    if (a) shape.rotation = a;
    shapes.push(shape);
  }
}

/** The words of a caption that have units, with the union of their units' world boxes, in word order. */
function wordBoxes(units: readonly PlacedUnit[]): Map<number, Box> {
  const out = new Map<number, Box>();
  for (const p of units) out.set(p.unit.wordIndex, union(out.get(p.unit.wordIndex) ?? null, worldBox(p)));
  return new Map([...out.entries()].sort((a, b) => a[0] - b[0]));
}

/** "underline_draw": one underline per row that draws itself under each word as it is spoken. */
export function lineUnderlines(
  caption: CaptionGroup,
  units: readonly PlacedUnit[],
  style: CaptionStyle,
  t: number,
  shapes: CaptionShape[],
): void {
  const l = 0.12 * fontSizeOf(style);
  const rtl = !!style.rtl;
  const rows = new Map<number, PlacedUnit[]>();
  for (const p of units) {
    let row = rows.get(p.unit.line);
    if (!row) rows.set(p.unit.line, (row = []));
    row.push(p);
  }
  for (const line of [...rows.keys()].sort((a, b) => a - b)) {
    const row = rows.get(line)!;
    let box: Box | null = null;
    for (const p of row) box = union(box, worldBox(p));
    const rb = box!;
    let length = 0;
    for (const [wi, wb] of wordBoxes(row)) {
      const W = caption.words[wi];
      const d = W.end - W.start;
      const g = t > W.end ? 1 : easeOutCubic(c01((t - W.start) / Math.max(0.12, 0.9 * d)));
      if (g <= 0) continue;
      const reach = rtl ? rb.x + rb.w - (wb.x + wb.w - g * wb.w) : wb.x + g * wb.w - rb.x;
      length = Math.max(length, reach);
    }
    if (!(length >= 0.5)) continue;
    const x = rtl ? rb.x + rb.w - length : rb.x;
    const y = rb.y + rb.h - 0.8 * l;
    shapes.push({
      x,
      y,
      w: length,
      h: l,
      radius: l / 2,
      color: style.highlight_color,
      alpha: 1,
      // The growing end rises slightly.
      rotation: rtl ? 0.03 : -0.03,
      pivotX: rtl ? rb.x + rb.w : rb.x,
      pivotY: y + l / 2,
    });
  }
}

/** "sliding_highlight": a translucent box resting on the current word and gliding to the next as it starts. */
export function slidingHighlight(
  caption: CaptionGroup,
  units: readonly PlacedUnit[],
  style: CaptionStyle,
  t: number,
): CaptionShape | null {
  const words = caption.words;
  let current = words.findIndex((w) => w.start <= t && t <= w.end);
  if (current < 0) {
    for (let i = words.length - 1; i >= 0; i--) {
      if (words[i].end < t) {
        current = i;
        break;
      }
    }
  }
  if (current < 0) return null;
  const FS = fontSizeOf(style);
  const boxes = wordBoxes(units);
  const grown = (b: Box): Box => ({ x: b.x - 0.16 * FS, y: b.y - 0.04 * FS, w: b.w + 0.32 * FS, h: b.h + 0.08 * FS });
  const cur = boxes.get(current);
  if (!cur) return null;
  let box = grown(cur);
  const W = words[current];
  const prev = current > 0 ? boxes.get(current - 1) : undefined;
  if (prev && W.start <= t && t <= W.end) {
    const k = easeOutCubic(c01((t - W.start) / Math.max(0.001, 0.45 * (W.end - W.start))));
    const a = grown(prev);
    box = { x: lerp(a.x, box.x, k), y: lerp(a.y, box.y, k), w: lerp(a.w, box.w, k), h: lerp(a.h, box.h, k) };
  }
  return { ...box, radius: Math.min(0.28 * FS, box.h / 2), color: style.highlight_color, alpha: 0.35 };
}

/** "typewriter": a cursor after the last letter shown, solid while a spoken word is typing, else blinking. */
export function typewriterCursor(
  caption: CaptionGroup,
  units: readonly PlacedUnit[],
  style: CaptionStyle,
  t: number,
  sizeOf: (p: PlacedUnit) => number = () => fontSizeOf(style),
): CaptionShape | null {
  if (!units.length) return null;
  const order = (p: PlacedUnit) => p.unit.wordIndex * 10000 + p.unit.charIndex;
  let first: PlacedUnit | null = null;
  let shown: PlacedUnit | null = null;
  let typing = false;
  for (const p of units) {
    if (!first || order(p) < order(first)) first = p;
    if (p.state.alpha >= 0.5) {
      if (!shown || order(p) > order(shown)) shown = p;
    } else {
      const W = caption.words[p.unit.wordIndex];
      if (W && W.start <= t && t <= W.end) typing = true;
    }
  }
  if (!typing && Math.floor(2.4 * t) % 2 !== 0) return null;
  const ref = shown ?? first!;
  const s = sizeOf(ref);
  const b = worldBox(ref);
  const w = Math.max(2, 0.08 * s);
  const h = 0.95 * s;
  // After the last letter shown, or before the first when none is; mirrored right to left.
  const after = !!shown !== !!style.rtl;
  const x = after ? b.x + b.w + 0.06 * s : b.x - 0.06 * s - w;
  return { x, y: b.y + b.h / 2 - h / 2, w, h, radius: w / 3, color: style.highlight_color, alpha: 1 };
}
