// The closed-form entry animations: each moves, scales, turns, fades or
// blurs the whole caption block for the first fraction of a second. All
// distances are stage units, so an entry moves the same number of output
// pixels on every frame size. Every renderer leaves the block at rest at
// progress 1.

import {
  clamp,
  easeOutBack,
  easeOutBounce,
  easeOutCubic,
  easeOutElastic,
  easeOutQuint,
  piecewiseLinear as pl,
  spring,
} from "./curves";
import type { BlockState, EntryRenderer } from "./types";

const c01 = (v: number) => clamp(v, 0, 1);

function scale(block: BlockState, v: number): void {
  block.scaleX = v;
  block.scaleY = v;
}

type Own = (block: BlockState, n: number, x: number, y: number) => void;

/** [id, seconds, renderer] in catalogue order. */
const OWN: [string, number, Own][] = [
  ["none", 0, () => {}],
  [
    "fade",
    0.4,
    (b, n) => {
      const s = easeOutCubic(n);
      b.alpha = s;
      scale(b, 0.97 + 0.03 * s);
    },
  ],
  [
    "pop_in",
    0.5,
    (b, n) => {
      scale(b, 0.3 + 0.7 * spring(n, 8, 200));
      b.alpha = c01(6 * n);
    },
  ],
  [
    "slide_up",
    0.5,
    (b, n, _x, y) => {
      const l = easeOutCubic(n);
      b.y = y + 80 * (1 - l);
      b.alpha = l;
    },
  ],
  [
    "slide_down",
    0.5,
    (b, n, _x, y) => {
      const l = easeOutCubic(n);
      b.y = y - 80 * (1 - l);
      b.alpha = l;
    },
  ],
  [
    "zoom",
    0.5,
    (b, n) => {
      scale(b, pl(n, [0, 0.5, 0.8, 1], [2, 0.9, 1.05, 1]));
      b.alpha = c01(5 * n);
    },
  ],
  [
    "bounce",
    0.8,
    (b, n, _x, y) => {
      b.y = y - 150 * (1 - easeOutBounce(n));
      if (n > 0.3) {
        const i = easeOutBounce(c01((n - 0.3) / 0.7));
        const w = Math.sin(12 * n);
        b.scaleX = 1 + 0.15 * (1 - i) * w;
        b.scaleY = 1 - 0.1 * (1 - i) * w;
      }
      b.alpha = c01(8 * n);
    },
  ],
  [
    "elastic",
    1,
    (b, n, x) => {
      b.x = x - 100 * (1 - easeOutElastic(n));
      scale(b, 0.3 + 0.7 * spring(n, 6, 150));
      b.alpha = c01(6 * n);
    },
  ],
  [
    "typewriter",
    0.6,
    (b, n) => {
      b.scaleX = easeOutCubic(n);
      b.alpha = c01(3 * n);
    },
  ],
  [
    "swing",
    0.8,
    (b, n) => {
      b.rotation = 0.5 * (1 - easeOutElastic(n));
      b.alpha = c01(4 * n);
      scale(b, 0.8 + 0.2 * easeOutCubic(n));
    },
  ],
  [
    "smash",
    0.6,
    (b, n, _x, y) => {
      if (n < 0.3) {
        const l = n / 0.3;
        b.y = y - 200 * (1 - l * l);
        scale(b, 0.8);
        b.alpha = c01(3 * l);
        return;
      }
      const l = (n - 0.3) / 0.7;
      const knots = [0, 0.15, 0.4, 1];
      b.scaleX = pl(l, knots, [1.3, 0.85, 1.05, 1]);
      b.scaleY = pl(l, knots, [0.7, 1.15, 0.97, 1]);
    },
  ],
  [
    "spiral",
    0.7,
    (b, n) => {
      const s = easeOutCubic(n);
      b.rotation = 2 * Math.PI * (1 - s);
      scale(b, s);
      b.alpha = c01(4 * n);
    },
  ],
  [
    "glitch_in",
    0.8,
    (b, n, x, y) => {
      if (n >= 0.6) return;
      const l = n / 0.6;
      const i = 1 - l;
      b.x = x + 20 * i * Math.sin(50 * l);
      b.y = y + 10 * i * Math.cos(37 * l);
      b.scaleX = 1 + 0.15 * i * Math.sin(60 * l);
      b.alpha = l <= 0.1 ? 0 : Math.sin(30 * l) > -0.3 ? 1 : 0.3;
    },
  ],
  [
    "flip",
    0.6,
    (b, n) => {
      b.scaleX = pl(n, [0, 0.4, 0.6, 0.8, 1], [0.01, 0.01, 1.15, 0.95, 1]);
      b.scaleY = pl(n, [0, 0.5, 1], [0.85, 1.05, 1]);
      b.alpha = n > 0.3 ? 1 : c01(5 * n);
    },
  ],
  [
    "spring_pop",
    0.7,
    (b, n) => {
      scale(b, spring(n, 5, 250));
      b.alpha = c01(8 * n);
      b.rotation = 0.1 * (1 - spring(n, 8, 200));
    },
  ],
  [
    "slide_left",
    0.5,
    (b, n, x) => {
      const o = easeOutCubic(n);
      b.x = x + 140 * (1 - o);
      b.alpha = o;
    },
  ],
  [
    "slide_right",
    0.5,
    (b, n, x) => {
      const o = easeOutCubic(n);
      b.x = x - 140 * (1 - o);
      b.alpha = o;
    },
  ],
  [
    "rise_fade",
    0.45,
    (b, n, _x, y) => {
      const r = easeOutCubic(n);
      b.y = y + 26 * (1 - r);
      b.alpha = r;
      scale(b, 0.98 + 0.02 * r);
    },
  ],
  [
    "blur_in",
    0.55,
    (b, n) => {
      const s = easeOutCubic(n);
      b.alpha = c01(2.5 * n);
      scale(b, 0.94 + 0.06 * s);
      const blur = 14 * (1 - s);
      b.blur = blur > 0.2 ? blur : 0;
    },
  ],
  [
    "unfold",
    0.6,
    (b, n) => {
      b.scaleY = clamp(easeOutBack(n), 0.02, 1.2);
      b.scaleX = 0.9 + 0.1 * easeOutCubic(n);
      b.alpha = c01(4 * n);
    },
  ],
  [
    "wipe_in",
    0.6,
    (b, n) => {
      b.scaleX = pl(n, [0, 0.6, 0.8, 1], [0.02, 1.08, 0.97, 1]);
      b.scaleY = pl(n, [0, 0.5, 1], [0.9, 1.04, 1]);
      b.alpha = c01(5 * n);
    },
  ],
  [
    "drop_stack",
    0.9,
    (b, n, _x, y) => {
      const i = 1 - easeOutBounce(n);
      b.y = y - 220 * i;
      b.scaleX = 1 + 0.22 * i;
      b.scaleY = 1 - 0.18 * i;
      b.alpha = c01(8 * n);
    },
  ],
  [
    "whip_pan",
    0.5,
    (b, n, x) => {
      const l = 1 - easeOutQuint(n);
      b.x = x + 320 * l;
      b.scaleX = 1 + 1.4 * l * l;
      b.alpha = c01(4 * n);
    },
  ],
  [
    "pop_rotate",
    0.8,
    (b, n) => {
      scale(b, 0.4 + 0.6 * spring(n, 7, 220));
      b.rotation = -0.22 * (1 - easeOutElastic(n));
      b.alpha = c01(6 * n);
    },
  ],
];

/** The closed-form entries with their durations, in catalogue order. */
export const ownEntries: readonly { id: string; duration: number; renderer: EntryRenderer }[] = OWN.map(
  ([id, duration, f]) => ({
    id,
    duration,
    renderer: (block, progress, _style, x, y) => f(block, c01(Number(progress) || 0), x, y),
  }),
);
