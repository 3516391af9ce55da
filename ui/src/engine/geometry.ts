// 2D affine maths in Canvas 2D setTransform order and axis-aligned boxes.

import type { Affine, Box, CaptionShape } from "./types";

export const IDENTITY: Affine = [1, 0, 0, 1, 0, 0];

/** Scale, then rotate, then move. */
export function placement(x: number, y: number, theta: number, sx: number, sy: number): Affine {
  const c = Math.cos(theta);
  const s = Math.sin(theta);
  return [c * sx, s * sx, -s * sy, c * sy, x, y];
}

/** m · n: n is applied first. */
export function multiply(m: Affine, n: Affine): Affine {
  return [
    m[0] * n[0] + m[2] * n[1],
    m[1] * n[0] + m[3] * n[1],
    m[0] * n[2] + m[2] * n[3],
    m[1] * n[2] + m[3] * n[3],
    m[0] * n[4] + m[2] * n[5] + m[4],
    m[1] * n[4] + m[3] * n[5] + m[5],
  ];
}

export function det(m: Affine): number {
  return m[0] * m[3] - m[1] * m[2];
}

/** The linear part of m applied to (x, y). */
export function linear(m: Affine, x: number, y: number): [number, number] {
  return [m[0] * x + m[2] * y, m[1] * x + m[3] * y];
}

/** Axis-aligned box of a w × h rectangle centred on the origin under m. */
export function boxOf(m: Affine, w: number, h: number): Box {
  const hw = (Math.abs(m[0]) * w) / 2 + (Math.abs(m[2]) * h) / 2;
  const hh = (Math.abs(m[1]) * w) / 2 + (Math.abs(m[3]) * h) / 2;
  return { x: m[4] - hw, y: m[5] - hh, w: 2 * hw, h: 2 * hh };
}

/** Axis-aligned box, under m, of a box given in m's own space. */
export function boxIn(m: Affine, b: Box): Box {
  const cx = b.x + b.w / 2;
  const cy = b.y + b.h / 2;
  return boxOf([m[0], m[1], m[2], m[3], m[0] * cx + m[2] * cy + m[4], m[1] * cx + m[3] * cy + m[5]], b.w, b.h);
}

export function union(a: Box | null, b: Box): Box {
  if (!a) return { ...b };
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

export function grow(b: Box, m: number): Box {
  return { x: b.x - m, y: b.y - m, w: b.w + 2 * m, h: b.h + 2 * m };
}

/** The overlap of two boxes, or null when they do not overlap. */
export function intersect(a: Box, b: Box): Box | null {
  const x = Math.max(a.x, b.x);
  const y = Math.max(a.y, b.y);
  const w = Math.min(a.x + a.w, b.x + b.w) - x;
  const h = Math.min(a.y + a.h, b.y + b.h) - y;
  return w > 0 && h > 0 ? { x, y, w, h } : null;
}

/** A shape's axis-aligned box, turned about its pivot when it has a rotation, times `scale`. */
export function shapeBounds(shape: CaptionShape, scale: number): Box {
  if (!shape.rotation) return { x: shape.x * scale, y: shape.y * scale, w: shape.w * scale, h: shape.h * scale };
  const px = shape.pivotX ?? shape.x + shape.w / 2;
  const py = shape.pivotY ?? shape.y + shape.h / 2;
  const c = Math.cos(shape.rotation);
  const s = Math.sin(shape.rotation);
  let box: Box | null = null;
  for (const [cx, cy] of [
    [shape.x, shape.y],
    [shape.x + shape.w, shape.y],
    [shape.x, shape.y + shape.h],
    [shape.x + shape.w, shape.y + shape.h],
  ]) {
    const rx = px + (cx - px) * c - (cy - py) * s;
    const ry = py + (cx - px) * s + (cy - py) * c;
    box = union(box, { x: rx * scale, y: ry * scale, w: 0, h: 0 });
  }
  return box!;
}
