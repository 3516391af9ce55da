// The written files as players and parsers that are not ours read them:
// libass (ffmpeg's ass filter, which most players and burn-in draw with).
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Word } from "../model/word";
import { textCleanupOptions } from "../model/textCleanup";
import { CaptionPainter } from "../engine/painter";
import { FakeContext } from "../../test/canvasFakes";
import { defaultCaptionStyle, templateStyleOf, type CaptionStyle } from "../style/captionStyle";
import { BUILT_IN_TEMPLATES } from "../templates/builtIn";
import { writeAss } from "./writers";

const hasFfmpeg = spawnSync("ffmpeg", ["-version"]).status === 0;

const w = (text: string, start: number, end: number, extra: Partial<Word> = {}): Word => ({
  text,
  start,
  end,
  confidence: 1,
  ...extra,
});
const style = (patch: Partial<CaptionStyle> = {}): CaptionStyle => ({ ...defaultCaptionStyle(), ...patch });

const FRAME = { width: 640, height: 200 };

/** Four words, 0.4 s each, as one caption. */
const spoken = (texts: string[], extra: (k: number) => Partial<Word> = () => ({})) =>
  texts.map((t, k) => w(t, k * 0.4, k * 0.4 + 0.4, extra(k)));

const RATE = 10;

/** The frames at the given times (multiples of 0.1 s) of the ASS file drawn by ffmpeg's ass filter over a plain colour, as RGB bytes. */
function render(ass: string, times: number[], frame = FRAME, background = "black"): Buffer[] {
  const dir = mkdtempSync(join(tmpdir(), "morvela-libass-"));
  try {
    const file = join(dir, "subs.ass");
    writeFileSync(file, ass);
    const picks = times.map((t) => `eq(n\\,${Math.round(t * RATE)})`).join("+");
    const r = spawnSync(
      "ffmpeg",
      [
        ...["-v", "error", "-f", "lavfi", "-i", `color=c=${background}:s=${frame.width}x${frame.height}:d=3:r=${RATE}`],
        ...["-vf", `ass=filename=${file},select='${picks}'`, "-fps_mode", "passthrough"],
        ...["-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
      ],
      { maxBuffer: 64 << 20 },
    );
    if (r.status !== 0) throw new Error(`ffmpeg: ${String(r.stderr)}`);
    const size = 3 * frame.width * frame.height;
    expect(r.stdout.length).toBe(size * times.length);
    return times.map((_, k) => r.stdout.subarray(k * size, (k + 1) * size));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

type Pixel = (r: number, g: number, b: number) => boolean;
const yellow: Pixel = (r, g, b) => r > 150 && g > 150 && b < 90;
const white: Pixel = (r, g, b) => r > 150 && g > 150 && b > 150;

const count = (rgb: Buffer, test: Pixel) => {
  let n = 0;
  for (let i = 0; i < rgb.length; i += 3) if (test(rgb[i], rgb[i + 1], rgb[i + 2])) n++;
  return n;
};

/** The mean x of the pixels that pass `test` in rows y0 to y1 (exclusive), or NaN when none do. */
function inkX(rgb: Buffer, test: Pixel, y0 = 0, y1 = FRAME.height, width = FRAME.width): number {
  let sum = 0;
  let n = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = 0; x < width; x++) {
      const i = 3 * (y * width + x);
      if (test(rgb[i], rgb[i + 1], rgb[i + 2])) {
        sum += x;
        n++;
      }
    }
  }
  return n ? sum / n : NaN;
}

/** Where the preview puts each word of the caption: their centres' x, by word. */
function previewX(words: Word[], s: CaptionStyle, t: number): number[] {
  const painter = new CaptionPainter(new FakeContext());
  painter.setWords(words);
  painter.setStyle(s);
  const frame = painter.compose(t, { w: FRAME.width, h: FRAME.height })!;
  const xs: number[] = [];
  for (const u of frame.units) xs[u.unit.wordIndex] = u.x;
  return xs;
}

// The spoken word is yellow and the others white; no outline, so the colours stay clean.
const LOOK: Partial<CaptionStyle> = {
  font_size: 40,
  outline_size: 0,
  position: "center",
  highlight_style: "text_color",
  highlight_current_word: true,
  emphasize_viral_words: false,
  words_per_caption: 4,
};

describe.skipIf(!hasFfmpeg)("libass draws right-to-left rows as the preview does", () => {
  it.each([
    ["Arabic", ["مرحبا", "بكم", "في", "البيت"], true],
    ["Hebrew", ["שלום", "לכם", "בבית", "שלנו"], true],
    ["Latin, right to left", ["one", "two", "three", "four"], true],
    ["Latin", ["one", "two", "three", "four"], false],
  ])(
    "%s: the spoken word lands where the preview puts it, in the order spoken",
    (_name, texts, rtl) => {
      const s = style({ ...LOOK, rtl });
      const words = spoken(texts);
      const ass = writeAss(words, s, FRAME, textCleanupOptions(s));
      const preview = previewX(words, s, 0.2);
      const firstOnRight = preview[0] > preview[3];
      expect(firstOnRight).toBe(rtl);
      // the first word while it is spoken, then the last one while it is spoken
      const [first, last] = render(ass, [0.2, 1.4]);
      expect(inkX(first, yellow) > inkX(first, white)).toBe(firstOnRight);
      expect(inkX(last, yellow) < inkX(last, white)).toBe(firstOnRight);
    },
    60_000,
  );

  it("each row of a caption with a row break reads right to left", () => {
    const s = style({ ...LOOK, rtl: true });
    const words = spoken(["مرحبا", "بكم", "في", "البيت"], (k) => (k === 2 ? { row_break: true } : {}));
    const ass = writeAss(words, s, FRAME, textCleanupOptions(s));
    const mid = FRAME.height / 2;
    // the third word opens the second row: it lands on that row's right
    const [third] = render(ass, [1.0]);
    expect(inkX(third, yellow, mid) > inkX(third, white, mid)).toBe(true);
    expect(Number.isNaN(inkX(third, yellow, 0, mid))).toBe(true);
  }, 60_000);
});

const templateStyle = (name: string): CaptionStyle => ({
  ...defaultCaptionStyle(),
  ...templateStyleOf(BUILT_IN_TEMPLATES.find((t) => t.name === name)!.style),
});

describe.skipIf(!hasFfmpeg)("libass draws a template's see-through colours see-through", () => {
  // Over red, white stays white only where nothing lets the red through.
  const pureWhite: Pixel = (r, g, b) => r > 240 && g > 240 && b > 240;

  it("Lime Olive's outline is 70 % black, not white", () => {
    const s = templateStyle("Lime Olive");
    expect(s.outline_color).toBe("rgba(0,0,0,0.7)");
    const ass = writeAss([w("lime", 0, 0.5), w("olive", 0.5, 1)], s, FRAME, textCleanupOptions(s));
    const [frame] = render(ass, [0.2], FRAME, "red");
    // neither the lime text, the outline nor the red has this much blue: a white outline would
    expect(count(frame, (_r, _g, b) => b > 120)).toBe(0);
    // the outline lets 30 % of the red through
    expect(count(frame, (r, g, b) => r > 50 && r < 110 && g < 40 && b < 40)).toBeGreaterThan(50);
  }, 60_000);

  it("Deep Glow's text lets 15 % through until its word is spoken in opaque white", () => {
    const s = templateStyle("Deep Glow");
    expect(s.font_color).toBe("rgba(255,255,255,0.85)");
    const ass = writeAss([w("deep", 0, 0.4), w("glow", 1, 1.4)], s, FRAME, textCleanupOptions(s));
    const [spoken, between] = render(ass, [0.2, 0.7], FRAME, "red");
    const seeThrough: Pixel = (r, g, b) => r > 240 && g > 200 && g < 232 && b > 200 && b < 232;
    expect(count(between, pureWhite)).toBe(0);
    expect(count(between, seeThrough)).toBeGreaterThan(200);
    expect(count(spoken, pureWhite)).toBeGreaterThan(200);
    expect(count(spoken, seeThrough)).toBeGreaterThan(200);
  }, 60_000);
});
