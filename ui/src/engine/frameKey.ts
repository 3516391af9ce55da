// A text fingerprint of a composed frame: equal keys paint equal pixels
// (within 0.01 stage units for lengths and 0.001 for scales, angles and
// opacities), so a still caption is painted once.

import type { CaptionFrame } from "./types";

function rounded(v: number, step: number): string {
  const n = Number(v);
  if (!Number.isFinite(n)) return String(n);
  const r = Math.round(n / step) * step;
  // Fix the float noise of the multiplication and turn -0 into 0.
  const fixed = Number(r.toFixed(step === 0.01 ? 2 : 3));
  return String(fixed === 0 ? 0 : fixed);
}

const r2 = (v: number) => rounded(v, 0.01);
const r3 = (v: number) => rounded(v, 0.001);
/** Colour texts are quoted so that a comma inside one never shifts the fields after it. */
const text = (v: string) => JSON.stringify(String(v));

export function frameKey(frame: CaptionFrame | null): string {
  if (!frame) return "";
  const b = frame.block;
  const out: string[] = [
    String(frame.group),
    r2(b.x),
    r2(b.y),
    r3(b.scaleX),
    r3(b.scaleY),
    r3(b.rotation),
    r3(b.alpha),
    r2(b.blur),
    `${frame.shapes.length}/${frame.units.length}`,
  ];
  for (const s of frame.shapes) {
    out.push(r2(s.x), r2(s.y), r2(s.w), r2(s.h), r2(s.radius), text(s.color), r3(s.alpha));
    if (s.rotation) out.push("r", r3(s.rotation), r2(s.pivotX ?? 0), r2(s.pivotY ?? 0));
  }
  for (const u of frame.units) {
    const st = u.state;
    out.push(
      r2(u.x),
      r2(u.y),
      r2(u.w),
      r2(u.h),
      r3(st.scaleX),
      r3(st.scaleY),
      r3(st.rotation),
      r3(st.alpha),
      text(st.fill),
      text(st.stroke.color),
      r2(st.stroke.width),
      r2(u.blur),
    );
    if (st.shadow) {
      const sh = st.shadow;
      out.push("s", text(sh.color), r3(sh.alpha), r2(sh.blur), r3(sh.angle), r2(sh.distance));
    }
    if (st.ghosts?.length) out.push(`g${st.ghosts.length}`);
    for (const g of st.ghosts ?? []) out.push(text(g.color), r2(g.dx), r2(g.dy), r3(g.alpha));
  }
  return out.join(",");
}

export function hasBackdropBlur(frame: CaptionFrame | null): boolean {
  return !!frame && frame.shapes.some((s) => !!s.backdropBlur && s.alpha > 0);
}
