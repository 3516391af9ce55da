// Easing curves, key-frame tracks and the track-driven word and entry
// animations. Everything here is a pure function of its inputs so the page
// and the export worker compute identical frames.

export type TrackProp = "opacity" | "x" | "y" | "scale" | "blur" | "rotate";

export interface AnimationTrack {
  prop: TrackProp;
  frames: number[];
  values: number[];
  ease?: [number, number, number, number];
}

export interface WordAnimation {
  label: string;
  mode: "reveal" | "replay";
  tracks: AnimationTrack[];
}

export interface EntryAnimation {
  label: string;
  tracks: AnimationTrack[];
}

/** Key frames are counted at this rate whatever the video's frame rate. */
export const TRACK_FPS = 30;

export const CURVE_SMOOTH_OUT: [number, number, number, number] = [0.22, 1, 0.36, 1];
export const CURVE_SNAPPY_OUT: [number, number, number, number] = [0.16, 0.9, 0.3, 1];
export const CURVE_SWING_OUT: [number, number, number, number] = [0.2, 0.85, 0.3, 1];

export { clamp } from "../lib/clamp";

export function lerp(a: number, b: number, t: number): number {
  return a + (b - a) * t;
}

export function easeOutCubic(t: number): number {
  return 1 - Math.pow(1 - t, 3);
}

export function easeOutQuint(t: number): number {
  return 1 - Math.pow(1 - t, 5);
}

export function easeOutBack(t: number): number {
  return 1 + 2.70158 * Math.pow(t - 1, 3) + 1.70158 * Math.pow(t - 1, 2);
}

export function easeOutBounce(t: number): number {
  const n = 7.5625;
  const d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    const u = t - 1.5 / d;
    return n * u * u + 0.75;
  }
  if (t < 2.5 / d) {
    const u = t - 2.25 / d;
    return n * u * u + 0.9375;
  }
  const u = t - 2.625 / d;
  return n * u * u + 0.984375;
}

export function easeOutElastic(t: number): number {
  if (t === 0 || t === 1) return t;
  return Math.pow(2, -10 * t) * Math.sin((10 * t - 0.75) * ((2 * Math.PI) / 3)) + 1;
}

export function spring(t: number, damping = 8, stiffness = 200): number {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  const w = Math.sqrt(stiffness);
  const zeta = damping / (2 * w);
  if (zeta < 1) {
    const wd = w * Math.sqrt(1 - zeta * zeta);
    return 1 - Math.exp(-zeta * w * t) * (Math.cos(wd * t) + ((zeta * w) / wd) * Math.sin(wd * t));
  }
  return 1 - (1 + w * t) * Math.exp(-w * t);
}

export function piecewiseLinear(t: number, points: readonly number[], values: readonly number[]): number {
  const n = Math.min(points.length, values.length);
  if (n === 0) return 0;
  if (t <= points[0]) return values[0];
  if (t >= points[n - 1]) return values[n - 1];
  for (let i = 0; i < n - 1; i++) {
    const a = points[i];
    const b = points[i + 1];
    if (t >= a && t <= b) {
      return b === a ? values[i + 1] : lerp(values[i], values[i + 1], (t - a) / (b - a));
    }
  }
  return values[n - 1];
}

function bezierCoord(p: number, p1: number, p2: number): number {
  // B(p) for control values 0, p1, p2, 1.
  const u = 1 - p;
  return 3 * u * u * p * p1 + 3 * u * p * p * p2 + p * p * p;
}

function bezierSlope(p: number, p1: number, p2: number): number {
  const u = 1 - p;
  return 3 * u * u * p1 + 6 * u * p * (p2 - p1) + 3 * p * p * (1 - p2);
}

export function cubicBezierEase(x1: number, y1: number, x2: number, y2: number, x: number): number {
  let p = x;
  for (let i = 0; i < 8; i++) {
    const err = bezierCoord(p, x1, x2) - x;
    if (Math.abs(err) < 0.00001) break;
    const slope = bezierSlope(p, x1, x2);
    if (Math.abs(slope) < 0.000001) break;
    p -= err / slope;
  }
  if (p < 0 || p > 1 || Math.abs(bezierCoord(p, x1, x2) - x) > 0.001) {
    let lo = 0;
    let hi = 1;
    p = x;
    for (let i = 0; i < 30; i++) {
      if (bezierCoord(p, x1, x2) < x) lo = p;
      else hi = p;
      p = (lo + hi) / 2;
    }
  }
  return bezierCoord(p, y1, y2);
}

export function sampleTrack(track: AnimationTrack, frame: number): number {
  const { frames, values } = track;
  const n = Math.min(frames.length, values.length);
  if (n === 0) return 0;
  if (frame <= frames[0]) return values[0];
  if (frame >= frames[n - 1]) return values[n - 1];
  for (let i = 1; i < n; i++) {
    if (frames[i] >= frame) {
      const start = frames[i - 1];
      const end = frames[i];
      let p = end === start ? 1 : (frame - start) / (end - start);
      if (track.ease) {
        const [a, b, c, d] = track.ease;
        p = cubicBezierEase(a, b, c, d, p);
      }
      return values[i - 1] + (values[i] - values[i - 1]) * p;
    }
  }
  return values[n - 1];
}

export interface TrackSample {
  opacity: number;
  x: number;
  y: number;
  scale: number;
  blur: number;
  rotate: number;
}

export function sampleTracks(tracks: readonly AnimationTrack[], frame: number): TrackSample {
  const out: TrackSample = { opacity: 1, x: 0, y: 0, scale: 1, blur: 0, rotate: 0 };
  for (const track of tracks) out[track.prop] = sampleTrack(track, frame);
  return out;
}

export function trackDuration(tracks: readonly AnimationTrack[]): number {
  let last = 0;
  for (const t of tracks) {
    if (t.frames.length) last = Math.max(last, t.frames[t.frames.length - 1]);
  }
  return last / TRACK_FPS;
}

const tr = (
  prop: TrackProp,
  frames: number[],
  values: number[],
  ease?: [number, number, number, number],
): AnimationTrack => (ease ? { prop, frames, values, ease } : { prop, frames, values });

const HOOK_FRAMES = [0, 2, 3, 4, 6, 8, 9];
const SETTLE_FRAMES = [0, 5, 13, 21, 28];
const SETTLE_CURVE: [number, number, number, number] = [0.32, 0.68, 0.4, 1];

/** The key-frame word animations, in catalogue order. */
export const WORD_ANIMATIONS: Record<string, WordAnimation> = {
  soft_blink: { label: "Soft Blink", mode: "replay", tracks: [tr("opacity", [0, 2, 4], [0.2, 1, 1])] },
  quick_reveal: { label: "Quick Reveal", mode: "reveal", tracks: [tr("opacity", [0, 1, 4], [0.1, 0.5, 1])] },
  clean_motion: {
    label: "Clean Motion",
    mode: "reveal",
    tracks: [
      tr("opacity", [0, 0.5, 1, 1.5, 2, 3, 4], [0, 0.3, 0.5, 0.7, 0.85, 0.95, 1]),
      tr("y", [0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4], [0.6, 0.48, 0.36, 0.26, 0.18, 0.12, 0.07, 0.03, 0]),
    ],
  },
  clean_fade: { label: "Clean Fade", mode: "reveal", tracks: [tr("opacity", [0, 15], [0, 1], CURVE_SMOOTH_OUT)] },
  glow_in: { label: "Glow In", mode: "reveal", tracks: [tr("opacity", [0, 2, 4], [0, 0.5, 1])] },
  goa_rise: {
    label: "Rise",
    mode: "reveal",
    tracks: [tr("opacity", [0, 3], [0, 1]), tr("y", [0, 7], [0.5, 0], CURVE_SNAPPY_OUT)],
  },
  goa_pop: {
    label: "Blur Pop",
    mode: "reveal",
    tracks: [
      tr("opacity", [0, 2], [0, 1]),
      tr("blur", [0, 4, 7], [0.25, 0.06, 0]),
      tr("scale", [0, 1, 2, 3, 4, 5, 7], [0.27, 0.52, 0.61, 0.73, 0.84, 0.93, 1]),
    ],
  },
  goa_emerge: {
    label: "Emerge",
    mode: "reveal",
    tracks: [tr("blur", [0, 4, 9], [0.33, 0.08, 0]), tr("opacity", [0, 1, 4, 9], [0, 0.6, 0.85, 1])],
  },
  goa_swing: {
    label: "Swing In",
    mode: "reveal",
    tracks: [
      tr("opacity", [0, 3], [0, 1]),
      tr("blur", [0, 4, 8], [0.25, 0.06, 0]),
      tr("rotate", [0, 8], [-6, 0], CURVE_SWING_OUT),
      tr("y", [0, 8], [0.29, 0], CURVE_SWING_OUT),
    ],
  },
  goa_drop: {
    label: "Drop In",
    mode: "reveal",
    tracks: [
      tr("opacity", [0, 3], [0, 1]),
      tr("blur", [0, 4, 7], [0.25, 0.06, 0]),
      tr("y", [0, 7], [-0.46, 0], CURVE_SNAPPY_OUT),
    ],
  },
  goa_drift: {
    label: "Drift In",
    mode: "reveal",
    tracks: [
      tr("opacity", [0, 3], [0, 1]),
      tr("blur", [0, 4, 8], [0.25, 0.06, 0]),
      tr("x", [0, 8], [-0.54, 0], CURVE_SNAPPY_OUT),
    ],
  },
  goa_hook: {
    label: "Hook",
    mode: "reveal",
    tracks: [
      tr("opacity", [0, 2], [0, 1]),
      tr("x", HOOK_FRAMES, [1.79, 1.58, 1.29, 0.94, 0.54, 0.21, 0]),
      tr("y", HOOK_FRAMES, [-0.71, -0.23, 0.25, 0.46, 0.33, 0.13, 0]),
      tr("rotate", HOOK_FRAMES, [-4, -2.8, 0.4, 1.4, 1, 0.4, 0]),
    ],
  },
  goa_settle: {
    label: "Settle",
    mode: "reveal",
    tracks: [
      tr("opacity", [0, 3], [0, 1]),
      tr("y", SETTLE_FRAMES, [0, 0, -0.33, 0.09, 0], SETTLE_CURVE),
      tr("rotate", SETTLE_FRAMES, [0, 0, -0.5, 0.15, 0], SETTLE_CURVE),
    ],
  },
};

/** The key-frame entry animations, in catalogue order. */
export const ENTRY_TRACKS: Record<string, EntryAnimation> = {
  soft_blur_in: {
    label: "Soft Blur In",
    tracks: [tr("opacity", [0, 10], [0.2, 1]), tr("blur", [0, 10, 18], [0.42, 0.08, 0])],
  },
  settle_in: { label: "Settle In", tracks: [tr("scale", [0, 6, 15], [0.9, 1, 1])] },
  punch_in: { label: "Punch In", tracks: [tr("scale", [0, 7, 15], [0.85, 1, 1])] },
  slow_grow: { label: "Slow Grow", tracks: [tr("scale", [0, 36], [0.7, 1], CURVE_SMOOTH_OUT)] },
  breathe_in: {
    label: "Breathe In",
    tracks: [tr("scale", [0, 30], [0.97, 1], CURVE_SMOOTH_OUT), tr("blur", [0, 6, 10], [0.08, 0.04, 0])],
  },
  gentle_grow: { label: "Gentle Grow", tracks: [tr("scale", [0, 36], [0.96, 1])] },
  focus_pull: { label: "Focus Pull", tracks: [tr("blur", [0, 10, 30], [0.42, 0.21, 0])] },
  cinematic_zoom: {
    label: "Cinematic Zoom",
    tracks: [tr("opacity", [0, 10], [0, 1]), tr("scale", [0, 10], [0.8, 1], CURVE_SMOOTH_OUT)],
  },
  monster_pop: {
    label: "Monster Pop",
    tracks: [tr("opacity", [0, 3, 8], [0.1, 0.3, 1]), tr("scale", [0, 4, 8, 14], [1, 1.08, 1.02, 1])],
  },
  line_fade: { label: "Line Fade", tracks: [tr("opacity", [0, 3, 6, 9], [0, 0.3, 0.7, 1])] },
};
