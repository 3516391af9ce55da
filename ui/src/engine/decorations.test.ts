import { describe, expect, it } from "vitest";
import type { Word } from "../model/word";
import { defaultCaptionStyle, type CaptionStyle } from "../style/captionStyle";
import { HIGHLIGHT_STYLES } from "./catalogues";
import {
  burstAngles,
  lineUnderlines,
  slideUpBar,
  slidingHighlight,
  typewriterCursor,
  wordDecorations,
} from "./decorations";
import { boxOf, union } from "./geometry";
import { CaptionPainter } from "./painter";
import { FakeContext } from "../../test/canvasFakes";
import type { Box, CaptionFrame, CaptionShape, PlacedUnit } from "./types";

const STAGE = { w: 1080, h: 1920 };
const HC = "#FF3D8B";

function words(text: string, step = 0.5, start = 0, marks: Record<number, Partial<Word>> = {}): Word[] {
  return text
    .split(" ")
    .map((t, i) => ({ text: t, start: start + i * step, end: start + (i + 1) * step, confidence: 1, ...marks[i] }));
}
function painter(ws: Word[], patch: Partial<CaptionStyle>) {
  const ctx = new FakeContext(1080, 1920);
  let measured = 0;
  const measure = ctx.measureText.bind(ctx);
  ctx.measureText = (t: string) => {
    measured++;
    return measure(t);
  };
  const p = new CaptionPainter(ctx);
  p.setWords(ws);
  p.setStyle({
    ...defaultCaptionStyle(),
    font_size: 60,
    outline_size: 0,
    highlight_color: HC,
    emphasize_viral_words: false,
    words_per_caption: 6,
    highlight_current_word: true,
    ...patch,
  });
  return { p, measured: () => measured, at: (t: number) => p.compose(t, STAGE)! };
}
const world = (u: PlacedUnit) => boxOf(u.world, u.w, u.h);
const wordBox = (f: CaptionFrame, wi: number): Box =>
  f.units.filter((u) => u.unit.wordIndex === wi).reduce<Box | null>((b, u) => union(b, world(u)), null)!;

describe("shapes in compose", () => {
  it("come in painting order and the caption-level ones only while highlighting", () => {
    const ws = words("one two three");
    const kinds = (f: CaptionFrame) => f.shapes.map((s) => `${s.color}:${s.alpha}`);
    const bar = painter(ws, {
      highlight_style: "slide_up_bar",
      caption_bg_opacity: 0.5,
      caption_bg_color: "#0B0B14",
    }).at(0.6);
    expect(kinds(bar)).toEqual(["#0B0B14:0.5", `${HC}:1`]);
    for (const id of ["slide_up_bar", "underline_draw", "sliding_highlight", "typewriter"]) {
      expect(painter(ws, { highlight_style: id, highlight_current_word: false }).at(0.6).shapes, id).toEqual([]);
      expect(painter(ws, { highlight_style: id }).at(0.6).shapes.length, id).toBeGreaterThan(0);
    }
    // A unit's card, then its rays, before the next unit's; rows after them.
    const boxed = painter(ws, { highlight_style: "animated_box" }).at(0.6);
    expect(boxed.shapes.map((s) => s.h > 20)).toEqual([true, ...burstAngles.map(() => false)]);
  });

  it("a plain card without pad or radius uses 4 and 6 stage units around the world box", () => {
    const f = painter(words("one two three"), { highlight_style: "background" }).at(0.6);
    const b = wordBox(f, 1);
    expect(f.shapes).toEqual([{ x: b.x - 4, y: b.y - 4, w: b.w + 8, h: b.h + 8, radius: 6, color: HC, alpha: 0.8 }]);
  });

  it("the marker covers 62 % of the padded height, centred, growing from the word's left edge", () => {
    const { at } = painter(words("one two three", 1), { highlight_style: "marker_sweep" });
    const early = at(1.05);
    const b = wordBox(early, 1);
    const pad = 0.05 * 60;
    const card = early.shapes[1];
    expect(card.x).toBeCloseTo(b.x - pad, 9);
    expect(card.h).toBeCloseTo(0.62 * (b.h + 2 * pad), 9);
    expect(card.y + card.h / 2).toBeCloseTo(b.y + b.h / 2, 9);
    expect(card.w).toBeLessThan(0.6 * (b.w + 2 * pad));
    const later = at(1.4).shapes;
    expect(later[1].w).toBeCloseTo(wordBox(at(1.4), 1).w + 2 * pad, 9);
    expect(later).toHaveLength(2); // the first word keeps its marker
  });

  it("burst rays start 0.08 s into the word, last 0.45 s, fly out shrinking and fade over their last 40 %", () => {
    const { at } = painter(words("one two three", 1), { highlight_style: "animated_box" });
    const rays = (t: number) => at(t).shapes.slice(1);
    expect(rays(1.079)).toEqual([]);
    expect(rays(1.08)).toHaveLength(8);
    expect(rays(1.08 + 0.449)).toHaveLength(8);
    expect(rays(1.08 + 0.451)).toEqual([]);
    const a = rays(1.1);
    const b = rays(1.3);
    expect(b[0].w).toBeLessThan(a[0].w);
    expect(b[3].x).toBeGreaterThan(a[3].x);
    expect(rays(1.08 + 0.45 * 0.6)[0].alpha).toBeCloseTo(1, 9);
    expect(rays(1.08 + 0.45 * 0.8)[0].alpha).toBeCloseTo(0.5, 6);
    const f = at(1.2);
    const box = wordBox(f, 1);
    for (const ray of f.shapes.slice(1)) {
      const dy = ray.y + ray.h / 2 - (box.y + box.h / 2);
      const dx = ray.x + ray.w / 2 - (box.x + box.w / 2);
      expect((Math.atan2(dy, Math.abs(dx)) * 180) / Math.PI).toBeLessThanOrEqual(25 + 1e-9);
      expect(Math.abs(((ray.rotation ?? 0) * 180) / Math.PI)).toBeLessThanOrEqual(205);
    }
  });

  it("a rotating card turns with its word and its pad defaults to 0", () => {
    const { at } = painter(words("one two three", 1), { highlight_style: "animated_box" });
    const f = at(1.6);
    const u = f.units.find((x) => x.unit.wordIndex === 1)!;
    const [card] = f.shapes;
    expect(card.rotation).toBeCloseTo(Math.atan2(u.world[1], u.world[0]), 9);
    expect([card.pivotX, card.pivotY]).toEqual([u.world[4], u.world[5]]);
    expect(card.w).toBeCloseTo(u.w * Math.hypot(u.world[0], u.world[1]) + 2 * 0.14 * 60, 6);
  });

  it.each([[false], [true]])("underline_draw over two 0.5 s words (right to left %s)", (rtl) => {
    const { at } = painter(words("alpha beta", 0.5), { highlight_style: "underline_draw", rtl });
    expect(at(0).shapes).toEqual([]);
    const f = at(0.5);
    const first = wordBox(f, 0);
    const row = union(first, wordBox(f, 1));
    const [line] = f.shapes;
    expect(line.w).toBeCloseTo(rtl ? row.x + row.w - first.x : first.x + first.w - row.x, 1);
    expect(line.x).toBeCloseTo(rtl ? first.x : row.x, 1);
    expect(line.rotation).toBe(rtl ? 0.03 : -0.03);
    expect(line.pivotX).toBeCloseTo(rtl ? row.x + row.w : row.x, 9);
    expect(line.h).toBeCloseTo(0.12 * 60, 9);
    expect(line.y).toBeCloseTo(row.y + row.h - 0.8 * 0.12 * 60, 9);
    // It grows through the second word over 0.45 s, then spans the row.
    expect(at(0.7).shapes[0].w).toBeGreaterThan(line.w + 1);
    for (const t of [0.95, 1]) {
      const g = at(t);
      const whole = union(wordBox(g, 0), wordBox(g, 1));
      expect(g.shapes[0].w, `t=${t}`).toBeCloseTo(whole.w, 6);
    }
  });

  it("the sliding box rests on the last spoken word in a pause and glides within 45 % of the next", () => {
    const ws = [
      { text: "first", start: 0, end: 1, confidence: 1 },
      { text: "second", start: 1.5, end: 2.5, confidence: 1 },
    ];
    const { at } = painter(ws, { highlight_style: "sliding_highlight" });
    const grown = (b: Box) => ({ x: b.x - 0.16 * 60, y: b.y - 0.04 * 60, w: b.w + 0.32 * 60, h: b.h + 0.08 * 60 });
    const pause = at(1.2);
    const [rest] = pause.shapes;
    expect(rest).toMatchObject({ ...grown(wordBox(pause, 0)), color: HC, alpha: 0.35 });
    const mid = at(1.5 + 0.2).shapes[0];
    const target = grown(wordBox(at(1.5 + 0.45), 1));
    expect(mid.x).toBeGreaterThan(rest.x);
    expect(mid.x).toBeLessThan(target.x);
    expect(at(1.5 + 0.45).shapes[0].x).toBeCloseTo(target.x, 6);
    expect(at(2.4).shapes[0].x).toBeCloseTo(target.x, 6);
  });

  it("the typewriter cursor is solid while letters are typing and blinks 0.417 s on, 0.417 s off otherwise", () => {
    const ws = [
      { text: "typewriters", start: 0, end: 1, confidence: 1 },
      { text: "world", start: 2, end: 3, confidence: 1 },
    ];
    const { at } = painter(ws, { highlight_style: "typewriter" });
    const cursor = (t: number) => at(t).shapes.filter((s) => s.color === HC);
    // 11 letters over 0.605 s; floor(2.4 t) is odd from 0.417 s to 0.833 s.
    for (const t of [0.01, 0.2, 0.45, 0.54]) expect(cursor(t), `typing at ${t}`).toHaveLength(1);
    for (const [t, n] of [
      [0.7, 0],
      [0.9, 1],
      [1.3, 0],
      [1.5, 0],
      [1.7, 1],
    ])
      expect(cursor(t), `typed at ${t}`).toHaveLength(n);
    // It sits just after the last letter shown.
    const f = at(0.12);
    const shown = f.units.filter((u) => u.state.alpha >= 0.5);
    const last = world(shown[shown.length - 1]);
    const [c] = cursor(0.12);
    expect(c.x).toBeCloseTo(last.x + last.w + 0.06 * 60, 9);
    expect([c.w, c.h]).toEqual([Math.max(2, 0.08 * 60), 0.95 * 60]);
  });

  it("a style without a font size sizes every shape as the default size does", () => {
    // Cards and rays on the units, and each caption-level shape, from the same placed units.
    const f = painter(words("one two three"), { font_size: 70, highlight_style: "animated_box" }).at(0.6);
    const caption = { words: words("one two three"), startTime: 0, endTime: 1.5 };
    const anchor = { x: f.block.x, y: f.block.y };
    const shapesOf = (style: CaptionStyle) => {
      const shapes: CaptionShape[] = [];
      wordDecorations(f.units, style, shapes);
      lineUnderlines(caption, f.units, style, 0.6, shapes);
      return [
        ...shapes,
        slideUpBar(caption, f.units, style, anchor, 0.6),
        slidingHighlight(caption, f.units, style, 0.6),
        typewriterCursor(caption, f.units, style, 0.6),
      ];
    };
    const sized = { ...defaultCaptionStyle(), highlight_color: HC };
    const { font_size: _, ...unsized } = sized;
    const want = shapesOf(sized);
    expect(want.filter(Boolean).length).toBeGreaterThan(4);
    expect(shapesOf(unsized as CaptionStyle)).toEqual(want);
  });
});

describe("highlights in compose", () => {
  it("spotlight dims unspoken words to 0.2, 0.95 and a 1.5 blur", () => {
    const f = painter(words("one two three"), { highlight_style: "spotlight" }).at(0.6);
    const [a, b] = f.units;
    expect([a.state.alpha, a.state.scaleX, a.blur]).toEqual([0.2, 0.95, 1.5]);
    expect([b.state.alpha, b.blur]).toEqual([1, 0]);
  });

  it("outline_fill draws future words hollow, at least 3 units thick", () => {
    const f = painter(words("one two three"), { highlight_style: "outline_fill", outline_size: 0 }).at(0.6);
    expect(f.units[2].state.fill).toBe("rgba(0,0,0,0)");
    expect(f.units[2].state.stroke).toEqual({ color: "#FFFFFF", width: 3 });
  });

  it("an attention word not being spoken pulses gold between 1.10 and 1.20, and looks like any word while spoken", () => {
    const ws = words("this is insane");
    for (const on of [true, false]) {
      const { at } = painter(ws, {
        highlight_style: "word_reveal",
        emphasize_viral_words: true,
        highlight_current_word: on,
      });
      const scales: number[] = [];
      for (let i = 0; i < 60; i++) {
        const u = at(0.1 + (i / 60) * 0.85).units[2];
        expect(u.state.fill).toBe("#FFD700");
        expect(u.state.alpha).toBe(1);
        scales.push(u.state.scaleX);
      }
      expect(Math.min(...scales)).toBeGreaterThanOrEqual(1.1 - 1e-9);
      expect(Math.max(...scales)).toBeLessThanOrEqual(1.2 + 1e-9);
      expect(Math.max(...scales) - Math.min(...scales)).toBeGreaterThan(0.09);
    }
    const spoken = painter(ws, { highlight_style: "word_reveal", emphasize_viral_words: true }).at(1.2).units[2];
    expect(spoken.state.fill).toBe(HC);
    const plain = painter(ws, {
      highlight_style: "word_reveal",
      emphasize_viral_words: true,
      highlight_current_word: false,
    }).at(1.2).units[2];
    expect(plain.state.fill).toBe("#FFD700");
  });

  it("a hero word under text_color shows only its 8 % pop", () => {
    const ws = words("small HERO word", 0.5, 0, { 1: { hero: true } });
    const { p, at } = painter(ws, {
      highlight_style: "text_color",
      caption_layout: "hero_stack",
      hero_color: "#00FF88",
    });
    const rest = at(0.25).units.find((u) => u.unit.role === "hero")!;
    const spoken = at(0.75).units.find((u) => u.unit.role === "hero")!;
    expect(p.getRoles(p.styleOf(0)).hero.style.highlight_color).toBe("#00FF88");
    expect([rest.state.fill, spoken.state.fill]).toEqual(["#00FF88", "#00FF88"]);
    expect(spoken.state.scaleX).toBeCloseTo(1.08, 9);
  });

  it("after the first frame, hundreds more frames of any effect measure no text", () => {
    const ws = words("type it all out now", 0.3);
    for (const { value } of HIGHLIGHT_STYLES) {
      const { at, measured } = painter(ws, { highlight_style: value, emphasize_viral_words: true });
      at(0);
      const before = measured();
      for (let i = 0; i < 300; i++) at(i / 200);
      expect(measured(), value).toBe(before);
    }
  });

  it("composing frames in any order gives the same frames", () => {
    for (const { value } of HIGHLIGHT_STYLES) {
      const ws = words("spin the wheel again", 0.4);
      const times = Array.from({ length: 40 }, (_, i) => i * 0.041);
      const a = painter(ws, { highlight_style: value, caption_animation: "pop_in" });
      const forward = times.map((t) => JSON.stringify(a.at(t)));
      const b = painter(ws, { highlight_style: value, caption_animation: "pop_in" });
      const back = [...times]
        .reverse()
        .map((t) => JSON.stringify(b.at(t)))
        .reverse();
      expect(back, value).toEqual(forward);
    }
  });
});
