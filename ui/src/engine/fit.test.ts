// The fit of a caption into the frame: the every-template table (no ink
// outside the frame, one size and one place for a caption's time on screen),
// the fit's rules at rest, and the fit done ahead of the frames in slices.
import type { Word } from "../model/word";
import { defaultCaptionStyle, type CaptionStyle } from "../style/captionStyle";
import { templateStyleOf } from "../style/captionStyle";
import { BUILT_IN_TEMPLATES } from "../templates/builtIn";
import { CaptionFitter, sideMargin, type FittedCaption, type Reach } from "./fit";
import { CaptionPainter, type Ctx2D } from "./painter";
import { entryDurationOf } from "./renderers";
import { FakeContext, fakeLayers, type DrawRecord } from "../../test/canvasFakes";
import type { Box, CaptionFrame, CaptionGroup, Stage } from "./types";

function word(text: string, start: number, end: number, extra: Partial<Word> = {}): Word {
  return { text, start, end, confidence: 1, ...extra };
}

function style(patch: Partial<CaptionStyle> = {}): CaptionStyle {
  return { ...defaultCaptionStyle(), highlight_current_word: false, ...patch };
}

function painter(words: Word[], patch: Partial<CaptionStyle> = {}, ctx = new FakeContext()) {
  const p = new CaptionPainter(ctx, { createLayer: fakeLayers().create });
  p.setWords(words);
  p.setStyle(style(patch));
  return { p, ctx };
}

/** The painter as it was before captions were fitted: every caption at its own size, where its anchor puts it. */
class UnfittedPainter extends CaptionPainter {
  placedCaption(
    stage: { w: number; h: number },
    group: number,
    at: { x: number; y: number },
  ): { fit: FittedCaption; at: { x: number; y: number } } {
    return {
      fit: {
        w: stage.w,
        h: stage.h,
        style: this.styleOf(group),
        layout: this.layout(group),
        scale: 1,
        ink: null,
        rows: null,
        laid: this.layOut(group, this.styleOf(group)),
      },
      at,
    };
  }
}

/**
 * Letters of scripts that reach further above and below the baseline than
 * the Latin sample a face is measured with (em): what the fake canvas draws
 * for a text holding them.
 */
const SCRIPT_INK: [RegExp, { ascent: number; descent: number }][] = [
  [/[\u0B80-\u0BFF]/, { ascent: 0.95, descent: 0.45 }], // Tamil
  [/[\u0E00-\u0E7F]/, { ascent: 1.05, descent: 0.4 }], // Thai, with marks above and below
  [/[\uAC00-\uD7AF]/, { ascent: 0.86, descent: 0.14 }], // Korean
  [/[\u0590-\u05FF]/, { ascent: 0.7, descent: 0.32 }], // Hebrew
  [/[\u0980-\u09FF]/, { ascent: 0.92, descent: 0.38 }], // Bengali
  [/[\u3040-\u30FF]/, { ascent: 0.88, descent: 0.13 }], // Japanese kana
];
const scriptInk = (text: string) => SCRIPT_INK.find(([re]) => re.test(text))?.[1] ?? { ascent: 0.7, descent: 0.2 };

describe("captions fitted into the frame", () => {
  const frames = [
    { w: 1920, h: 1080 },
    { w: 1080, h: 1920 },
    { w: 640, h: 360 },
  ];
  const glow = { glow_color: "#B026FF", glow_size: 0.5, glow_opacity: 0.9 };
  const looks: [string, Partial<CaptionStyle>][] = [
    ["default", {}],
    ["hero stack at the top", { caption_layout: "hero_stack", position: "top", font_size: 90 }],
    [
      "two rows on a padded card",
      {
        caption_layout: "two_line",
        caption_bg_opacity: 0.8,
        caption_bg_pad_x: 0.5,
        caption_bg_pad_y: 0.3,
        caption_bg_blur: 0.2,
      },
    ],
    ["placed off centre", { x: 30, y: 80, font_size: 60 }],
    [
      "two accent rows over a glow, 72 px",
      { caption_layout: "accent_pair", font_size: 72, accent_scale: 1.1, ...glow },
    ],
    [
      "a shadow cast upwards from the top",
      {
        position: "top",
        font_size: 60,
        shadow_color: "#000000",
        shadow_opacity: 0.8,
        shadow_y: -0.3,
        shadow_blur: 0.3,
      },
    ],
    ["placed low, glowing", { x: 50, y: 96, font_size: 56, ...glow }],
    ["a word a row", { caption_layout: "word_stack", font_size: 80, line_gap: 0.1 }],
  ];
  const texts = [
    "go now",
    "this caption is far too long to fit",
    "வணக்கம்",
    "สวัสดีครับ",
    "안녕하세요",
    "שלום",
    "নমস্কার",
    "こんにちは",
  ];
  const cases = frames.flatMap((stage) =>
    looks.flatMap(([name, look]) =>
      texts.map((text) => [`${stage.w}×${stage.h} ${name}: ${text}`, stage, look, text] as const),
    ),
  );

  /**
   * What a painted frame covers on a stage-sized canvas. `rows`: its letters
   * with their outline, and its cards. `ink`: the same with the glow and the
   * drop shadow around each text, as far as their blur shows (a canvas shadow
   * blur b is a Gaussian of deviation b / 2, seen out to 1.5 b).
   */
  const painted = (
    { p, ctx }: { p: CaptionPainter; ctx: FakeContext },
    f: CaptionFrame,
    look: Partial<CaptionStyle>,
  ) => {
    ctx.records = [];
    p.paint(ctx as unknown as Ctx2D, f, 1);
    let rows: Box | null = null;
    let ink: Box | null = null;
    const add = (a: Box | null, b: Box) =>
      a
        ? {
            x: Math.min(a.x, b.x),
            y: Math.min(a.y, b.y),
            w: Math.max(a.x + a.w, b.x + b.w) - Math.min(a.x, b.x),
            h: Math.max(a.y + a.h, b.y + b.h) - Math.min(a.y, b.y),
          }
        : b;
    // A text's outline is drawn just before its fill; both cast the glow and the shadow.
    let outline: DrawRecord | null = null;
    for (const r of ctx.records) {
      if (!r.box || !["fillText", "strokeText", "fill"].includes(r.op)) continue;
      rows = add(rows, r.box);
      ink = add(ink, r.box);
      if (r.op === "strokeText") outline = r;
      if (r.op !== "fillText") continue;
      const e = scriptInk(r.text!);
      const size = r.box.h / (e.ascent + e.descent);
      const letters = outline && outline.text === r.text ? add(outline.box!, r.box) : r.box;
      outline = null;
      const grown = (b: Box, m: number) => ({ x: b.x - m, y: b.y - m, w: b.w + 2 * m, h: b.h + 2 * m });
      if (look.glow_color) ink = add(ink, grown(letters, 1.5 * look.glow_size! * size));
      if (look.shadow_color)
        ink = add(ink, grown({ ...letters, y: letters.y + look.shadow_y! * size }, 1.5 * look.shadow_blur! * size));
    }
    return { rows: rows!, ink: ink!, records: JSON.stringify(ctx.records) };
  };

  it.each(cases)("%s", (_name, stage, look, text) => {
    const ws = text.split(" ").map((t, i) => word(t, i * 0.3, i * 0.3 + 0.3));
    const patch = { ...look, words_per_caption: 8, caption_animation: "none" };
    const make = (P: typeof CaptionPainter, width = stage.w, height = stage.h) => {
      const ctx = new FakeContext(width, height);
      ctx.inkOf = scriptInk;
      const p = new P(ctx, { createLayer: fakeLayers().create });
      p.setWords(ws);
      p.setStyle(style(patch));
      return { p, ctx };
    };
    const fitted = make(CaptionPainter);
    const today = make(UnfittedPainter);
    const a = fitted.p.compose(0.1, stage)!;
    const b = today.p.compose(0.1, stage)!;
    const m = (sideMargin * Math.min(stage.w, stage.h)) / 1080;
    const e = 1e-6;
    // Drawn on a canvas much larger than the stage, so nothing is cut off.
    const big = (x: { p: CaptionPainter; ctx: FakeContext }) => {
      const ctx = new FakeContext(1e5, 1e5);
      ctx.inkOf = scriptInk;
      return { p: x.p, ctx };
    };
    const before = painted(big(today), b, look);
    const sidesFit = before.rows.x >= m - e && before.rows.x + before.rows.w <= stage.w - m + e;
    const inFrame = before.ink.y >= -e && before.ink.y + before.ink.h <= stage.h + e;
    if (sidesFit && inFrame) {
      // Inside the frame, however near its edge: drawn exactly as it stands.
      expect(JSON.stringify(a)).toBe(JSON.stringify(b));
      expect(painted(fitted, a, look).records).toBe(painted(today, b, look).records);
      return;
    }
    const after = painted(big(fitted), a, look);
    // Across, the rows keep the side margins; up and down, the whole ink stays in the frame.
    expect(after.rows.x).toBeGreaterThanOrEqual(m - e);
    expect(after.rows.x + after.rows.w).toBeLessThanOrEqual(stage.w - m + e);
    expect(after.ink.y).toBeGreaterThanOrEqual(-e);
    expect(after.ink.y + after.ink.h).toBeLessThanOrEqual(stage.h + e);
    // Same rows and the same resting anchor.
    expect(a.units.map((u) => [u.unit.text, u.unit.line])).toEqual(b.units.map((u) => [u.unit.text, u.unit.line]));
    expect(fitted.p.targetPosition(stage, 0)).toEqual(today.p.targetPosition(stage, 0));
    // Moved up or down only, and only when its ink would leave the frame: then
    // just far enough to keep the margin from the edge it crossed.
    const moved = a.block.y !== b.block.y;
    expect(a.block.x).toBe(b.block.x);
    if (sidesFit) expect(moved).toBe(true);
    if (moved) {
      const gaps = [after.ink.y - m, stage.h - m - after.ink.y - after.ink.h];
      expect(Math.min(...gaps)).toBeGreaterThanOrEqual(-1e-3);
      expect(Math.min(...gaps)).toBeLessThan(0.01 * after.ink.h);
    }
    const k = fitted.p.fittedCaption(stage, 0).scale;
    if (sidesFit && before.ink.h <= stage.h - 2 * m) {
      // Moving was enough: not shrunk, every unit moved by the same amount.
      expect(k).toBe(1);
      const dy = a.units[0].y - b.units[0].y;
      a.units.forEach((u, i) =>
        expect([u.x, u.w, u.h, u.y - dy]).toEqual([b.units[i].x, b.units[i].w, b.units[i].h, b.units[i].y]),
      );
      return;
    }
    // Shrunk: every face by one factor; the frosted blur keeps its strength.
    expect(k).toBeLessThan(1);
    a.units.forEach((u, i) => expect(u.h / b.units[i].h).toBeCloseTo(k, 1));
    a.shapes.forEach((s, i) => expect(s.backdropBlur ?? 0).toBeCloseTo(b.shapes[i].backdropBlur ?? 0, 9));
  });

  it("the fit is made once per caption and stage, and again for another stage", () => {
    const { p } = painter([word("a rather long caption for a small frame", 0, 1)], {});
    const small = p.fittedCaption({ w: 640, h: 360 }, 0);
    expect(p.fittedCaption({ w: 640, h: 360 }, 0)).toBe(small);
    const big = p.fittedCaption({ w: 1920, h: 1080 }, 0);
    expect(big.scale).toBe(1);
    expect(big.style).toBe(p.styleOf(0));
    expect(small.scale).toBeLessThan(1);
  });
});

/** The fit as it was before captions were fitted for their highlight: the fit of the caption at rest only. */
class RestFitter extends CaptionFitter {
  protected movingReach(_group: number, fit: FittedCaption): Reach {
    return { rows: fit.rows, ink: fit.ink };
  }
}
class RestFitPainter extends CaptionPainter {
  protected createFitter(): CaptionFitter {
    return new RestFitter(this);
  }
}

/** Wide letters, as a bold face draws them (0.6 em). */
const make = (P: typeof CaptionPainter, ws: Word[], look: Partial<CaptionStyle>, options = { fitAhead: false }) => {
  const ctx = new FakeContext(1e5, 1e5);
  ctx.advance = 0.6;
  ctx.clipsToCanvas = false;
  const p = new P(ctx, { createLayer: fakeLayers().create, ...options });
  p.setWords(ws);
  p.setStyle({ ...defaultCaptionStyle(), ...look });
  return { p, ctx };
};
/**
 * The ink a frame draws outside the stage: its letters with their outline
 * and ghosts, and its shapes (cards, bars, rays). Every unit that shows is
 * drawn opaque and sharp, so that it lands on the canvas itself.
 */
const outside = ({ p, ctx }: { p: CaptionPainter; ctx: FakeContext }, f: CaptionFrame, stage: Stage) => {
  // The frame itself, changed in place: the painter knows the faces it was composed with.
  f.units = f.units.filter((u) => u.state.alpha * f.block.alpha > 0.001);
  for (const u of f.units) Object.assign(u, { blur: 0, state: { ...u.state, alpha: 1, blur: 0 } });
  Object.assign(f.block, { alpha: 1, blur: 0 });
  ctx.records = [];
  p.paint(ctx as unknown as Ctx2D, f, 1);
  const e = 1e-6;
  return ctx.records
    .filter((r) => r.box && !r.shadowBox && r.alpha > 0 && ["fillText", "strokeText", "fill"].includes(r.op))
    .filter(
      (r) => r.box!.x < -e || r.box!.y < -e || r.box!.x + r.box!.w > stage.w + e || r.box!.y + r.box!.h > stage.h + e,
    )
    .map(
      (r) => `${r.op} ${r.text ?? ""} ${JSON.stringify(r.box, (_, v) => (typeof v === "number" ? +v.toFixed(1) : v))}`,
    );
};
// A hype word among them; each word at its own pace.
const TEXT = ["blue", "talking", "moon", "amazing", "keeps", "shining", "tonight"];
const words = TEXT.map((text, i) => word(text, 0.2 + i * 0.45, 0.2 + i * 0.45 + (i % 2 ? 0.45 : 0.3)));
/** The times a caption is looked at: a step that is none of the painter's. */
const timesOf = (g: CaptionGroup, from: number) => {
  const out: number[] = [];
  for (let t = from; t <= g.endTime; t += 1 / 47) out.push(t);
  return [...out, g.endTime];
};

describe("captions fitted for their highlight's moments", () => {
  const stages = [
    { w: 640, h: 360 },
    { w: 1080, h: 1920 },
  ];
  const cases = stages.flatMap((stage) =>
    BUILT_IN_TEMPLATES.map((t) => [`${stage.w}×${stage.h} ${t.name}`, stage, templateStyleOf(t.style)] as const),
  );

  it.each(cases)("%s: no ink outside the frame from the end of the entry to the end", (_name, stage, look) => {
    const fitted = make(CaptionPainter, words, look);
    const problems: string[] = [];
    fitted.p.groups.forEach((g, gi) => {
      const entry = entryDurationOf(fitted.p.styleOf(gi).caption_animation);
      const rest = new Set<string>();
      for (const t of timesOf(g, g.startTime + entry)) {
        const f = fitted.p.compose(t, stage);
        if (!f || f.group !== gi) continue;
        // One size and one resting place for the whole caption.
        rest.add(JSON.stringify([f.block.x, f.block.y, f.units.map((u) => u.unit.textWidth)]));
        for (const out of outside(fitted, f, stage)) problems.push(`caption ${gi} at ${t.toFixed(3)}: ${out}`);
      }
      expect(rest.size, `caption ${gi} resizes or moves`).toBeLessThanOrEqual(1);
    });
    expect(problems.slice(0, 5)).toEqual([]);
  });

  it("the default look on a small frame: the spoken word's pop stays inside, at one size and place", () => {
    const stage = { w: 640, h: 360 };
    const ws = [word("blue", 0, 0.5), word("talking", 0.5, 1.2), word("moon", 1.2, 1.7)];
    const today = make(RestFitPainter, ws, {});
    const fitted = make(CaptionPainter, ws, {});
    // While "talking" is spoken, the fit at rest pushes "blue" and "moon" past the edges.
    const cut = outside(today, today.p.compose(0.6, stage)!, stage);
    expect(cut.some((r) => r.includes("blue"))).toBe(true);
    expect(cut.some((r) => r.includes("moon"))).toBe(true);
    const frames = timesOf(fitted.p.groups[0], 0).map((t) => fitted.p.compose(t, stage)!);
    for (const f of frames) expect(outside(fitted, f, stage)).toEqual([]);
    expect(new Set(frames.map((f) => `${f.block.x} ${f.block.y} ${f.units[0].unit.textWidth}`)).size).toBe(1);
    // Shrunk, not moved across: the caption keeps its anchor's x.
    expect(fitted.p.fittedCaption(stage, 0).scale).toBeLessThan(today.p.fittedCaption(stage, 0).scale);
    expect(frames[0].block.x).toBe(stage.w / 2);
  });

  it("a caption whose every highlight moment lies inside the frame draws exactly as at rest's fit, entry and all", () => {
    const ws = [word("go", 0, 0.4), word("now", 0.4, 0.8), word("amazing", 0.8, 1.3)];
    const looks: Partial<CaptionStyle>[] = [
      {},
      { caption_animation: "pop_in", highlight_style: "bounce_drop" },
      { caption_animation: "zoom", highlight_style: "karaoke_outline", glow_color: "#00FFFF", position: "center" },
    ];
    for (const look of looks)
      for (const stage of [
        { w: 1920, h: 1080 },
        { w: 1080, h: 1920 },
      ]) {
        const today = make(RestFitPainter, ws, look);
        const fitted = make(CaptionPainter, ws, look);
        for (let t = 0; t <= 1.3; t += 1 / 30)
          expect(JSON.stringify(fitted.p.compose(t, stage)), `${JSON.stringify(look)} ${stage.w}×${stage.h}`).toBe(
            JSON.stringify(today.p.compose(t, stage)),
          );
      }
  });

  it("a dragged caption keeps the size its highlight asks, and lands inside the frame", () => {
    const stage = { w: 640, h: 360 };
    const ws = [word("blue", 0, 0.5), word("talking", 0.5, 1.2), word("moon", 1.2, 1.7)];
    const fitted = make(CaptionPainter, ws, {});
    const at = fitted.p.compose(0.6, stage)!;
    const dragged = fitted.p.compose(0.6, stage, { x: 320, y: 350 })!;
    expect(dragged.units.map((u) => u.unit.textWidth)).toEqual(at.units.map((u) => u.unit.textWidth));
    expect(outside(fitted, dragged, stage)).toEqual([]);
  });
});

describe("captions fitted ahead of their frames", () => {
  const small = { w: 640, h: 360 };
  const tall = { w: 1080, h: 1920 };
  const template = (name: string) => templateStyleOf(BUILT_IN_TEMPLATES.find((t) => t.name === name)!.style);
  // Letter by letter, which costs the fit most, and the default look's growing word; each needs the whole fit here.
  const looks: [string, Partial<CaptionStyle>][] = [
    ["Character Snap", template("Character Snap")],
    ["Animated Box", template("Animated Box")],
    ["Pixel Word", template("Pixel Word")],
    ["the default look", {}],
  ];
  const ahead = (look: Partial<CaptionStyle>) => make(CaptionPainter, words, look, { fitAhead: true });
  /** Fits every caption in slices that stop at once (a deadline already past); gives the slices taken. */
  const fitInSlices = (p: CaptionPainter, stage: Stage) => {
    let slices = 0;
    p.groups.forEach((_, gi) => {
      for (slices++; !p.fitAhead(stage, gi, 0); slices++) expect(slices).toBeLessThan(10_000);
    });
    return slices;
  };
  const times = (p: CaptionPainter) => p.groups.flatMap((g) => timesOf(g, g.startTime));

  it.each(looks)(
    "%s: fitted in slices, a caption draws exactly as fitted at once, and its frames compose no moment again",
    (_name, look) => {
      for (const stage of [small, tall]) {
        const once = make(CaptionPainter, words, look);
        const sliced = ahead(look);
        expect(fitInSlices(sliced.p, stage)).toBeGreaterThan(2 * sliced.p.groups.length);
        const moments = vi.spyOn(sliced.p, "composeAt");
        for (const t of times(once.p)) {
          const a = once.p.compose(t, stage);
          const b = sliced.p.compose(t, stage);
          expect(JSON.stringify(b), `${stage.w}×${stage.h} at ${t}`).toBe(JSON.stringify(a));
          if (!a || !b) continue;
          once.ctx.records = [];
          sliced.ctx.records = [];
          once.p.paint(once.ctx as unknown as Ctx2D, a, 1);
          sliced.p.paint(sliced.ctx as unknown as Ctx2D, b, 1);
          expect(sliced.ctx.records).toEqual(once.ctx.records);
        }
        expect(moments).not.toHaveBeenCalled();
      }
    },
  );

  it("a style change drops the fits: the caption is fitted again, for the new style", () => {
    const look = template("Character Snap");
    const sliced = ahead(look);
    fitInSlices(sliced.p, small);
    const before = sliced.p.fittedCaption(small, 0);
    const bigger = { ...defaultCaptionStyle(), ...look, font_size: look.font_size! * 1.4 };
    sliced.p.setStyle(bigger);
    expect(sliced.p.groups.map((_, gi) => sliced.p.isFitted(small, gi))).toEqual(sliced.p.groups.map(() => false));
    fitInSlices(sliced.p, small);
    const once = make(CaptionPainter, words, bigger);
    const after = sliced.p.fittedCaption(small, 0);
    expect(after).not.toBe(before);
    expect(after.scale).toBe(once.p.fittedCaption(small, 0).scale);
    for (const t of times(once.p))
      expect(JSON.stringify(sliced.p.compose(t, small))).toBe(JSON.stringify(once.p.compose(t, small)));
  });

  it("while its fit is not done, each step of a slider drag draws its frame inside the frame, at little cost", () => {
    const problems: string[] = [];
    let most = 0;
    for (const t of BUILT_IN_TEMPLATES) {
      const look = templateStyleOf(t.style);
      const sliced = ahead(look);
      const moments = vi.spyOn(sliced.p, "composeAt");
      // The drag grows the caption step by step over a paused picture: every step a new style.
      for (const k of [1, 1.2, 1.45, 1.75, 2.1]) {
        sliced.p.setStyle({ ...defaultCaptionStyle(), ...look, font_size: look.font_size! * k });
        sliced.p.groups.forEach((g, gi) => {
          const entry = entryDurationOf(sliced.p.styleOf(gi).caption_animation);
          // Just after each word starts, where a growing word overshoots most, and at the caption's end.
          const paused = [...g.words.map((w) => w.start + 0.06), g.endTime].filter((x) => x >= g.startTime + entry);
          for (const at of paused) {
            moments.mockClear();
            const f = sliced.p.compose(at, small);
            if (!f || f.group !== gi) continue;
            most = Math.max(most, moments.mock.calls.length);
            for (const out of outside(sliced, f, small)) problems.push(`${t.name} ×${k} at ${at.toFixed(2)}: ${out}`);
          }
        });
      }
      expect(sliced.p.isFitted(small, 0), t.name).toBe(false);
    }
    expect(problems.slice(0, 5)).toEqual([]);
    // A handful of moments composed, where the whole fit composes hundreds.
    expect(most).toBeLessThanOrEqual(12);
  });
});
