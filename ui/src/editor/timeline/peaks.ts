// The waveform's pure parts: the two peak scales and the outline path in a
// 1200 × 100 box.
import { clamp } from "../../lib/clamp";

export const WAVEFORM_BUCKETS = 1200;
export const FILMSTRIP_TILES = 48;
const BOX_W = 1200;

/** Peaks on a shared −60 dB scale, so the original and cleaned sound compare. */
export function decibelPeaks(peaks: readonly number[]): number[] {
  return peaks.map((p) => (p > 0 ? clamp((20 * Math.log10(p) + 60) / 60, 0, 1) : 0));
}

/** Peaks divided by the loudest, unless the loudest is below 0.0001. */
export function normalizePeaks(peaks: readonly number[]): number[] {
  let max = 0;
  for (const p of peaks) if (p > max) max = p;
  if (max <= 0.0001) return peaks.slice();
  return peaks.map((p) => Math.min(1, p / max));
}

/** The closed envelope around the centre line; never thinner than 1.2 units, never touching the box's edges. */
export function waveformPath(values: readonly number[]): string {
  const n = values.length;
  if (!n) return "";
  const step = BOX_W / n;
  const upper: string[] = [];
  const lower: string[] = [];
  for (let i = 0; i < n; i++) {
    const x = (i * step).toFixed(2);
    const half = Math.max(0.6, values[i] * 47);
    upper.push(`${x},${(50 - half).toFixed(2)}`);
    lower.push(`${x},${(50 + half).toFixed(2)}`);
  }
  lower.reverse();
  return `M${upper.join(" L")} L${lower.join(" L")} Z`;
}
