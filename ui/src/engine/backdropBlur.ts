// The frosted blur of a caption card where the canvas has no `filter`: the
// picture under the card is halved a few times (each halving averages 2 × 2
// pixels), blurred there with a small Gaussian and drawn back up smoothly.
// The plan picks the halvings and the small Gaussian so that the three steps
// together spread the picture as much as one Gaussian of the wanted sigma,
// which is what the export's glass band draws under the caption band.

/** Halvings never go past this, so even a huge blur keeps a few pixels per card. */
const MAX_HALVINGS = 5;

export interface BlurPlan {
  /** How many times the picture is halved before blurring. */
  halvings: number;
  /** The Gaussian's standard deviation on the halved picture, its pixels. */
  sigma: number;
}

/**
 * Halvings and small-picture sigma for a blur of `sigma` device pixels. Each
 * step adds its own spread (variances add up): the halvings a box average of
 * 2^n pixels, (4^n − 1)/12; drawing back up a tent as wide as two small
 * pixels, 4^n/6 (none when nothing was halved).
 */
export function blurPlan(sigma: number): BlurPlan {
  if (!(sigma > 0)) return { halvings: 0, sigma: 0 };
  const halvings = Math.max(0, Math.min(MAX_HALVINGS, Math.floor(Math.log2(sigma / 2))));
  const d2 = 4 ** halvings;
  const spread = halvings > 0 ? (d2 - 1) / 12 + d2 / 6 : 0;
  return { halvings, sigma: Math.sqrt(Math.max(0, sigma * sigma - spread)) / 2 ** halvings };
}

/** The spread of the whole plan, as a standard deviation in device pixels. */
export function planSigma(plan: BlurPlan): number {
  const d2 = 4 ** plan.halvings;
  const spread = plan.halvings > 0 ? (d2 - 1) / 12 + d2 / 6 : 0;
  return Math.sqrt(plan.sigma * plan.sigma * d2 + spread);
}

/** A normalised Gaussian kernel out to three standard deviations. */
export function gaussianKernel(sigma: number): Float32Array {
  const r = Math.max(1, Math.ceil(3 * sigma));
  const k = new Float32Array(2 * r + 1);
  let sum = 0;
  for (let i = -r; i <= r; i++) sum += k[i + r] = Math.exp(-(i * i) / (2 * sigma * sigma));
  for (let i = 0; i < k.length; i++) k[i] /= sum;
  return k;
}

/**
 * One pass of the kernel along lines of `n` pixels: `lines` lines, pixel i of
 * line j at index (j × lineStep + i × step) × 4; the edge pixels repeated past
 * the ends.
 */
function pass(
  src: ArrayLike<number>,
  dst: { [i: number]: number },
  k: Float32Array,
  n: number,
  lines: number,
  step: number,
  lineStep: number,
): void {
  const r = (k.length - 1) / 2;
  for (let j = 0; j < lines; j++) {
    const base = j * lineStep;
    for (let i = 0; i < n; i++) {
      let a = 0;
      let b = 0;
      let c = 0;
      let d = 0;
      for (let t = -r; t <= r; t++) {
        const at = i + t < 0 ? 0 : i + t >= n ? n - 1 : i + t;
        const p = (base + at * step) * 4;
        const f = k[t + r];
        a += src[p] * f;
        b += src[p + 1] * f;
        c += src[p + 2] * f;
        d += src[p + 3] * f;
      }
      const o = (base + i * step) * 4;
      dst[o] = a;
      dst[o + 1] = b;
      dst[o + 2] = c;
      dst[o + 3] = d;
    }
  }
}

/** Blurs RGBA pixels in place with a separable Gaussian (the picture goes on past its edges, under the card's margin). */
export function gaussianBlur(data: Uint8ClampedArray, w: number, h: number, sigma: number): void {
  if (!(sigma > 0.2) || w <= 0 || h <= 0) return;
  const k = gaussianKernel(sigma);
  const tmp = new Float32Array(w * h * 4);
  pass(data, tmp, k, w, h, 1, w);
  pass(tmp, data, k, h, w, w, 1);
}
