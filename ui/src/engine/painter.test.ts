import { paintedCaptionIndex } from "../model/captionAt";
import { buildCaptions } from "../model/captions";
import type { Word } from "../model/word";
import { defaultCaptionStyle, type CaptionStyle } from "../style/captionStyle";
import { CaptionPainter, type Ctx2D } from "./painter";
import { QUICK_BLUR } from "./captionEffects";
import { captionFamilyList } from "./fontFamilies";
import { FakeContext, fakeLayers, FakeGradient, type DrawRecord } from "../../test/canvasFakes";
import type { Box, CaptionFrame } from "./types";

const STAGE = { w: 1920, h: 1080 };

function word(text: string, start: number, end: number, extra: Partial<Word> = {}): Word {
  return { text, start, end, confidence: 1, ...extra };
}

function style(patch: Partial<CaptionStyle> = {}): CaptionStyle {
  return { ...defaultCaptionStyle(), highlight_current_word: false, ...patch };
}

function painter(words: Word[], patch: Partial<CaptionStyle> = {}, ctx = new FakeContext()) {
  const layers = fakeLayers();
  const p = new CaptionPainter(ctx, { createLayer: layers.create });
  p.setWords(words);
  p.setStyle(style(patch));
  return { p, ctx, layers };
}

const texts = (f: CaptionFrame | null) => f!.units.map((u) => u.unit.text);

/** The layers `ctx` drew from, in the order it first drew them. */
function drawnLayers(ctx: FakeContext, made: FakeContext[]): FakeContext[] {
  const drawn = new Set(ctx.records.filter((r) => r.op === "drawImage").map((r) => r.source));
  return made.filter((l) => drawn.has(l.canvas));
}

describe("composition", () => {
  it("nothing is composed without a style, words or an active caption", () => {
    const p = new CaptionPainter(new FakeContext());
    expect(p.compose(0, STAGE)).toBeNull();
    p.setWords([word("a", 0, 1)]);
    expect(p.compose(0.5, STAGE)).toBeNull();
    p.setStyle(style());
    expect(p.compose(0.5, STAGE)).not.toBeNull();
    expect(p.compose(1.5, STAGE)).toBeNull();
  });

  it("at a shared boundary the later caption wins", () => {
    const { p } = painter([word("one", 1, 2), word("two", 2, 3)], { words_per_caption: 1 });
    expect(p.compose(2.0, STAGE)!.group).toBe(1);
    expect(p.compose(1.999, STAGE)!.group).toBe(0);
    expect(p.compose(3.0, STAGE)!.group).toBe(1);
  });

  it("close_gaps holds a caption across pauses up to 2 s", () => {
    const words = [word("a", 0, 1), word("b", 2.5, 3), word("c", 5.5, 6)];
    const { p } = painter(words, { words_per_caption: 1, close_gaps: true });
    expect(p.groups.map((g) => g.endTime)).toEqual([2.499, 3, 6]);
    expect(p.compose(2.4, STAGE)!.group).toBe(0);
    expect(p.compose(4, STAGE)).toBeNull();
    const off = painter(words, { words_per_caption: 1 }).p;
    expect(off.compose(2.4, STAGE)).toBeNull();
  });

  it("draws the caption paintedCaptionIndex names, at every boundary and in every gap", () => {
    const words = [word("a", 0, 1), word("b", 1, 2), word("c", 2.5, 3), word("d", 2.8, 4), word("e", 7, 8)];
    for (const close_gaps of [false, true]) {
      const { p } = painter(words, { words_per_caption: 1, close_gaps });
      const captions = buildCaptions(words, 1);
      for (const t of [-1, 0, 0.5, 1, 1.5, 2, 2.2, 2.4995, 2.5, 2.8, 3, 3.5, 4, 5, 7, 8, 9])
        expect([close_gaps, t, p.compose(t, STAGE)?.group ?? -1]).toEqual([
          close_gaps,
          t,
          paintedCaptionIndex(captions, t, close_gaps),
        ]);
    }
  });

  it.each([
    ["a dash", "—", { hide_punctuation: true }],
    ["an emoji", "🔥", { hide_emojis: true }],
    ["an emoji and a dash", "🔥—", { hide_emojis: true, hide_punctuation: true }],
  ] as const)("a caption of only %s, cleaned away, shows the caption it lies inside", (_name, text, patch) => {
    // "one two six" 0–5 s with a caption 1.5–2.9 s inside it, then "next" after a short pause.
    const words = [
      word("one", 0, 1),
      word("two", 1, 3.5),
      word("six", 3.5, 5),
      word(text, 1.5, 2.9, { line_start: true }),
      word("next", 5.5, 6, { line_start: true }),
    ];
    for (const close_gaps of [false, true]) {
      const { p } = painter(words, { ...patch, close_gaps });
      const f = p.compose(2, STAGE);
      expect([close_gaps, f?.group, f && texts(f)]).toEqual([close_gaps, 0, ["one", "two", "six"]]);
      // Close gaps hold the outer caption up to the next of the list, the cleaned-away one:
      // which ended long before, so the outer one ends at its own end.
      expect(p.compose(5.2, STAGE)?.group ?? -1).toBe(-1);
      // With the clean-up off the inner caption shows, as it did.
      expect(painter(words, { close_gaps }).p.compose(2, STAGE)!.group).toBe(1);
    }
    // A caption cleaned away before a pause still holds its neighbour's end, as the files do.
    const before = [word("a", 0, 1), word(text, 1.5, 1.6, { line_start: true }), word("b", 2, 3, { line_start: true })];
    const { p } = painter(before, { ...patch, close_gaps: true });
    expect(p.groups.map((g) => g.endTime)).toEqual([1.499, 1.999, 3]);
    expect(p.compose(1.4, STAGE)!.group).toBe(0);
    expect(p.compose(1.55, STAGE)).toBeNull();
    expect(p.compose(1.8, STAGE)).toBeNull();
  });

  it.each([
    [{ w: 1920, h: 1080 }, "bottom", { x: 960, y: 1010 }],
    [{ w: 1080, h: 1920 }, "bottom", { x: 540, y: 1850 }],
    [{ w: 1920, h: 1080 }, "top", { x: 960, y: 50 }],
    [{ w: 1080, h: 1920 }, "top", { x: 540, y: 50 }],
    [{ w: 1080, h: 1920 }, "center", { x: 540, y: 960 }],
  ] as const)("anchors on %j at %s", (stage, position, at) => {
    const { p } = painter([word("hi", 0, 1)], { position });
    expect(p.targetPosition(stage, 0)).toEqual(at);
    const f = p.compose(0.5, stage)!;
    expect([f.block.x, f.block.y]).toEqual([at.x, at.y]);
  });

  it("a caption's own position anchors only that caption", () => {
    const words = [
      word("a", 0, 1, { line_start: true, line_pos: { x: 20, y: 30 } }),
      word("b", 1, 2, { line_start: true }),
    ];
    const { p } = painter(words);
    expect(p.targetPosition(STAGE, 0)).toEqual({ x: 384, y: 324 });
    expect(p.targetPosition(STAGE, 1)).toEqual({ x: 960, y: 1010 });
  });

  it("builds role faces: sizes, colours, fonts", () => {
    const { p } = painter([word("a", 0, 1)], { hero_color: "" });
    const r = p.getRoles(p.style!);
    expect(r.hero.size).toBe(112);
    expect(r.accent.size).toBe(60);
    expect(r.hero.style.font_color).toBe("#FFFF00");
    expect(r.hero.style.highlight_color).toBe("#FFFF00");
    expect(r.normal.font).toBe(`normal normal bold 70px ${captionFamilyList("Arial")}`);
    expect(r.accent.font).toBe(`italic normal bold 60px ${captionFamilyList("Arial")}`);
    expect(r.normal.ascent).toBeCloseTo(49, 10);
    expect(r.normal.glyphHeight).toBeCloseTo(63, 10);
    const black = painter([word("a", 0, 1)], {
      font_weight: "black",
      hero_weight: "normal",
      font_name: 'We"ird\\Font',
    }).p;
    const rb = black.getRoles(black.style!);
    expect(rb.normal.font).toBe(`normal normal 900 70px ${captionFamilyList('We"ird\\Font')}`);
    expect(rb.hero.font.startsWith("normal normal normal 112px")).toBe(true);
  });

  it("places a single row centred on the anchor (geometry table)", () => {
    const { p } = painter([word("aa", 0, 1), word("bbbb", 1, 2)]);
    const f = p.compose(0.5, STAGE)!;
    // widths 70 and 140, outline 3: boxes 73 × 84 and 143 × 84, gap 8
    expect(f.units.map((u) => [u.w, u.h, u.x, u.y])).toEqual([
      [73, 84, -75.5, 0],
      [143, 84, 40.5, 0],
    ]);
    expect(f.bounds).toEqual({ x: 960 - 112, y: 1010 - 42, w: 224, h: 84 });
  });

  it("stacks rows of a hero layout around the bottom anchor", () => {
    const { p } = painter([word("I", 0, 1), word("absolutely", 1, 2), word("love", 2, 3)], {
      caption_layout: "hero_stack",
    });
    const f = p.compose(0.5, STAGE)!;
    expect(f.units.map((u) => [u.unit.text, u.unit.role, u.unit.line, u.y])).toEqual([
      ["I", "normal", 0, -175],
      ["absolutely", "hero", 1, -84],
      ["love", "normal", 2, 7],
    ]);
    expect(p.layout(0).rowFontSizes).toEqual([70, 112, 70]);
  });

  it("a scaled spoken word pushes neighbours in a reflowing style only", () => {
    const words = [word("aa", 0, 1), word("bb", 1, 2), word("cc", 2, 3)];
    const reflow = painter(words, { highlight_current_word: true, highlight_style: "text_color" }).p.compose(
      1.5,
      STAGE,
    )!;
    const s = reflow.units[1].state.scaleX;
    expect(s).toBeGreaterThan(1);
    expect(reflow.units[1].state.fill).toBe("#FFFF00");
    expect(reflow.units[0].x).toBeCloseTo(-(73 * s) / 2 - 8 - 73 / 2, 10);
    expect(reflow.units[2].x).toBeCloseTo((73 * s) / 2 + 8 + 73 / 2, 10);
    const fixed = painter(words, { highlight_current_word: true, highlight_style: "goa_pop" }).p.compose(1.02, STAGE)!;
    expect(fixed.units[1].state.scaleX).toBeLessThan(1);
    expect(fixed.units.map((u) => u.x)).toEqual([-81, 0, 81]);
  });

  it("an unknown highlight id draws as text_color, an unknown entry plays nothing", () => {
    const { p } = painter([word("aa", 0, 1)], {
      highlight_current_word: true,
      highlight_style: "no_such",
      caption_animation: "no_such",
    });
    const f = p.compose(0.5, STAGE)!;
    expect(f.units[0].state.fill).toBe("#FFFF00");
    expect(f.block).toEqual({ x: 960, y: 1010, scaleX: 1, scaleY: 1, rotation: 0, alpha: 1, blur: 0 });
  });

  it("track word animations reveal, replay and rest at their last values", () => {
    const words = [word("aa", 0, 1), word("bb", 1, 2)];
    const reveal = painter(words, { highlight_current_word: true, highlight_style: "goa_rise" }).p;
    expect(reveal.compose(0.5, STAGE)!.units[1].state.alpha).toBe(0);
    const blink = painter(words, { highlight_current_word: true, highlight_style: "soft_blink" }).p;
    const f = blink.compose(1.0, STAGE)!;
    expect(f.units[0].state).toMatchObject({ alpha: 1, fill: "#FFFF00" }); // past: plain highlight colour
    expect(f.units[1].state.alpha).toBeCloseTo(0.2, 10); // spoken, first key frame
    expect(blink.compose(0.5, STAGE)!.units[1].state).toMatchObject({ alpha: 1, fill: "#FFFFFF" });
    const cm = painter(words, { highlight_current_word: true, highlight_style: "clean_motion" }).p;
    const u = cm.compose(1.025, STAGE)!.units[1];
    expect(u.state.alpha).toBeCloseTo(0.4, 10);
    expect(u.state.yOffset).toBeCloseTo(0.42 * 70, 10);
  });

  it("entry tracks animate the block unless a drag anchor is given", () => {
    const words = [word("aa", 0, 1)];
    const { p } = painter(words, { caption_animation: "cinematic_zoom" });
    const at0 = p.compose(0, STAGE)!;
    expect(at0.block.alpha).toBe(0);
    expect(at0.block.scaleX).toBeCloseTo(0.8, 10);
    expect(p.compose(0.5, STAGE)!.block).toMatchObject({ alpha: 1, scaleX: 1 });
    const dragged = p.compose(0, STAGE, { x: 100, y: 200 })!;
    expect(dragged.block).toEqual({ x: 100, y: 200, scaleX: 1, scaleY: 1, rotation: 0, alpha: 1, blur: 0 });
  });

  it("letters mode splits words, but not under right-to-left", () => {
    const words = [word("ab", 0, 1), word("cd", 1, 2)];
    const on = { highlight_current_word: true, highlight_style: "type_on" };
    expect(texts(painter(words, on).p.compose(0.5, STAGE))).toEqual(["a", "b", "c", "d"]);
    const ltr = painter(words, on).p.layout(0).units;
    expect(ltr.map((u) => [u.charIndex, u.charCount, u.gapAfter])).toEqual([
      [0, 2, 0],
      [1, 2, 8],
      [0, 2, 0],
      [1, 2, 0],
    ]);
    expect(texts(painter(words, { ...on, rtl: true }).p.compose(0.5, STAGE))).toEqual(["cd", "ab"]);
  });

  it("a word cleaned to nothing leaves no unit and its neighbours close up", () => {
    const words = [word("aa", 0, 1), word("—", 1, 2), word("bb", 2, 3)];
    const f = painter(words, { hide_punctuation: true }).p.compose(0.5, STAGE)!;
    expect(texts(f)).toEqual(["aa", "bb"]);
    expect(f.units.map((u) => u.x)).toEqual([-40.5, 40.5]);
  });

  it("letter case and letter spacing follow the role", () => {
    const { p } = painter([word("ab", 0, 1)], { text_case: "upper", letter_spacing: 0.1 });
    const u = p.layout(0).units[0];
    expect(u.text).toBe("AB");
    // measured advance minus one trailing spacing: 2 × 35 + 2 × 7 − 7
    expect(u.textWidth).toBeCloseTo(77, 10);
  });

  it("words of one caption pinned by a line style use the merged style", () => {
    const words = [word("a", 0, 1), word("b", 1, 2, { line_start: true, line_style: { font_size: 40 } })];
    const { p } = painter(words);
    expect(p.styleOf(0).font_size).toBe(70);
    expect(p.styleOf(1).font_size).toBe(40);
    expect(p.styleOf(1).position).toBe("bottom");
  });
});

describe("background cards", () => {
  const words = [word("aa", 0, 1), word("bb", 1, 2)];
  it("minimum pads and radius apply only to defaults", () => {
    const f = painter(words, { font_size: 40, caption_bg_opacity: 0.5 }).p.compose(0.5, STAGE)!;
    expect(f.shapes).toHaveLength(1);
    expect(f.shapes[0]).toMatchObject({ radius: 10, color: "#000000", alpha: 0.5 });
    const b = f.bounds;
    expect(f.shapes[0].x).toBeCloseTo(b.x - 6, 10);
    expect(f.shapes[0].h).toBeCloseTo(b.h + 12, 10);
    const padded = painter(words, { font_size: 40, caption_bg_opacity: 0.5, caption_bg_pad_x: 0.1 }).p.compose(
      0.5,
      STAGE,
    )!;
    expect(padded.shapes[0].w).toBeCloseTo(b.w + 8, 10);
  });

  it.each([
    [0.01, 0],
    [0.02, 1],
  ])("opacity %d draws %d cards", (opacity, n) => {
    expect(painter(words, { caption_bg_opacity: opacity }).p.compose(0.5, STAGE)!.shapes).toHaveLength(n);
  });

  it("line scope gives one card per row, each as wide as its row", () => {
    const ws = [word("aa", 0, 1), word("bbbbbbbb", 1, 2, { row_break: true })];
    const f = painter(ws, { caption_bg_opacity: 0.6, caption_bg_scope: "line" }).p.compose(0.5, STAGE)!;
    expect(f.shapes).toHaveLength(2);
    expect(f.shapes[0].w).toBeCloseTo(73 + 2 * 8.4, 10);
    expect(f.shapes[1].w).toBeCloseTo(283 + 2 * 8.4, 10);
    expect(f.shapes[1].y - f.shapes[0].y).toBeCloseTo(70, 10);
  });

  it("cards stay put while the entry animation moves the text", () => {
    const f0 = painter(words, { caption_bg_opacity: 0.6, caption_animation: "slow_grow" }).p.compose(0, STAGE)!;
    const f1 = painter(words, { caption_bg_opacity: 0.6 }).p.compose(0, STAGE)!;
    expect(f0.block.scaleX).toBeCloseTo(0.7, 10);
    expect(f0.shapes).toEqual(f1.shapes);
    expect(f0.units[0].world).not.toEqual(f1.units[0].world);
  });

  it("a frosted card carries its blur in stage units", () => {
    const f = painter(words, { caption_bg_opacity: 0.6, caption_bg_blur: 0.2 }).p.compose(0.5, STAGE)!;
    expect(f.shapes[0].backdropBlur).toBeCloseTo(14, 10);
  });
});

function inside(outer: Box, inner: Box): boolean {
  const e = 1e-6;
  return (
    inner.x >= outer.x - e &&
    inner.y >= outer.y - e &&
    inner.x + inner.w <= outer.x + outer.w + e &&
    inner.y + inner.h <= outer.y + outer.h + e
  );
}

describe("painting", () => {
  const words = [word("Hello", 0, 1), word("world", 1, 2)];
  const looks: [string, Partial<CaptionStyle>][] = [
    ["plain outline", {}],
    ["thick outline", { outline_size: 14 }],
    ["drop shadow", { shadow_color: "#000000", shadow_x: 0.3, shadow_y: 0.4, shadow_blur: 0.5 }],
    ["glow", { glow_color: "#00ffff", glow_size: 0.8 }],
    [
      "glow and shadow, rotated entry",
      { glow_color: "#ff00ff", shadow_color: "#222222", caption_animation: "goa_swing" },
    ],
    ["blurred entry", { caption_animation: "focus_pull" }],
    [
      "blurred translucent word",
      { highlight_current_word: true, highlight_style: "goa_emerge", glow_color: "#ffffff" },
    ],
    ["card", { caption_bg_opacity: 0.7, caption_bg_scope: "line" }],
  ];

  it.each(looks)("every painted box lies inside the extent: %s", (_name, patch) => {
    for (const scale of [1, 0.5, 2]) {
      const ctx = new FakeContext(1920 * scale, 1080 * scale);
      const { p } = painter(words, patch, ctx);
      for (const t of [0, 0.03, 0.1, 0.5, 1.05]) {
        const f = p.compose(t, STAGE)!;
        ctx.records = [];
        p.paint(ctx as unknown as Ctx2D, f, scale);
        const ext = p.extent(f, scale);
        if (!ext) {
          expect(ctx.records.filter((r) => r.box || r.shadowBox)).toHaveLength(0);
          continue;
        }
        for (const r of ctx.records) {
          // layers are copied, and ink layers cast their shadows, as whole-pixel rectangles around the unit's extent
          const bound = r.op === "drawImage" ? { x: ext.x - 1, y: ext.y - 1, w: ext.w + 2, h: ext.h + 2 } : ext;
          if (r.box) expect(inside(bound, r.box), `${r.op} at t=${t}`).toBe(true);
          if (r.shadowBox) expect(inside(bound, r.shadowBox), `${r.op} shadow at t=${t}`).toBe(true);
        }
        expect(ctx.depth).toBe(0);
      }
    }
  });

  it("outline, glow and shadow each widen the extent", () => {
    const base = painter(words, { outline_size: 0 }).p;
    const w0 = base.extent(base.compose(0.5, STAGE), 1)!.w;
    for (const patch of [{ outline_size: 6 }, { glow_color: "#fff" }, { shadow_color: "#000", shadow_x: 0.5 }]) {
      const q = painter(words, { outline_size: 0, ...patch }).p;
      expect(q.extent(q.compose(0.5, STAGE), 1)!.w).toBeGreaterThan(w0);
    }
  });

  it("a frame whose only unit is invisible has no extent", () => {
    const { p } = painter([word("aa", 0, 1), word("bb", 1, 2)], {
      highlight_current_word: true,
      highlight_style: "goa_rise",
    });
    const f = p.compose(0.5, STAGE)!;
    f.units = f.units.slice(1);
    expect(p.extent(f, 1)).toBeNull();
  });

  it("a translucent outlined word fades as one picture through the layer", () => {
    const ctx = new FakeContext();
    const { p, layers } = painter([word("aa", 0, 1)], {}, ctx);
    const f = p.compose(0.5, STAGE)!;
    f.units[0].state.alpha = 0.5;
    p.paint(ctx as unknown as Ctx2D, f, 1);
    expect(ctx.records.map((r) => [r.op, r.alpha])).toEqual([["drawImage", 0.5]]);
    expect(layers.made).toHaveLength(1);
    const layerOps = layers.made[0].records.map((r) => [r.op, r.alpha]);
    expect(layerOps).toEqual([
      ["strokeText", 1],
      ["fillText", 1],
    ]);
    // opaque: drawn straight onto the target
    ctx.records = [];
    f.units[0].state.alpha = 1;
    p.paint(ctx as unknown as Ctx2D, f, 1);
    expect(ctx.records.map((r) => r.op)).toEqual(["strokeText", "fillText"]);
  });

  it("a translucent word with only a glow is drawn straight at its alpha; a shadow takes the layer", () => {
    const halfPainted = (patch: Partial<CaptionStyle>) => {
      const ctx = new FakeContext();
      const { p, layers } = painter([word("aa", 0, 1)], { outline_size: 0, ...patch }, ctx);
      const f = p.compose(0.5, STAGE)!;
      f.units[0].state.alpha = 0.5;
      p.paint(ctx as unknown as Ctx2D, f, 1);
      return { ctx, layers };
    };
    // The glow comes from its own cached layer, drawn at the word's alpha like the glyphs.
    const glow = halfPainted({ glow_color: "#00FFFF" });
    expect(glow.ctx.records.map((r) => [r.op, r.alpha])).toEqual([
      ["drawImage", 0.5],
      ["fillText", 0.5],
    ]);
    expect(
      drawnLayers(glow.ctx, glow.layers.made)[0].records.filter((r) => r.shadowBox || r.op === "drawImage"),
    ).not.toEqual([]);
    // The shadow makes the word fade as one picture: the word's layer, with the shadow's layer drawn into it.
    const shadow = halfPainted({ shadow_color: "#000000" });
    expect(shadow.ctx.records.map((r) => r.op)).toEqual(["drawImage"]);
    const [unitLayer] = drawnLayers(shadow.ctx, shadow.layers.made);
    expect(unitLayer.records.map((r) => r.op)).toEqual(["drawImage", "fillText"]);
  });

  it("a still word's shadow and glow are drawn once into a layer that later frames reuse", () => {
    const ctx = new FakeContext();
    const { p, layers } = painter(
      [word("aa", 0, 1), word("bb", 1, 2)],
      { glow_color: "#00FFFF", shadow_color: "#000000" },
      ctx,
    );
    const drawn = new Set<FakeContext>();
    const draw = (t: number) => {
      ctx.records = [];
      p.paint(ctx as unknown as Ctx2D, p.compose(t, STAGE)!, 1);
      for (const l of drawnLayers(ctx, layers.made)) drawn.add(l);
      return ctx.records.map((r) => [r.op, r.box]);
    };
    const first = draw(0.5);
    // One layer per word, with the shadow's and the glow's three passes cast into it.
    const halos = () => [...drawn];
    expect(halos()).toHaveLength(2);
    const made = layers.made.length;
    const casts = layers.made.flatMap((l) => l.records).filter((r) => r.shadowBox);
    expect(casts).toHaveLength(2 * 3);
    expect(draw(0.7)).toEqual(first);
    expect(layers.made).toHaveLength(made);
    // A word moved by a fraction of a pixel gets a layer of its own.
    p.setStyle({ ...p.style!, x: 50.01, y: 50 });
    draw(0.5);
    expect(halos()).toHaveLength(4);
    expect(p.haloCacheBytes()).toBe(halos().reduce((n, l) => n + 4 * l.canvas.width * l.canvas.height, 0));
    p.invalidate();
    expect(p.haloCacheBytes()).toBe(0);
  });

  it("a growing word's glow reuses one layer per size step, drawn smaller from it", () => {
    const ctx = new FakeContext();
    const { p, layers } = painter([word("aa", 0, 1)], { outline_size: 0, glow_color: "#00FFFF", glow_size: 0.2 }, ctx);
    const boxes: number[] = [];
    const frames: DrawRecord[][] = [];
    for (const scale of [0.85, 0.88, 0.91, 0.94]) {
      const f = p.compose(0.5, STAGE)!;
      f.block.scaleX = f.block.scaleY = scale;
      const u = f.units[0];
      u.world = [scale, 0, 0, scale, scale * u.x + f.block.x, scale * u.y + f.block.y];
      ctx.records = [];
      p.paint(ctx as unknown as Ctx2D, f, 1);
      boxes.push(ctx.records.find((r) => r.op === "drawImage")!.box!.w);
      frames.push(ctx.records);
    }
    // Every scale lies between 2^-0.25 and 1: one layer, drawn at each scale's share of it.
    const halos = new Set(
      frames.flatMap((records) => records.filter((r) => r.op === "drawImage").map((r) => r.source)),
    );
    expect(halos.size).toBe(1);
    const w = layers.made.find((l) => halos.has(l.canvas))!;
    expect(boxes[1] / boxes[0]).toBeCloseTo(0.88 / 0.85, 9);
    expect(boxes[3] / boxes[0]).toBeCloseTo(0.94 / 0.85, 9);
    expect(w.canvas.width).toBeGreaterThan(0);
  });

  it("the layer never grows beyond the target canvas", () => {
    const ctx = new FakeContext(640, 360);
    const { p, layers } = painter(
      [word("huge", 0, 1)],
      { font_size: 5000, outline_size: 300, emphasize_viral_words: false },
      ctx,
    );
    const f = p.compose(0.5, STAGE)!;
    f.units[0].state.alpha = 0.5;
    p.paint(ctx as unknown as Ctx2D, f, 1);
    expect(layers.made.length).toBeLessThanOrEqual(1);
    for (const l of layers.made) {
      expect(l.canvas.width).toBeLessThanOrEqual(640);
      expect(l.canvas.height).toBeLessThanOrEqual(360);
    }
    // far outside the canvas: nothing drawn, no layer asked for
    const far = painter([word("x", 0, 1)], { x: 100000, y: 100000 }, new FakeContext(640, 360));
    const g = far.p.compose(0.5, STAGE)!;
    g.units[0].state.alpha = 0.5;
    far.p.paint(far.ctx as unknown as Ctx2D, g, 1);
    expect(far.layers.made).toHaveLength(0);
    expect(far.ctx.records).toHaveLength(0);
  });

  it("blurred units are drawn only as shadows, from a layer later frames reuse", () => {
    const ctx = new FakeContext();
    const { p, layers } = painter([word("aa", 0, 1)], { caption_animation: "focus_pull" }, ctx);
    const f = p.compose(0, STAGE)!;
    p.paint(ctx as unknown as Ctx2D, f, 1);
    // No sharp glyphs: the outline's and the fill's blurred shadows, in one layer.
    expect(ctx.records.map((r) => r.op)).toEqual(["drawImage"]);
    expect(layers.made.flatMap((l) => l.records).filter((r) => r.shadowBox)).toHaveLength(2);
    const made = layers.made.length;
    p.paint(ctx as unknown as Ctx2D, f, 1);
    expect(layers.made).toHaveLength(made);
  });

  it.each([
    ["a popping word's state shadow", { highlight_current_word: true, highlight_style: "pop" }, 0.3],
    ["a bouncing word's state shadow", { highlight_current_word: true, highlight_style: "pop_bounce" }, 0.3],
    ["words dimmed out of focus", { highlight_current_word: true, highlight_style: "spotlight" }, 0.5],
    ["an entry's last blur", { caption_animation: "blur_in" }, 0.26],
    ["a small glow, on a word without an outline", { glow_color: "#00FFFF", glow_size: 0.05, outline_size: 0 }, 0.5],
  ] as const)("%s softer than the canvas blurs quickly is spread by the painter", (_, patch, t) => {
    const ctx = new FakeContext();
    const { p, layers } = painter([word("aa", 0, 0.4), word("bb", 0.4, 0.8)], patch as Partial<CaptionStyle>, ctx);
    // Half size, as in a small preview: every blur in device pixels halves too.
    p.paint(ctx as unknown as Ctx2D, p.compose(t, STAGE)!, 0.5);
    const all = [ctx, ...layers.made].flatMap((l) => l.records);
    const blurs = all.filter((r) => r.blur !== undefined).map((r) => r.blur!);
    expect(blurs.filter((b) => b > 0 && b < QUICK_BLUR)).toEqual([]);
    // The painter's own blur: weighted copies added up.
    expect(all.filter((r) => r.composite === "lighter").length).toBeGreaterThan(2);
  });

  it("a text gradient fills a word that shows its text colour, not a highlighted one", () => {
    const ctx = new FakeContext();
    const grad = {
      angle: 90,
      stops: [
        { color: "red", at: 0 },
        { color: "nonsense", at: 0.5 },
        { color: "blue", at: 1 },
      ],
    };
    const { p } = painter(
      [word("aa", 0, 1), word("bb", 1, 2)],
      { text_gradient: grad, highlight_current_word: true, highlight_style: "text_color", outline_size: 0 },
      ctx,
    );
    const f = p.compose(1.5, STAGE)!;
    p.paint(ctx as unknown as Ctx2D, f, 1);
    const fills = ctx.records.filter((r) => r.op === "fillText");
    const g = fills[0].style as FakeGradient;
    expect(g).toBeInstanceOf(FakeGradient);
    // read as the colour reader reads them: a stop it refuses is white
    expect(g.stops).toEqual([
      [0, "#ff0000"],
      [0.5, "#ffffff"],
      [1, "#0000ff"],
    ]);
    // angle 90 runs left to right across the text width, through the box centre
    const [x0, y0, x1, y1] = g.line;
    expect(y0).toBeCloseTo(y1, 10);
    expect(x1 - x0).toBeCloseTo(70, 10);
    expect(fills[1].style).toBe("#ffff00");
  });

  it("withAlpha mixes alpha into normalised colours", () => {
    const { p } = painter([word("a", 0, 1)]);
    expect(p.withAlpha("#FF8800", 0.5)).toBe("rgba(255,136,0,0.5)");
    expect(p.withAlpha("rgba(10, 20, 30, 0.5)", 0.5)).toBe("rgba(10,20,30,0.25)");
    expect(p.withAlpha("hsl(120, 100%, 25%)", 0.5)).toBe("rgba(0,128,0,0.5)");
    // a text the colour reader refuses is white, as the ASS writer writes it; opaque in the drawn form
    expect(p.withAlpha("not a colour", 2)).toBe("#ffffff");
  });

  it("after invalidate, fonts are set through a different font first", () => {
    const ctx = new FakeContext();
    const { p } = painter([word("aa", 0, 1)], {}, ctx);
    p.compose(0.5, STAGE);
    p.invalidate();
    ctx.fontSets = [];
    p.compose(0.5, STAGE);
    expect(ctx.fontSets[0]).toBe("1px monospace");
    expect(ctx.fontSets[1]).toContain('"Arial"');
  });
});
