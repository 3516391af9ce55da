// What the painter draws around and behind a word's glyphs: its shadows and
// glow (cast by the canvas, blurred at half resolution when wide, or spread
// by the painter itself when soft, see softBlur.ts), kept between frames in
// layers of their own; and a frosted card's blurred picture (see
// backdropBlur.ts). Like the painter it runs in the page and in the export
// worker, and draws the same bytes in both.

import { blurPlan, gaussianBlur } from "./backdropBlur";
import { softBlur, softBlurReach } from "./softBlur";
import { boxOf, det, grow, IDENTITY, intersect, linear, union } from "./geometry";
import type { Ctx2D } from "./canvas2d";
import type { Layer, LayerPool } from "./layerPool";
import type { Affine, BackdropView, Box, CaptionShape, PlacedUnit, RoleFace } from "./types";

/** A picture a frosted card can be filled from: a video element, a canvas or an image. */
export type BackdropSource = CanvasImageSource & {
  videoWidth?: number;
  videoHeight?: number;
  width?: number | SVGAnimatedLength;
  height?: number | SVGAnimatedLength;
};

/** Lengths below this (device pixels) count as zero when painting. */
export const NOISE = 1e-6;
/** Sub-pixel positions of a glow layer per pixel. */
const HALO_STEPS = 4;
/** A layer wider or taller than this is not cached (the shadow is drawn straight). */
const MAX_HALO_SIDE = 4096;
/** Size steps of the glow layers of a growing or shrinking word, per doubling. */
const SHRINK_STEPS = 4;
/**
 * The smallest canvas shadow blur (twice the standard deviation, device
 * pixels) WebKitGTK draws on its quick path. Below it the same shadow takes
 * 10 to 30 times as long (11 ms for one 90 px word at blur 3, against 1 ms at
 * blur 4): such soft shadows are blurred by the painter itself (`softShadow`).
 */
export const QUICK_BLUR = 4;
/**
 * From this blur on (twice the standard deviation, device pixels) a shadow
 * is blurred at half resolution and drawn back up: a quarter of the pixels
 * to blur, and the softness of the halving and the drawing up (a standard
 * deviation of one pixel together, taken off the blur) is lost inside it.
 * The half blur left is still a quick one.
 */
const HALF_BLUR = 2 * Math.hypot(QUICK_BLUR, 1);
const OFF_CANVAS = 100000;

/**
 * How much smaller than its layer a word's shadow and glow are drawn: 1 for
 * a word at its own size (or a blurred one, whose blur does not scale with
 * it), else its scale over the next of SHRINK_STEPS steps per doubling above.
 */
export function haloShrink(world: Affine, sigma: number): number {
  const s = Math.sqrt(Math.abs(det(world)));
  if (sigma > 0.3 || !(s > 0) || !Number.isFinite(s)) return 1;
  const steps = Math.log2(s) * SHRINK_STEPS;
  // Float noise around a step (a turn's cos² + sin²) counts as the step.
  if (Math.abs(steps - Math.round(steps)) < 1e-6) return 1;
  return s / 2 ** (Math.ceil(steps) / SHRINK_STEPS);
}

/** Which of a run's glyph passes a shadow is cast from: both (the outline, then the fill), or one of them. */
type Ink = "both" | "outline" | "fill";

export interface HaloPass {
  colour: string;
  blur: number;
  dx: number;
  dy: number;
  /** What casts it; both when left out. */
  ink?: Ink;
}

/** Where and how one unit's glyphs are drawn: device matrix, blur and the text origin in the unit's box. */
export interface GlyphRun {
  D: Affine;
  unit: PlacedUnit;
  face: RoleFace;
  sigma: number;
  x0: number;
  y0: number;
  lw: number;
}

/** Plain ink of a run's glyphs, and where its layer's corner lies on the target. */
interface InkLayer {
  layer: Layer;
  x: number;
  y: number;
  w: number;
  h: number;
}

/** A word's shadows and glow drawn into a layer of their own, kept between frames. */
export interface Halo {
  layer: Layer;
  w: number;
  h: number;
  /** Where the layer's corner lies from the whole-pixel part of the glyphs' origin. */
  dx: number;
  dy: number;
  bytes: number;
}

/** Sets a context up to draw a face's text at an outline width. */
export type TextSetup = (ctx: Ctx2D, face: RoleFace, lw: number) => void;

/**
 * Draws only the shadow of `draw`: the glyphs go far off the canvas and the
 * shadow offset brings their shadow back to where it belongs.
 */
export function shadowOnly(
  ctx: Ctx2D,
  matrix: Affine,
  colour: string,
  blur: number,
  dx: number,
  dy: number,
  draw: (offset: number) => void,
): void {
  const [sx, sy] = linear(matrix, OFF_CANVAS, 0);
  ctx.fillStyle = "#000000";
  ctx.strokeStyle = "#000000";
  ctx.shadowColor = colour;
  // Below frame-key precision a blur or offset is float noise; the canvas would
  // still take its blurring path for it.
  ctx.shadowBlur = blur > NOISE ? blur : 0;
  ctx.shadowOffsetX = (Math.abs(dx) > NOISE ? dx : 0) - sx;
  ctx.shadowOffsetY = (Math.abs(dy) > NOISE ? dy : 0) - sy;
  draw(OFF_CANVAS);
  ctx.shadowColor = "transparent";
  ctx.shadowBlur = 0;
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = 0;
}

/** Where a unit's glyphs can put ink under the device matrix D: its box with room for overhangs and the outline. */
function glyphBox(D: Affine, unit: PlacedUnit, face: RoleFace, lw: number): Box {
  const s = Math.sqrt(Math.abs(det(D)));
  return grow(boxOf(D, unit.w, unit.h), (0.3 * face.size + 2 * lw) * s + 2);
}

/** A box rounded outwards to whole pixels; null when empty or too large for a layer. */
function wholePixels(box: Box | null): Box | null {
  if (!box) return null;
  const x = Math.floor(box.x);
  const y = Math.floor(box.y);
  const w = Math.ceil(box.x + box.w) - x;
  const h = Math.ceil(box.y + box.h) - y;
  return w > 0 && h > 0 && w <= MAX_HALO_SIDE && h <= MAX_HALO_SIDE ? { x, y, w, h } : null;
}

/** How far a unit's pixels may reach beyond its box under the device matrix D, device pixels. */
export function extentMargin(unit: PlacedUnit, face: RoleFace, D: Affine, sigma: number): number {
  const s = Math.sqrt(Math.abs(det(D)));
  const lw = Math.max(0, unit.state.stroke.width || 0);
  const R = face.style;
  const size = face.size;
  let m = (0.3 * size + 2 * lw) * s + 3 * sigma + 2;
  const sh = unit.state.shadow;
  if (sh) m += (Math.abs(sh.distance) + 1.5 * sh.blur) * s + 3 * sigma;
  if (R.glow_color) m += R.glow_size * size * 1.5 * s;
  if (R.shadow_color) m += (Math.max(Math.abs(R.shadow_x), Math.abs(R.shadow_y)) + 1.5 * R.shadow_blur) * size * s;
  for (const g of unit.state.ghosts ?? []) m += Math.max(Math.abs(g.dx), Math.abs(g.dy)) * s;
  return m;
}

/** A word's shadows and glow, drawn from layers of the pool. */
export class GlyphEffects {
  private readonly pool: LayerPool<Halo>;
  private readonly prepareText: TextSetup;

  constructor(pool: LayerPool<Halo>, prepareText: TextSetup) {
    this.pool = pool;
    this.prepareText = prepareText;
  }

  /**
   * Draws a word's style shadow and glow. Blurred text shadows are the
   * costliest thing a frame draws, and they look the same from frame to frame
   * while a word holds still: they are drawn once into a layer of their own,
   * kept under everything that changes their pixels, and every frame (the
   * first included) draws that layer, so a cached frame and a fresh one give
   * the same bytes.
   */
  drawHalo(ctx: Ctx2D, run: GlyphRun, passes: HaloPass[], alpha: number): void {
    const { D, unit, face, sigma, x0, y0, lw } = run;
    const text = unit.unit.text;
    // A word that grows or shrinks (an entry scaling the caption) would need a
    // new blur every frame. Its layer is made at the next size step above
    // instead and drawn smaller, by at most 16 %, which a blur cannot show; a
    // word at its own size is drawn at the layer's size as before.
    const r = haloShrink(unit.world, sigma);
    const shrunk = r !== 1;
    // Rounded, so the sizes of one step share one layer despite float noise.
    const up = (v: number) => Math.round((v / r) * 1e6) / 1e6;
    const made: GlyphRun = shrunk ? { ...run, D: [up(D[0]), up(D[1]), up(D[2]), up(D[3]), D[4], D[5]] } : run;
    const madePasses = shrunk ? passes.map((p) => ({ ...p, blur: up(p.blur), dx: up(p.dx), dy: up(p.dy) })) : passes;
    const L = made.D;
    // Well blurred copies are placed to a quarter pixel, so a word that slides
    // keeps reusing a few layers instead of needing a new one every frame. The
    // canvas puts a line of text on whole pixels up and down, so a quarter
    // pixel can move the glyphs by a whole one: only a blur of at least
    // QUICK_BLUR hides that, and a layer with a softer pass (a word coming
    // into focus) is placed exactly. A layer drawn smaller is resampled anyway
    // and placed exactly.
    const steps = passes.every((p) => p.blur >= QUICK_BLUR) ? HALO_STEPS : 0;
    const place = (v: number) => (shrunk ? v : steps ? Math.round(v * steps) / steps : v);
    const qx = place(D[4]);
    const qy = place(D[5]);
    const ix = shrunk ? qx : Math.floor(qx);
    const iy = shrunk ? qy : Math.floor(qy);
    const fx = shrunk ? 0 : qx - ix;
    const fy = shrunk ? 0 : qy - iy;
    const key = [face.font, face.spacing, text, lw, x0, y0, L[0], L[1], L[2], L[3], fx, fy, unit.w, unit.h, sigma]
      .concat(madePasses.flatMap((p) => [p.colour, p.blur, p.dx, p.dy, p.ink ?? "both"]))
      .join("\u0000");
    let halo = this.pool.find(key);
    if (!halo) {
      halo = this.makeHalo(made, madePasses, fx, fy) ?? undefined;
      if (!halo) {
        this.castShadows(ctx, run, passes);
        return;
      }
      this.pool.keep(key, halo);
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = alpha;
    ctx.drawImage(halo.layer.canvas, 0, 0, halo.w, halo.h, ix + r * halo.dx, iy + r * halo.dy, r * halo.w, r * halo.h);
  }

  private makeHalo(run: GlyphRun, passes: HaloPass[], fx: number, fy: number): Halo | null {
    const { D, unit, face, sigma, lw } = run;
    // Where the blurred copies reach (the glyphs with room for overhangs and the
    // outline, moved by each pass and grown by its blur), kept inside the unit's
    // extent, all at the fractional origin.
    const at: Affine = [D[0], D[1], D[2], D[3], fx, fy];
    const glyphs = glyphBox(at, unit, face, lw);
    let reach: Box | null = null;
    for (const p of passes)
      reach = union(reach, grow({ ...glyphs, x: glyphs.x + p.dx, y: glyphs.y + p.dy }, 1.5 * p.blur + 1));
    const rect = wholePixels(intersect(reach!, grow(boxOf(at, unit.w, unit.h), extentMargin(unit, face, D, sigma))));
    if (!rect) return null;
    const { x: dx, y: dy, w, h } = rect;
    const sized = this.pool.take(w, h);
    if (!sized) return null;
    const { layer, bytes } = sized;
    const lctx = layer.ctx;
    lctx.setTransform(1, 0, 0, 1, 0, 0);
    lctx.clearRect(0, 0, sized.w, sized.h);
    const M: Affine = [D[0], D[1], D[2], D[3], fx - dx, fy - dy];
    lctx.setTransform(M[0], M[1], M[2], M[3], M[4], M[5]);
    lctx.globalAlpha = 1;
    this.prepareText(lctx, face, lw);
    this.castShadows(lctx, { ...run, D: M }, passes);
    return { layer, w, h, dx, dy, bytes };
  }

  /**
   * Draws only the shadows of a run's glyphs, one per pass, each cast by the
   * glyphs its `ink` names. A canvas need not cast a shadow for stroked text
   * (WebKitGTK casts none), so an outline casts its shadows from a layer of
   * plain ink, which every canvas shadows; text without an outline casts its
   * own. A soft pass (a blur under QUICK_BLUR) is blurred by the painter.
   */
  castShadows(ctx: Ctx2D, run: GlyphRun, passes: HaloPass[]): void {
    const { D, unit, x0, y0, lw } = run;
    const text = unit.unit.text;
    let maskInk: Ink | null = null;
    let mask: InkLayer | null = null;
    for (const p of passes) {
      const ink: Ink = lw > 0 ? (p.ink ?? "both") : "fill";
      if (lw <= 0 && p.ink === "outline") continue;
      if (p.blur > NOISE && p.blur < QUICK_BLUR) {
        this.softShadow(ctx, run, p, ink);
        continue;
      }
      if (p.blur >= HALF_BLUR && this.halfShadow(ctx, run, p, ink)) continue;
      if (ink !== "fill") {
        // One ink layer serves every pass cast by the same glyphs.
        if (maskInk !== ink) {
          maskInk = ink;
          mask = this.inkMask(ctx, run, passes, ink);
        }
        const m = mask;
        if (m) {
          ctx.setTransform(1, 0, 0, 1, 0, 0);
          shadowOnly(ctx, IDENTITY, p.colour, p.blur, p.dx, p.dy, (off) =>
            ctx.drawImage(m.layer.canvas, 0, 0, m.w, m.h, m.x + off, m.y, m.w, m.h),
          );
          ctx.setTransform(D[0], D[1], D[2], D[3], D[4], D[5]);
          continue;
        }
      }
      shadowOnly(ctx, D, p.colour, p.blur, p.dx, p.dy, (off) => {
        if (ink !== "fill") ctx.strokeText(text, x0 + off, y0);
        if (ink !== "outline") ctx.fillText(text, x0 + off, y0);
      });
    }
  }

  /**
   * A run's glyphs as opaque ink in a layer, at whole device pixels of the
   * target: only the part whose shadows can land on the target. Null when
   * that part is empty or too large for a layer (the text then casts its
   * shadows itself).
   */
  private inkMask(ctx: Ctx2D, run: GlyphRun, passes: HaloPass[], ink: Ink): InkLayer | null {
    const { D, unit, face, lw } = run;
    let reach = 0;
    for (const p of passes) reach = Math.max(reach, Math.max(Math.abs(p.dx), Math.abs(p.dy)) + 1.5 * p.blur + 2);
    const rect = wholePixels(
      intersect(glyphBox(D, unit, face, lw), grow({ x: 0, y: 0, w: ctx.canvas.width, h: ctx.canvas.height }, reach)),
    );
    if (!rect) return null;
    const { x, y, w, h } = rect;
    const layer = this.pool.scratch("mask", w, h);
    if (!layer) return null;
    const m = layer.ctx;
    m.setTransform(1, 0, 0, 1, 0, 0);
    m.globalAlpha = 1;
    m.clearRect(0, 0, w, h);
    m.setTransform(D[0], D[1], D[2], D[3], D[4] - x, D[5] - y);
    this.inkGlyphs(m, run, ink);
    return { layer, x, y, w, h };
  }

  /** Draws a run's glyphs as opaque ink, the ones `ink` names, under the context's transform. */
  private inkGlyphs(ctx: Ctx2D, run: GlyphRun, ink: Ink): void {
    const { unit, face, x0, y0, lw } = run;
    this.prepareText(ctx, face, lw);
    ctx.fillStyle = "#000000";
    ctx.strokeStyle = "#000000";
    if (ink !== "fill" && lw > 0) ctx.strokeText(unit.unit.text, x0, y0);
    if (ink !== "outline") ctx.fillText(unit.unit.text, x0, y0);
  }

  /**
   * A wide shadow blurred at half resolution: the pass's glyphs as ink at
   * half size on a layer, cast as a shadow of half the blur (less the
   * softness the halving and the drawing up add) onto a second one, which is
   * drawn back up onto the target. False when no layer could be had (the
   * caller then casts the shadow itself).
   */
  private halfShadow(ctx: Ctx2D, run: GlyphRun, p: HaloPass, ink: Ink): boolean {
    const { D, unit, face, lw } = run;
    const g = glyphBox(D, unit, face, lw);
    const reach = 1.5 * p.blur + 2;
    const target = grow({ x: 0, y: 0, w: ctx.canvas.width, h: ctx.canvas.height }, reach);
    const rect = wholePixels(intersect(grow({ ...g, x: g.x + p.dx, y: g.y + p.dy }, reach), target));
    if (!rect) return true;
    const { x, y } = rect;
    const w = Math.ceil(rect.w / 2) + 1;
    const h = Math.ceil(rect.h / 2) + 1;
    const a = this.pool.scratch("halfInk", w, h);
    const b = this.pool.scratch("halfBlur", w, h);
    if (!a || !b) return false;
    const ac = a.ctx;
    ac.setTransform(1, 0, 0, 1, 0, 0);
    ac.globalAlpha = 1;
    ac.clearRect(0, 0, w, h);
    ac.setTransform(D[0] / 2, D[1] / 2, D[2] / 2, D[3] / 2, (D[4] + p.dx - x) / 2, (D[5] + p.dy - y) / 2);
    this.inkGlyphs(ac, run, ink);
    const bc = b.ctx;
    bc.setTransform(1, 0, 0, 1, 0, 0);
    bc.globalAlpha = 1;
    bc.clearRect(0, 0, w, h);
    // Halving spreads a picture by a variance of 1/3 of a full pixel, drawing it up by 2/3:
    // the half blur is twice the standard deviation left, in half pixels.
    const blur = Math.sqrt((p.blur / 2) ** 2 - 1);
    shadowOnly(bc, IDENTITY, p.colour, blur, 0, 0, (off) => bc.drawImage(a.canvas, 0, 0, w, h, off, 0, w, h));
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.imageSmoothingEnabled = true;
    ctx.drawImage(b.canvas, 0, 0, w, h, x, y, 2 * w, 2 * h);
    ctx.setTransform(D[0], D[1], D[2], D[3], D[4], D[5]);
    return true;
  }

  /**
   * A soft shadow, blurred by the painter instead of the canvas (whose blur
   * is slow below QUICK_BLUR): the pass's glyphs as ink on a layer, spread
   * across and then down by the Gaussian the canvas would use (standard
   * deviation half the blur) as weighted copies added together, coloured in
   * the pass's colour and drawn onto the target at whole pixels. A dozen
   * copies of a word-sized layer cost a fraction of the canvas's slow blur.
   */
  private softShadow(ctx: Ctx2D, run: GlyphRun, p: HaloPass, ink: Ink): void {
    const { D, unit, face, lw } = run;
    const r = softBlurReach(p.blur / 2);
    const g = glyphBox(D, unit, face, lw);
    // Ink up to r pixels outside the target still spreads into it.
    const target = grow({ x: 0, y: 0, w: ctx.canvas.width, h: ctx.canvas.height }, r);
    const rect = wholePixels(intersect(grow({ ...g, x: g.x + p.dx, y: g.y + p.dy }, r + 1), target));
    if (!rect) return;
    const { x, y, w, h } = rect;
    const a = this.pool.scratch("soft", w, h);
    const b = this.pool.scratch("spread", w, h);
    if (!a || !b) return;
    const ac = a.ctx;
    ac.setTransform(1, 0, 0, 1, 0, 0);
    ac.globalAlpha = 1;
    ac.globalCompositeOperation = "source-over";
    ac.clearRect(0, 0, w, h);
    ac.setTransform(D[0], D[1], D[2], D[3], D[4] + p.dx - x, D[5] + p.dy - y);
    this.inkGlyphs(ac, run, ink);
    softBlur(a, b, w, h, p.blur / 2);
    // Coloured once blurred: the colour is then exact, and only the coverage carries the copies' rounding.
    ac.setTransform(1, 0, 0, 1, 0, 0);
    ac.globalCompositeOperation = "source-in";
    ac.fillStyle = p.colour;
    ac.fillRect(0, 0, w, h);
    ac.globalCompositeOperation = "source-over";
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(a.canvas, 0, 0, w, h, x, y, w, h);
    ctx.setTransform(D[0], D[1], D[2], D[3], D[4], D[5]);
  }
}

function numeric(v: unknown): number {
  if (typeof v === "number") return v;
  if (v && typeof v === "object" && "baseVal" in v) return Number((v as SVGAnimatedLength).baseVal?.value) || 0;
  return 0;
}

export function backdropSize(source: BackdropSource, fallbackW: number, fallbackH: number): { w: number; h: number } {
  const w = numeric(source.videoWidth) || numeric(source.width) || fallbackW;
  const h = numeric(source.videoHeight) || numeric(source.height) || fallbackH;
  return { w, h };
}

/**
 * Fills the current path (a frosted card's, at `scale`) with the blurred
 * picture under it: the part of `source` the card covers, seen through
 * `view` (or stretched over the stage without one).
 */
export function paintBackdrop(
  ctx: Ctx2D,
  shape: CaptionShape,
  scale: number,
  source: BackdropSource,
  view: BackdropView | null,
  pool: LayerPool<Halo>,
): void {
  const stageW = ctx.canvas.width / scale;
  const stageH = ctx.canvas.height / scale;
  const sourceW = view ? view.sourceW : stageW;
  const sourceH = view ? view.sourceH : stageH;
  const natural = backdropSize(source, sourceW, sourceH);
  const m = 3 * shape.backdropBlur!;
  const x0 = Math.max(0, shape.x - m);
  const y0 = Math.max(0, shape.y - m);
  const x1 = Math.min(stageW, shape.x + shape.w + m);
  const y1 = Math.min(stageH, shape.y + shape.h + m);
  if (!(x1 > x0 && y1 > y0) || !(sourceW > 0) || !(sourceH > 0)) return;
  const kx = natural.w / sourceW;
  const ky = natural.h / sourceH;
  const vx = view ? view.x : 0;
  const vy = view ? view.y : 0;
  const from: Box = { x: (vx + x0) * kx, y: (vy + y0) * ky, w: (x1 - x0) * kx, h: (y1 - y0) * ky };
  const to: Box = { x: x0 * scale, y: y0 * scale, w: (x1 - x0) * scale, h: (y1 - y0) * scale };
  const sigma = shape.backdropBlur! * scale;
  ctx.save();
  try {
    ctx.clip();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    if ("filter" in ctx) {
      ctx.filter = `blur(${sigma}px)`;
      ctx.drawImage(source, from.x, from.y, from.w, from.h, to.x, to.y, to.w, to.h);
    } else {
      paintSoftBlur(ctx, source, from, to, sigma, pool);
    }
  } catch {
    // a source that cannot be drawn yet (no frame decoded) leaves the plain box
  } finally {
    ctx.restore();
  }
}

/**
 * The blurred picture for a canvas without `filter` (WebKitGTK's): the
 * region is drawn halved into a layer, halved again there as the plan says,
 * blurred with a small Gaussian and drawn back up over the region (clipped
 * to the card by the caller). See backdropBlur.ts for how the steps add up
 * to the card's blur.
 *
 * Reading a video's picture is the costliest step of a frosted card (the web
 * view hands the frame over on every read): while the pool knows which
 * picture the backdrop shows, the small blurred copy is kept for it, and a
 * caption that changes over the same picture, or a second paint of it, draws
 * from that copy. Its layer is made in the pool's size steps, as the scratch
 * layer used otherwise, so the pixels are the same either way.
 */
function paintSoftBlur(
  ctx: Ctx2D,
  source: BackdropSource,
  from: Box,
  to: Box,
  sigma: number,
  pool: LayerPool<Halo>,
): void {
  const plan = blurPlan(sigma);
  const first = plan.halvings > 0 ? 0.5 : 1;
  let w = Math.max(1, Math.ceil(to.w * first));
  let h = Math.max(1, Math.ceil(to.h * first));
  const key = `${from.x},${from.y},${from.w},${from.h},${w},${h},${sigma}`;
  const kept = pool.findPicture(key);
  if (kept) {
    ctx.imageSmoothingEnabled = true;
    ctx.drawImage(kept.layer.canvas, 0, 0, kept.w, kept.h, to.x, to.y, to.w, to.h);
    return;
  }
  const keeps = pool.knowsPicture();
  const taken = keeps ? pool.take(w, h) : null;
  const layer = keeps ? taken?.layer : pool.scratch("backdrop", w, h);
  if (!layer) return;
  const b = layer.ctx;
  b.setTransform(1, 0, 0, 1, 0, 0);
  b.globalAlpha = 1;
  b.imageSmoothingEnabled = true;
  b.clearRect(0, 0, w, h);
  try {
    b.drawImage(source, from.x, from.y, from.w, from.h, 0, 0, w, h);
  } catch (e) {
    if (taken) pool.giveBack(taken.layer);
    throw e;
  }
  for (let i = 1; i < plan.halvings; i++) {
    const nw = Math.max(1, Math.ceil(w / 2));
    const nh = Math.max(1, Math.ceil(h / 2));
    b.drawImage(layer.canvas, 0, 0, w, h, 0, 0, nw, nh);
    w = nw;
    h = nh;
  }
  try {
    const pixels = b.getImageData(0, 0, w, h);
    gaussianBlur(pixels.data, w, h, plan.sigma);
    b.putImageData(pixels, 0, 0);
  } catch {
    // a picture the page may not read: the halved copy alone still softens it
  }
  if (taken) pool.keepPicture(key, { layer, w, h, bytes: taken.bytes });
  ctx.imageSmoothingEnabled = true;
  ctx.drawImage(layer.canvas, 0, 0, w, h, to.x, to.y, to.w, to.h);
}
