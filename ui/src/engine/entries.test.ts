import { describe, expect, it } from "vitest";
import type { Word } from "../model/word";
import { defaultCaptionStyle, type CaptionStyle } from "../style/captionStyle";
import { ENTRY_ANIMATIONS } from "./catalogues";
import { CaptionPainter } from "./painter";
import { entryDurations, entryRenderers } from "./renderers";
import { FakeContext } from "../../test/canvasFakes";
import type { BlockState } from "./types";

const X = 500;
const Y = 900;
const style = { ...defaultCaptionStyle(), font_size: 60 } as CaptionStyle;
const rest = (): BlockState => ({ x: X, y: Y, scaleX: 1, scaleY: 1, rotation: 0, alpha: 1, blur: 0 });
function at(id: string, n: number): BlockState {
  const b = rest();
  entryRenderers[id](b, n, style, X, Y);
  return b;
}
function expectBlock(b: BlockState, want: Partial<BlockState>, label: string) {
  for (const [k, v] of Object.entries(want))
    expect(b[k as keyof BlockState], `${label} ${k}`).toBeCloseTo(v as number, 6);
}

describe("entry tables", () => {
  it("hold the 34 catalogue ids in order, with the own durations first", () => {
    const ids = ENTRY_ANIMATIONS.map((e) => e.value);
    expect(Object.keys(entryRenderers)).toEqual(ids);
    expect(Object.keys(entryDurations)).toEqual(ids);
    expect(Object.values(entryDurations).slice(0, 24)).toEqual([
      0, 0.4, 0.5, 0.5, 0.5, 0.5, 0.8, 1, 0.6, 0.8, 0.6, 0.7, 0.8, 0.6, 0.7, 0.5, 0.5, 0.45, 0.55, 0.6, 0.6, 0.9, 0.5,
      0.8,
    ]);
    expect(entryDurations.cinematic_zoom).toBeCloseTo(1 / 3, 9);
  });

  it("every entry leaves the block at rest at n = 1, and progress is clamped inside", () => {
    for (const id of Object.keys(entryRenderers)) {
      expectBlock(at(id, 1), rest(), id);
      expect(at(id, 7), id).toEqual(at(id, 1));
      expect(at(id, -3), id).toEqual(at(id, 0));
    }
  });
});

describe("the closed-form entries", () => {
  // [id, n, block fields]: the start of each entry and the knots of its curves.
  const cases: [string, number, Partial<BlockState>][] = [
    ["none", 0, rest()],
    ["fade", 0, { alpha: 0, scaleX: 0.97, scaleY: 0.97 }],
    ["pop_in", 0, { alpha: 0, scaleX: 0.3 }],
    ["slide_up", 0, { alpha: 0, y: Y + 80 }],
    ["slide_down", 0, { alpha: 0, y: Y - 80 }],
    ["zoom", 0, { alpha: 0, scaleX: 2, scaleY: 2 }],
    ["zoom", 0.5, { alpha: 1, scaleX: 0.9 }],
    ["zoom", 0.8, { scaleX: 1.05 }],
    ["bounce", 0, { alpha: 0, y: Y - 150, scaleX: 1 }],
    ["bounce", 0.3, { scaleX: 1, scaleY: 1 }],
    ["elastic", 0, { alpha: 0, x: X - 100, scaleX: 0.3 }],
    ["typewriter", 0, { alpha: 0, scaleX: 0, scaleY: 1 }],
    ["swing", 0, { alpha: 0, rotation: 0.5, scaleX: 0.8 }],
    ["smash", 0, { alpha: 0, y: Y - 200, scaleX: 0.8, scaleY: 0.8 }],
    ["smash", 0.3, { alpha: 1, y: Y, scaleX: 1.3, scaleY: 0.7 }],
    ["smash", 0.3 + 0.7 * 0.15, { scaleX: 0.85, scaleY: 1.15 }],
    ["spiral", 0, { alpha: 0, rotation: 2 * Math.PI, scaleX: 0 }],
    ["glitch_in", 0, { alpha: 0, x: X, y: Y + 10 }],
    ["glitch_in", 0.6, rest()],
    ["flip", 0, { alpha: 0, scaleX: 0.01, scaleY: 0.85 }],
    ["flip", 0.4, { alpha: 1, scaleX: 0.01 }],
    ["flip", 0.6, { scaleX: 1.15 }],
    ["flip", 0.5, { scaleY: 1.05 }],
    ["spring_pop", 0, { alpha: 0, scaleX: 0, rotation: 0.1 }],
    ["slide_left", 0, { alpha: 0, x: X + 140 }],
    ["slide_right", 0, { alpha: 0, x: X - 140 }],
    ["rise_fade", 0, { alpha: 0, y: Y + 26, scaleX: 0.98 }],
    ["blur_in", 0, { alpha: 0, scaleX: 0.94, blur: 14 }],
    ["unfold", 0, { alpha: 0, scaleX: 0.9, scaleY: 0.02 }],
    ["wipe_in", 0, { alpha: 0, scaleX: 0.02, scaleY: 0.9 }],
    ["wipe_in", 0.6, { alpha: 1, scaleX: 1.08 }],
    ["drop_stack", 0, { alpha: 0, y: Y - 220, scaleX: 1.22, scaleY: 0.82 }],
    ["whip_pan", 0, { alpha: 0, x: X + 320, scaleX: 2.4, scaleY: 1 }],
    ["pop_rotate", 0, { alpha: 0, scaleX: 0.4, rotation: -0.22 }],
  ];
  it.each(cases)("%s at n = %d", (id, n, want) => expectBlock(at(id, n), want, id));

  it("covers all 24 own entries", () => {
    expect(new Set(cases.map((c) => c[0])).size).toBe(24);
  });

  it("smash falls 200 units in its first 0.18 s, then squashes and settles", () => {
    const D = entryDurations.smash;
    expect(at("smash", 0).y - Y).toBeCloseTo(-200, 9);
    expect(at("smash", 0.17 / D).y).toBeLessThan(Y);
    expect(at("smash", 0.18 / D)).toMatchObject({ y: Y, scaleX: 1.3, scaleY: 0.7 });
  });

  it("glitch_in stays invisible for its first 0.048 s", () => {
    const D = entryDurations.glitch_in;
    for (const t of [0, 0.02, 0.047, 0.048]) expect(at("glitch_in", t / D).alpha, `t=${t}`).toBe(0);
    expect(at("glitch_in", 0.05 / D).alpha).toBeGreaterThan(0);
  });

  it("unfold overshoots its height to at most 1.2 while the width grows from 0.9", () => {
    const samples = Array.from({ length: 201 }, (_, i) => at("unfold", i / 200));
    const tallest = Math.max(...samples.map((b) => b.scaleY));
    expect(tallest).toBeGreaterThan(1.05);
    expect(tallest).toBeLessThanOrEqual(1.2);
    expect(Math.min(...samples.map((b) => b.scaleX))).toBeCloseTo(0.9, 9);
  });
});

describe("entries in compose", () => {
  const words: Word[] = [
    { text: "hello", start: 0, end: 1, confidence: 1 },
    { text: "there", start: 1, end: 2, confidence: 1 },
  ];
  const compose = (
    patch: Partial<CaptionStyle>,
    t: number,
    stage = { w: 1080, h: 1920 },
    anchor: { x: number; y: number } | null = null,
  ) => {
    const p = new CaptionPainter(new FakeContext());
    p.setWords(words);
    p.setStyle({ ...defaultCaptionStyle(), highlight_current_word: false, ...patch });
    return { frame: p.compose(t, stage, anchor)!, p, stage };
  };

  it("fade at 0.2 s into a caption: opacity 0.875, scale about 0.996", () => {
    const { block } = compose({ caption_animation: "fade" }, 0.2).frame;
    expect(block.alpha).toBeCloseTo(0.875, 9);
    expect(block.scaleX).toBeCloseTo(0.99625, 9);
  });

  it.each([[{ w: 1080, h: 1920 }], [{ w: 3840, h: 2160 }]])("slide_up starts 80 stage units low on %o", (stage) => {
    const { frame, p } = compose({ caption_animation: "slide_up" }, 0, stage);
    expect(frame.block.y - p.targetPosition(stage, 0).y).toBeCloseTo(80, 9);
  });

  it("a drag anchor shows a fading caption fully opaque where the pointer is", () => {
    const { block } = compose({ caption_animation: "fade" }, 0.05, undefined, { x: 300, y: 400 }).frame;
    expect(block).toEqual({ x: 300, y: 400, scaleX: 1, scaleY: 1, rotation: 0, alpha: 1, blur: 0 });
  });

  it("a background box stands still while zoom shrinks the text into it", () => {
    const early = compose({ caption_animation: "zoom", caption_bg_opacity: 0.8 }, 0.05).frame;
    const late = compose({ caption_animation: "zoom", caption_bg_opacity: 0.8 }, 0.9).frame;
    expect(early.block.scaleX).toBeGreaterThan(1.5);
    expect(early.shapes[0]).toEqual(late.shapes[0]);
  });
});
