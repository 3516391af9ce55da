import { describe, expect, it } from "vitest";
import { defaultCaptionStyle, type CaptionStyle } from "../style/captionStyle";
import { HIGHLIGHT_STYLES } from "./catalogues";
import {
  burstAt,
  emphasizeHypeWord,
  hashNoise,
  hypeWords,
  isHypeWord,
  staggerProgress,
  wordProgress,
} from "./highlights";
import { highlightRenderers } from "./renderers";
import type { HighlightContext, UnitState } from "./types";

const HC = "#FFFF00";
const FC = "#FFFFFF";
const OC = "#000000";
const FS = 60;
const R = {
  ...defaultCaptionStyle(),
  font_size: FS,
  font_color: FC,
  highlight_color: HC,
  outline_color: OC,
  outline_size: 3,
} as CaptionStyle;
const PI = Math.PI;

function rest(style: CaptionStyle = R): UnitState {
  return {
    scaleX: 1,
    scaleY: 1,
    rotation: 0,
    alpha: 1,
    xOffset: 0,
    yOffset: 0,
    fill: style.font_color,
    stroke: { color: style.outline_color, width: style.outline_size },
    shadow: null,
    card: null,
    underline: null,
    blur: 0,
    ghosts: null,
    burst: null,
  };
}
const context = (c: Partial<HighlightContext> = {}): HighlightContext => ({
  index: 0,
  total: 3,
  unitIndex: 0,
  unitTotal: 3,
  charIndex: 0,
  charCount: 1,
  groupStart: 0,
  groupEnd: 10,
  wordStart: 0,
  wordEnd: 1,
  ...c,
});

interface Call {
  p?: number;
  t?: number;
  active?: boolean;
  past?: boolean;
  ctx?: Partial<HighlightContext> | null;
  style?: CaptionStyle;
}
/** Renders one unit: by default the spoken word 0..1 s at t = p. */
function run(id: string, c: Call = {}): UnitState {
  const style = c.style ?? R;
  const state = rest(style);
  const p = c.p ?? 0;
  highlightRenderers[id](
    state,
    p,
    style,
    c.active ?? true,
    c.t ?? p,
    c.past ?? false,
    c.ctx === null ? undefined : context(c.ctx),
  );
  return state;
}
const future = (id: string, t = 5) => run(id, { active: false, t, ctx: { wordStart: 6, wordEnd: 7 } });
const past = (id: string, t = 5) => run(id, { active: false, past: true, t });

function expectState(s: UnitState, want: Record<string, unknown>, label: string) {
  for (const [k, v] of Object.entries(want)) {
    const got = (s as unknown as Record<string, unknown>)[k];
    if (typeof v === "number") expect(got, `${label} ${k}`).toBeCloseTo(v, 6);
    else if (v && typeof v === "object") {
      for (const [kk, vv] of Object.entries(v)) {
        const g = (got as Record<string, unknown>)?.[kk];
        if (typeof vv === "number") expect(g, `${label} ${k}.${kk}`).toBeCloseTo(vv, 6);
        else expect(g, `${label} ${k}.${kk}`).toEqual(vv);
      }
    } else expect(got, `${label} ${k}`).toEqual(v);
  }
}
const sc = (v: number) => ({ scaleX: v, scaleY: v });
const sh = (alpha: number, angle: number, blur: number, color: string, distance: number) => ({
  shadow: { alpha, angle, blur, color, distance },
});

// [id, call, expected fields]: where the numbers read off directly.
const CASES: [string, Call, Record<string, unknown>][] = [
  ["text_color", { p: 1 }, { fill: HC, ...sc(1.08) }],
  ["background", { p: 1 }, { fill: "#FFFFFF", ...sc(1.05), card: { color: HC } }],
  ["pop", { p: 1 }, { fill: HC, ...sc(1.3), ...sh(0.4, PI / 4, 3, "#000000", 3) }],
  ["pop_smooth", { p: 1 }, { fill: HC, ...sc(1.18), yOffset: -3 }],
  ["pop_bounce", { p: 0 }, { ...sc(0.95), ...sh(0.5, PI / 4, 2, "#000000", 3.8) }],
  ["pop_bounce", { p: 0.06 }, sc(1.5)],
  ["pop_bounce", { p: 1 }, { fill: HC, ...sc(1.1) }],
  ["rubber_band", { p: 0.2 / 3 }, { scaleX: 1.35, scaleY: 0.75 }],
  ["rubber_band", { p: 1 }, { scaleX: 1.05, scaleY: 1, fill: HC }],
  ["stamp", { p: 0 }, { ...sc(2.5), rotation: 0.12, alpha: 0, ...sh(0.8, PI / 4, 6, "#000000", 10) }],
  ["stamp", { p: 0.05 }, { ...sc(1), rotation: -0.03 }],
  ["stamp", { p: 1 }, { ...sc(1.05), rotation: 0, alpha: 1, ...sh(0.3, PI / 4, 0, "#000000", 0) }],
  ["fade", { p: 0 }, { alpha: 0, ...sc(1), fill: HC }],
  ["fade", { p: 1 }, { alpha: 1, ...sc(1.08) }],
  ["fade_up", { p: 0 }, { alpha: 0, yOffset: -10, ...sc(1) }],
  ["fade_up", { p: 1 }, { alpha: 1, yOffset: 0, ...sc(1.1) }],
  ["blur_reveal", { p: 0 }, { alpha: 0.3, ...sc(0.9), ...sh(0.8, 0, 15, FC, 0) }],
  ["blur_reveal", { p: 1 }, { alpha: 1, ...sc(1.05), shadow: null }],
  ["glow", { p: 0 }, { fill: HC, ...sh(0, 0, 0, HC, 0), ...sc(1) }],
  ["glow", { p: 1, t: 0 }, { ...sh(0.9, 0, 19, HC, 0), ...sc(1.15) }],
  [
    "neon",
    { t: 0 },
    { fill: "#FFFFFF", stroke: { color: HC, width: 4 }, ...sh(0.95, 0, 14, HC, 0), ...sc(1.05), alpha: 1 },
  ],
  ["neon", { t: PI / 24 }, { alpha: 0.7 }],
  ["rise_glow", { p: 0 }, { yOffset: 0, ...sc(1), fill: HC, ...sh(0, PI / 2, 0, HC, 0) }],
  ["rise_glow", { p: 1, t: 0 }, { yOffset: -12, ...sc(1.12), ...sh(0.56, PI / 2, 16, HC, 6) }],
  ["pulse", { t: 0 }, { ...sc(1), fill: HC, ...sh(0, 0, 8, HC, 0) }],
  ["pulse", { t: 0.025 }, { ...sc(1.2), ...sh(0.8, 0, 8, HC, 0) }],
  ["pulse", { t: 0.2 / 3 }, sc(1)],
  ["pulse", { t: 0.325 / 3 }, sc(1.12)],
  ["karaoke_fill", { p: 0.5 }, { fill: HC }],
  ["karaoke_outline", { p: 0 }, { fill: "#FFFFFF", stroke: { color: HC, width: 3 }, ...sc(1) }],
  ["wave", { t: 0 }, { yOffset: 0, ...sc(1), fill: HC }],
  ["wave", { t: PI / 20 }, { yOffset: 10, scaleX: 0.9, scaleY: 1.15 }],
  ["shake", { t: 0 }, { rotation: 0.07, xOffset: 0, yOffset: 2, ...sc(1.15), fill: HC }],
  ["bounce_drop", { p: 0 }, { yOffset: -40, ...sc(1.05), fill: HC }],
  ["bounce_drop", { p: 0.65 / 3 }, { scaleX: 1.15, scaleY: 0.9 }],
  ["bounce_drop", { p: 1 }, { yOffset: 0, ...sc(1.05) }],
  ["slide_in", { p: 0 }, { xOffset: -50, alpha: 0, ...sc(1) }],
  ["slide_in", { p: 1 }, { xOffset: 0, alpha: 1, ...sc(1.05), fill: HC }],
  ["spotlight", { p: 1 }, { ...sc(1.12), fill: HC, ...sh(0.6, 0, 12, HC, 0) }],
  [
    "bold_impact",
    { p: 0 },
    { ...sc(1.8), rotation: -0.105, fill: HC, stroke: { color: OC, width: 14 }, ...sh(1, PI / 4, 4, "#000000", 8) },
  ],
  ["bold_impact", { p: 0.05 }, { ...sc(1.6), rotation: -0.07 }],
  ["bold_impact", { p: 1, style: { ...R, outline_size: 6 } }, { ...sc(1.2), rotation: -0.035, stroke: { width: 16 } }],
  ["flip_3d", { p: 0 }, { scaleX: 0.01, scaleY: 0.8, fill: FC, alpha: 0.5 }],
  ["flip_3d", { p: 1 }, { scaleX: 1, scaleY: 1, fill: HC, alpha: 1 }],
  ["glitch", { t: 0 }, { ...sc(1.08), fill: HC, xOffset: 0, yOffset: 0 }],
  [
    "color_shift",
    { t: 0 },
    {
      fill: "hsl(0, 100%, 60%)",
      stroke: { color: "hsl(180, 100%, 30%)", width: 3 },
      ...sc(1.1),
      ...sh(0.5, 0, 10, "hsl(0, 100%, 50%)", 0),
    },
  ],
  ["color_shift", { t: 3.5 }, { fill: "hsl(60, 100%, 60%)", stroke: { color: "hsl(240, 100%, 30%)" } }],
  ["word_reveal", { p: 0 }, { alpha: 0, ...sc(0.55), fill: HC }],
  ["word_reveal", { p: 1 }, { alpha: 1, ...sc(1.05) }],
  ["word_focus", { p: 1 }, { ...sc(1.16), fill: HC }],
  ["stagger_rise", { t: 0 }, { alpha: 0, yOffset: 34, fill: HC }],
  ["stagger_rise", { p: 1, t: 1 }, { alpha: 1, yOffset: 0, ...sc(1.18) }],
  ["cascade_pop", { t: 0 }, { alpha: 0, ...sc(0) }],
  ["cascade_pop", { p: 1, t: 1 }, { alpha: 1, ...sc(1.2), fill: HC }],
  [
    "box_pop",
    { p: 0 },
    {
      card: { color: HC, scaleX: 0.25, scaleY: 0.55, originX: 0.5, alpha: 0, radius: 0.22, pad: 0.14 },
      fill: "#111111",
      stroke: { width: 0 },
      ...sc(1),
    },
  ],
  ["box_pop", { p: 1 }, { card: { scaleX: 1, scaleY: 1, alpha: 1 }, ...sc(1.06) }],
  [
    "box_wipe",
    { p: 0 },
    {
      card: { color: HC, scaleX: 0, scaleY: 1, originX: 0, alpha: 1, radius: 0.14, pad: 0.12 },
      fill: FC,
      stroke: { width: 0 },
    },
  ],
  ["box_wipe", { p: 1 }, { card: { scaleX: 1 }, fill: "#111111" }],
  [
    "marker_sweep",
    { p: 1 },
    {
      card: { color: HC, scaleX: 1, scaleY: 0.62, originX: 0, alpha: 0.85, radius: 0.04, pad: 0.05 },
      ...sc(1.04),
      fill: FC,
    },
  ],
  ["underline_sweep", { p: 0 }, { underline: { color: HC, progress: 0 }, ...sc(1), fill: HC }],
  ["underline_sweep", { p: 1 }, { underline: { progress: 1 }, ...sc(1.08) }],
  ["punch", { p: 0 }, { ...sc(1.55), fill: HC, ...sh(1, PI / 2, 0, "#000000", 14) }],
  ["punch", { p: 1 }, { ...sc(1.06), ...sh(0, PI / 2, 0, "#000000", 0) }],
  ["wobble", { t: 0 }, { scaleX: 1.08, scaleY: 1.08, rotation: 0, fill: HC }],
  ["swing_word", { p: 0 }, { rotation: 0.45, ...sc(1), fill: HC }],
  ["swing_word", { p: 1 }, { rotation: 0, ...sc(1.12) }],
  ["float", { p: 1, t: 0 }, { yOffset: 0, ...sc(1.15), fill: HC, ...sh(0.5, 0, 14, HC, 0) }],
  ["float", { p: 1, t: PI / 6, ctx: { index: 0 } }, { yOffset: 5 }],
  ["zoom_out", { p: 0 }, { ...sc(1.9), alpha: 0, fill: HC }],
  ["zoom_out", { p: 1 }, { ...sc(1.04), alpha: 1 }],
  [
    "fire",
    { p: 1, t: 0 },
    { ...sc(1.14), yOffset: 0, fill: "#FFE9A8", stroke: { color: HC, width: 3 }, ...sh(0.51, -PI / 2, 24, HC, 4) },
  ],
  ["rainbow_words", { t: 0 }, { fill: "hsl(0, 95%, 62%)", ...sc(1.14), ...sh(0.55, 0, 12, "hsl(0, 100%, 50%)", 0) }],
  ["rainbow_words", { active: false, t: 0, ctx: { index: 1 } }, { fill: "hsl(47, 95%, 78%)", ...sc(1) }],
  ["gradient_sweep", { p: 1 }, { ...sc(1.16), fill: HC, ...sh(0.5, 0, 14, HC, 0) }],
  [
    "gradient_sweep",
    { active: false, t: 5, ctx: { index: 1, total: 3, wordStart: 6 } },
    { fill: "#ffff80", alpha: 0.75 },
  ],
  ["gradient_sweep", { active: false, past: true, t: 5, ctx: { index: 2, total: 3 } }, { fill: "#ffff00", alpha: 1 }],
  [
    "chroma_split",
    { t: 0 },
    {
      xOffset: 0,
      ...sc(1.1),
      fill: "#FFFFFF",
      stroke: { color: "#FF0066", width: 2 },
      ...sh(0.85, 0, 0, "#00FFFF", 4),
    },
  ],
  ["depth_3d", { p: 0 }, { xOffset: 0, yOffset: 0, ...sc(1), ...sh(1, PI / 4, 0, OC, 4) }],
  ["depth_3d", { p: 1 }, { xOffset: -3, yOffset: -3, ...sc(1.12), fill: HC, ...sh(1, PI / 4, 0, OC, 14) }],
  ["blur_focus", { p: 1 }, { ...sc(1.14), fill: HC }],
  ["sliding_highlight", { p: 0.5 }, { fill: HC, ...sc(1) }],
  ["outline_fill", { p: 1 }, { ...sc(1.1), fill: HC, stroke: { color: HC, width: 3 } }],
  ["spring_word", { t: 0 }, { ...sc(0.5), alpha: 0, fill: HC }],
  ["spring_word", { p: 1, t: 1 }, { ...sc(1.12), alpha: 1 }],
  ["rotate_3d_word", { t: 0 }, { scaleX: 1, scaleY: 0.02, alpha: 0, fill: HC }],
  ["rotate_3d_word", { p: 1, t: 1 }, { scaleX: 1.12, scaleY: 1.12, alpha: 1 }],
  ["flicker", { t: 0 }, { alpha: 1, ...sh(0.6, 0, 16, HC, 0) }],
  ["flicker", { t: 0.12 }, { alpha: 0, ...sh(0, 0, 16, HC, 0) }],
  ["flicker", { p: 1, t: 1 }, { alpha: 1, ...sc(1.14), fill: HC }],
  ["type_on", { t: 0 }, { alpha: 0, fill: HC }],
  ["char_snap", { t: 0 }, { ...sc(2), rotation: 0.26, alpha: 0, fill: HC }],
  ["char_snap", { t: 0.35 }, { ...sc(1), rotation: 0, alpha: 1 }],
  ["typo_build", { p: 0 }, { alpha: 0, ...sc(0.84), fill: FC }],
  ["typo_build", { p: 1 }, { alpha: 1, ...sc(1), fill: FC }],
  ["typo_rise", { p: 0 }, { alpha: 0, yOffset: 22, ...sc(0.92), fill: FC }],
  ["typo_rise", { p: 1 }, { alpha: 1, yOffset: 0, ...sc(1) }],
  ["typo_beat", { p: 0 }, { ...sc(1), fill: FC }],
  ["typo_beat", { p: 1 }, { ...sc(1.14), fill: FC }],
  ["typewriter", { t: 0.5 }, { alpha: 1, fill: FC }],
  [
    "highlight_reveal",
    { t: 0 },
    {
      card: { color: HC, scaleX: 0.12, scaleY: 0.72, originX: 0, alpha: 1, radius: 0.2, pad: 0.12 },
      fill: FC,
      stroke: { width: 0 },
      ...sc(1),
    },
  ],
  ["highlight_reveal", { t: 0.32 }, { card: { scaleX: 1, scaleY: 1 }, fill: "#111111", ...sc(1.07) }],
  ["word_by_word", { t: 0 }, { alpha: 0, yOffset: 0.45 * FS, rotation: -0.14, ...sc(0.6), fill: HC }],
  ["word_by_word", { t: 0.34 }, { alpha: 1, yOffset: 0, rotation: 0, ...sc(1.1) }],
  [
    "animated_box",
    { t: 0 },
    {
      card: { color: HC, scaleX: 0.3, scaleY: 0.3, originX: 0.5, alpha: 0, radius: 0.12, pad: 0.14, rotate: true },
      rotation: -0.2,
      ...sc(0.8),
      fill: "#111111",
      stroke: { width: 0 },
      ...sh(0.35, PI / 2, 10, "#000000", 0.06 * FS),
      burst: null,
    },
  ],
  ["animated_box", { t: 0.08 }, { burst: { color: HC, progress: 0 } }],
  ["animated_box", { t: 0.4 }, { card: { scaleX: 1, alpha: 1 }, rotation: -0.035, ...sc(1.08) }],
  ["slide_up_bar", { t: 0 }, { alpha: 0, yOffset: 0.6 * FS, fill: HC }],
  ["slide_up_bar", { p: 1, t: 1 }, { alpha: 1, yOffset: 0, ...sc(1.06) }],
  ["zoom_burst", { t: 0 }, { ...sc(2.6), alpha: 0, fill: FC, ...sh(0.5, 0, 14, HC, 0), burst: null }],
  ["zoom_burst", { t: 0.12 }, { burst: { color: HC, progress: 0 } }],
  ["zoom_burst", { t: 0.38 }, { ...sc(1), alpha: 1 }],
  ["fade_in_out", { t: 0 }, { alpha: 0, blur: 10, yOffset: 0.15 * FS, fill: FC, ...sh(0, 0, 18, HC, 0) }],
  ["fade_in_out", { t: 0.5 }, { alpha: 1, blur: 0, yOffset: 0, ...sh(0.8, 0, 18, HC, 0) }],
  [
    "bounce_burst",
    { t: 0 },
    { rotation: -0.07, yOffset: -1.1 * FS, alpha: 0, scaleX: 1.1, scaleY: 1.1, fill: HC, burst: null },
  ],
  ["bounce_burst", { t: 0.48 * 0.55 }, { scaleX: 1.26, scaleY: 0.96 }],
  ["bounce_burst", { t: 0.2 }, { burst: { color: HC, progress: 0 } }],
  ["glitch_rgb", { t: 5, active: false, past: true, ctx: { index: 9 } }, { fill: FC, ...sc(1) }],
  ["underline_draw", { p: 0 }, { fill: FC, ...sc(1) }],
  ["underline_draw", { p: 1 }, { fill: FC, ...sc(1.07) }],
];

// Styles whose unspoken words do not simply rest (checked by their own cases).
const OTHERS_MOVE = new Set([
  "karaoke_fill",
  "karaoke_outline",
  "spotlight",
  "word_reveal",
  "word_focus",
  "float",
  "rainbow_words",
  "gradient_sweep",
  "blur_focus",
  "outline_fill",
  "type_on",
  "char_snap",
  "typo_build",
  "typo_rise",
  "typewriter",
  "word_by_word",
  "zoom_burst",
  "fade_in_out",
  "bounce_burst",
  "glitch_rgb",
  "marker_sweep",
  "underline_sweep",
]);
const OWN = HIGHLIGHT_STYLES.slice(0, 64).map((s) => s.value);
const ALL = HIGHLIGHT_STYLES.map((s) => s.value);

describe("highlight renderers", () => {
  it("the table holds exactly the 77 catalogue ids", () => {
    expect(Object.keys(highlightRenderers).sort()).toEqual([...ALL].sort());
    expect(new Set(CASES.map((c) => c[0]))).toEqual(new Set(OWN));
  });

  it.each(CASES)("%s %o", (id, call, want) => expectState(run(id, call), want, id));

  it.each(OWN.filter((id) => !OTHERS_MOVE.has(id)))("%s leaves a future and a past word at rest", (id) => {
    expect(future(id)).toEqual(rest());
    expect(past(id)).toEqual(rest());
  });

  it.each([
    ["karaoke_fill", { fill: FC }, { fill: HC }],
    ["karaoke_outline", rest(), { fill: "#FFFFFF", stroke: { color: HC, width: 11 } }],
    ["spotlight", { alpha: 0.2, ...sc(0.95) }, { alpha: 0.2, ...sc(0.95) }],
    ["word_reveal", { alpha: 0 }, rest()],
    ["word_focus", { alpha: 0.35, ...sc(0.96) }, rest()],
    ["blur_focus", { alpha: 0.55, ...sc(0.97) }, { alpha: 0.55, ...sc(0.97) }],
    [
      "outline_fill",
      { fill: "rgba(0,0,0,0)", stroke: { color: FC, width: 3 } },
      { fill: FC, stroke: { color: OC, width: 3 } },
    ],
    ["typo_build", { alpha: 0 }, rest()],
    ["typo_rise", { alpha: 0 }, rest()],
    ["typewriter", { alpha: 0 }, rest()],
    ["word_by_word", { alpha: 0 }, rest()],
    ["zoom_burst", { alpha: 0 }, rest()],
    ["fade_in_out", { alpha: 0, shadow: null }, { alpha: 1, blur: 0, ...sh(0.8, 0, 18, HC, 0) }],
    ["bounce_burst", { alpha: 0, rotation: -0.07 }, { alpha: 1, rotation: -0.07 }],
    ["marker_sweep", rest(), { card: { scaleX: 1, scaleY: 0.62, originX: 0 }, ...sc(1) }],
    ["underline_sweep", rest(), { underline: { color: HC, progress: 1 }, ...sc(1) }],
    ["type_on", { alpha: 1, fill: FC }, { alpha: 1, fill: FC }],
    ["char_snap", { alpha: 1, ...sc(1), fill: FC }, { alpha: 1, fill: FC }],
  ] as [string, Record<string, unknown>, Record<string, unknown>][])("%s: future and past words", (id, f, p) => {
    expectState(future(id), f, `${id} future`);
    expectState(past(id), p, `${id} past`);
  });

  it("every renderer copes with a zero-length word and with no context, without NaN", () => {
    for (const id of ALL) {
      for (const call of [
        { p: 1, t: 2, ctx: { wordStart: 2, wordEnd: 2, groupStart: 2, groupEnd: 2 } },
        { p: 0.5, ctx: null },
        { p: 0, active: false, ctx: null },
      ]) {
        const s = run(id, call);
        const numbers = [
          s.scaleX,
          s.scaleY,
          s.rotation,
          s.alpha,
          s.xOffset,
          s.yOffset,
          s.blur,
          s.stroke.width,
          ...Object.values(s.shadow ?? {}).filter((v) => typeof v === "number"),
        ];
        expect(numbers.every(Number.isFinite), `${id} ${JSON.stringify(call)}`).toBe(true);
      }
    }
    // Without a context the stagger is complete and fixed clocks use their fallbacks.
    expectState(run("stagger_rise", { p: 1, ctx: null }), { alpha: 1, yOffset: 0 }, "stagger");
    expectState(run("highlight_reveal", { p: 1, ctx: null }), { card: { scaleX: 1 } }, "fallback");
    expectState(run("typewriter", { p: 0, ctx: null }), { alpha: 1 }, "typewriter");
    expectState(run("quick_reveal", { p: 0.5, ctx: null }), { alpha: 0.1, fill: HC }, "track frame 0");
  });

  it("two calls give independent records", () => {
    for (const id of ALL) {
      const a = run(id, { p: 0.3, t: 0.3 });
      const b = run(id, { p: 0.3, t: 0.3 });
      expect(b, id).toEqual(a);
      for (const k of ["shadow", "card", "underline", "ghosts", "burst", "stroke"] as const) {
        if (a[k]) expect(a[k], `${id}.${k}`).not.toBe(b[k]);
      }
    }
  });
});

describe("the edge cases of single styles", () => {
  it("pop overshoots to about 1.33 and settles at 1.3 by 0.2 s into a 1 s word", () => {
    const scales = Array.from({ length: 201 }, (_, i) => run("pop", { p: i / 1000 }).scaleX);
    expect(Math.max(...scales)).toBeCloseTo(1.33, 2);
    expect(run("pop", { p: 0.2 }).scaleX).toBeCloseTo(1.3, 9);
  });

  it.each([
    [3, 11],
    [5, 13],
    [12, 20],
  ])("karaoke_outline grows a %d outline to %d over the first quarter and keeps it", (os, target) => {
    const style = { ...R, outline_size: os };
    expect(run("karaoke_outline", { p: 0, style }).stroke.width).toBe(os);
    expect(run("karaoke_outline", { p: 0.25, style }).stroke.width).toBeCloseTo(target, 9);
    expect(run("karaoke_outline", { p: 0.9, style }).stroke.width).toBeCloseTo(target, 9);
    expect(run("karaoke_outline", { active: false, past: true, t: 3, style }).stroke.width).toBe(target);
  });

  it("typewriter shows the letters of 'hello' at 0.055 s steps, compressed into 0.16 s on a 0.2 s word", () => {
    const shown = (i: number, t: number, wordEnd: number) =>
      run("typewriter", { t, ctx: { charIndex: i, charCount: 5, wordStart: 0, wordEnd } }).alpha === 1;
    for (const [wordEnd, step] of [
      [1, 0.055],
      [0.2, 0.032],
    ]) {
      for (let i = 0; i < 5; i++) {
        if (i > 0) expect(shown(i, step * i - 1e-6, wordEnd), `${wordEnd}: letter ${i} early`).toBe(false);
        expect(shown(i, step * i + 1e-6, wordEnd), `${wordEnd}: letter ${i}`).toBe(true);
      }
    }
  });

  it("type_on shows the caption's letters one every 0.035 s, each fading in over 0.1 s", () => {
    const a = (unitIndex: number, t: number) =>
      run("type_on", { active: false, t, ctx: { unitIndex, groupStart: 2, wordStart: 3 } }).alpha;
    expect(a(0, 2)).toBe(0);
    expect(a(0, 2.05)).toBeCloseTo(0.5, 9);
    expect(a(0, 2.1)).toBe(1);
    expect(a(4, 2.139)).toBe(0);
    expect(a(4, 2.19)).toBeCloseTo(0.5, 9);
  });

  it("fade_in_out fades and blurs every shown word over the caption's last 0.3 s", () => {
    const ctx = { groupEnd: 2, wordStart: 0, wordEnd: 0.8 };
    expectState(run("fade_in_out", { active: false, past: true, t: 1.7, ctx }), { alpha: 1, blur: 0 }, "before");
    expectState(
      run("fade_in_out", { active: false, past: true, t: 1.85, ctx }),
      { alpha: 0.5, blur: 4, ...sh(0.4, 0, 18, HC, 0) },
      "half",
    );
    expectState(run("fade_in_out", { active: false, past: true, t: 2, ctx }), { alpha: 0, blur: 8 }, "end");
    expectState(
      run("fade_in_out", { p: 1, t: 1.85, ctx: { groupEnd: 2, wordStart: 1, wordEnd: 1.9 } }),
      { alpha: 0.5, blur: 4 },
      "spoken",
    );
  });

  it("glitch_rgb: the same time gives the same glitch, and bursts come and go", () => {
    const looks = Array.from({ length: 48 }, (_, i) =>
      run("glitch_rgb", { t: 3 + i / 24, p: 0.5, ctx: { wordStart: 3, wordEnd: 5, index: 1 } }),
    );
    looks.forEach((s, i) =>
      expect(run("glitch_rgb", { t: 3 + i / 24, p: 0.5, ctx: { wordStart: 3, wordEnd: 5, index: 1 } })).toEqual(s),
    );
    const splits = new Set(looks.map((s) => s.ghosts![1].dx.toFixed(3)));
    expect(splits.size).toBeGreaterThan(1);
    for (const s of looks) {
      expect(s.ghosts!.map((g) => [g.color, g.alpha, g.dy])).toEqual([
        [HC, 0.85, 0],
        ["#FF2E63", 0.85, 0],
      ]);
      expect(s.ghosts![0].dx).toBeCloseTo(-s.ghosts![1].dx, 9);
    }
  });
});

describe("helpers", () => {
  it("hashNoise stays in [0, 1) for negative sines too", () => {
    const values = Array.from({ length: 2000 }, (_, i) => hashNoise(i - 1000));
    expect(values.every((v) => v >= 0 && v < 1)).toBe(true);
    expect(values.some((v) => v < 0.1) && values.some((v) => v > 0.9)).toBe(true);
    expect(hashNoise(-7)).toBe(hashNoise(-7));
  });

  it("stagger and fixed word clocks", () => {
    const ctx = context({ groupStart: 1, index: 2, wordStart: 4 });
    expect(staggerProgress(ctx, 1.14)).toBe(0);
    expect(staggerProgress(ctx, 1.14 + 0.21)).toBeCloseTo(0.5, 9);
    expect(staggerProgress(undefined, 0)).toBe(1);
    expect(wordProgress(ctx, 4.2, 0.4, 0.9)).toBeCloseTo(0.5, 9);
    expect(wordProgress(undefined, 4.2, 0.4, 0.9)).toBe(0.9);
  });

  it("burstAt runs for 0.45 s from its start", () => {
    expect(burstAt(0.99, 1, "#F00")).toBeNull();
    expect(burstAt(1, 1, "#F00")).toEqual({ color: "#F00", progress: 0 });
    expect(burstAt(1.225, 1, "#F00")!.progress).toBeCloseTo(0.5, 9);
    expect(burstAt(1.4501, 1, "#F00")).toBeNull();
  });

  it("hype words match anywhere in the word, in any case", () => {
    expect(hypeWords).toHaveLength(47);
    for (const w of ["OMG", "Unbelievable!", "freedom", "bestow", "100%percent"]) expect(isHypeWord(w), w).toBe(true);
    for (const w of ["hello", "", "bes t"]) expect(isHypeWord(w), w).toBe(false);
  });

  it("the hype emphasis pulses gold between 1.10 and 1.20", () => {
    const scales = Array.from({ length: 200 }, (_, i) => {
      const s = rest();
      emphasizeHypeWord(s, i / 100);
      expect(s.fill).toBe("#FFD700");
      expect(s.shadow).toMatchObject({ alpha: 0.6, angle: 0, color: "#FFD700", distance: 0 });
      return s.scaleX;
    });
    expect(Math.min(...scales)).toBeCloseTo(1.1, 3);
    expect(Math.max(...scales)).toBeCloseTo(1.2, 3);
  });
});
