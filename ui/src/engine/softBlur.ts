// A Gaussian blur of a small layer made of canvas operations alone, for the
// soft shadows WebKitGTK's canvas blurs slowly (see QUICK_BLUR in captionEffects.ts):
// the layer is spread across into a second one and back down into itself,
// each pass adding weighted copies of its picture moved pixel by pixel
// ("lighter" adds them up). Every canvas draws it the same way, so the page
// and the export worker get the same bytes.

import { gaussianKernel } from "./backdropBlur";
import type { Ctx2D } from "./canvas2d";

export interface BlurLayer {
  canvas: OffscreenCanvas | HTMLCanvasElement;
  ctx: Ctx2D;
}

/**
 * The Gaussian's weights in 255ths, summing to exactly 255: the canvas keeps
 * 8 bits a channel, so weights of that precision add an opaque pixel back up
 * to opaque (the nearest 255ths of the exact weights can sum to 253 or 257,
 * which would darken a blurred word's inside or saturate it).
 */
function weightsOf(sigma: number): number[] {
  const k = gaussianKernel(sigma);
  const r = (k.length - 1) / 2;
  const n = Array.from(k, (v) => Math.round(255 * v));
  n[r] += 255 - n.reduce((a, b) => a + b, 0);
  return n;
}

/** How far (whole pixels) the blur of standard deviation sigma spreads a picture. */
export function softBlurReach(sigma: number): number {
  const n = weightsOf(sigma);
  let r = (n.length - 1) / 2;
  while (r > 0 && n[0] === 0 && n[n.length - 1] === 0) {
    n.shift();
    n.pop();
    r--;
  }
  return r;
}

/**
 * Adds copies of the top-left w × h of `src` into `dst`, copy i moved by
 * i − r pixels (across or down) and weighted by its 255ths: one pass of a
 * separable blur. Copies are cut at the edges, so nothing lands outside w × h.
 */
function spread(dst: Ctx2D, src: CanvasImageSource, w: number, h: number, weights: number[], across: boolean): void {
  const r = (weights.length - 1) / 2;
  dst.setTransform(1, 0, 0, 1, 0, 0);
  dst.globalAlpha = 1;
  dst.globalCompositeOperation = "source-over";
  dst.clearRect(0, 0, w, h);
  dst.globalCompositeOperation = "lighter";
  for (let i = -r; i <= r; i++) {
    const n = (across ? w : h) - Math.abs(i);
    if (n <= 0 || weights[i + r] === 0) continue;
    const from = Math.max(0, -i);
    const to = Math.max(0, i);
    dst.globalAlpha = weights[i + r] / 255;
    if (across) dst.drawImage(src, from, 0, n, h, to, 0, n, h);
    else dst.drawImage(src, 0, from, w, n, 0, to, w, n);
  }
  dst.globalCompositeOperation = "source-over";
  dst.globalAlpha = 1;
}

/**
 * Blurs the top-left w × h of `layer` in place (pixels past its edges count
 * as transparent), with `scratch` (at least as large) for the pass between.
 */
export function softBlur(layer: BlurLayer, scratch: BlurLayer, w: number, h: number, sigma: number): void {
  const weights = weightsOf(sigma);
  spread(scratch.ctx, layer.canvas, w, h, weights, true);
  spread(layer.ctx, scratch.canvas, w, h, weights, false);
}
