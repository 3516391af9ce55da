// The written files as players and parsers that are not ours read them:
// libass (ffmpeg's ass filter, which most players and burn-in draw with),
// ffmpeg's own SRT and ASS readers (ffprobe) and the W3C's WebVTT validator.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Word } from "../model/word";
import { textCleanupOptions } from "../model/textCleanup";
import { CaptionPainter, type Ctx2D } from "../engine/painter";
import { mainLook } from "../gallery/cardLook";
import { parseColour } from "../style/colour";
import { FakeContext } from "../../test/canvasFakes";
import { style, w } from "../../test/subtitleFakes";
import { defaultCaptionStyle, templateStyleOf, type CaptionStyle } from "../style/captionStyle";
import { BUILT_IN_TEMPLATES } from "../templates/builtIn";
import { WebVTTParser } from "webvtt-parser";
import { writeAss, writeSubtitleFile } from "./writers";

const hasFfmpeg = spawnSync("ffmpeg", ["-version"]).status === 0 && spawnSync("ffprobe", ["-version"]).status === 0;

const FRAME = { width: 640, height: 200 };

// libass is handed its faces as files, so what it draws never depends on the
// faces a machine has (fontconfig gives Arial as Liberation Sans on one,
// Noto Sans or DejaVu on another, each with its own letter gaps): the caption
// faces the build gathers, and for the right-to-left scripts, which none of
// them draws, the Noto faces the setup installs.
const GATHERED = fileURLToPath(new URL("../../../build/fonts", import.meta.url));
const SCRIPT_FACES = ["NotoSansArabic-Bold.ttf", "NotoSansHebrew-Bold.ttf"].map(
  (f) => `/usr/share/fonts/truetype/noto/${f}`,
);
const hasFaces = existsSync(GATHERED) && SCRIPT_FACES.every((f) => existsSync(f));
if (hasFfmpeg && !hasFaces && process.env.MORVELA_REQUIRE_BACKEND) {
  throw new Error(`libass's read-back needs the gathered faces in ${GATHERED} and ${SCRIPT_FACES.join(", ")}`);
}
const canRender = hasFfmpeg && hasFaces;
/** A gathered face, one whose family name no system face takes. */
const FACE = "Poppins SemiBold";
const ARABIC = "Noto Sans Arabic";

let fontsDir = "";
beforeAll(() => {
  if (!canRender) return;
  fontsDir = mkdtempSync(join(tmpdir(), "morvela-faces-"));
  for (const f of readdirSync(GATHERED)) if (/\.(ttf|otf)$/i.test(f)) symlinkSync(join(GATHERED, f), join(fontsDir, f));
  for (const f of SCRIPT_FACES) symlinkSync(f, join(fontsDir, f.split("/").pop()!));
});
afterAll(() => {
  if (fontsDir) rmSync(fontsDir, { recursive: true, force: true });
});

/** Four words, 0.4 s each, as one caption. */
const spoken = (texts: string[], extra: (k: number) => Partial<Word> = () => ({})) =>
  texts.map((t, k) => w(t, k * 0.4, k * 0.4 + 0.4, extra(k)));

const RATE = 10;

/** The frames at the given times (multiples of 0.1 s) of the ASS file drawn by ffmpeg's ass filter over a plain colour, as RGB bytes. */
function render(ass: string, times: number[], frame = FRAME, background = "black", rate = RATE): Buffer[] {
  const dir = mkdtempSync(join(tmpdir(), "morvela-libass-"));
  try {
    const file = join(dir, "subs.ass");
    writeFileSync(file, ass);
    const picks = times.map((t) => `eq(n\\,${Math.round(t * rate)})`).join("+");
    const seconds = Math.floor(Math.max(...times)) + 1;
    const input = `color=c=${background}:s=${frame.width}x${frame.height}:d=${seconds}:r=${rate}`;
    const r = spawnSync(
      "ffmpeg",
      [
        ...["-v", "error", "-f", "lavfi", "-i", input],
        ...[
          "-vf",
          `format=rgb24,ass=filename=${file}:fontsdir=${fontsDir},select='${picks}'`,
          "-fps_mode",
          "passthrough",
        ],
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
  font_name: FACE,
  font_size: 40,
  outline_size: 0,
  position: "center",
  highlight_style: "text_color",
  highlight_current_word: true,
  emphasize_viral_words: false,
  words_per_caption: 4,
};

describe.skipIf(!canRender)("libass draws right-to-left rows as the preview does", () => {
  it.each([
    ["Arabic", ["مرحبا", "بكم", "في", "البيت"], true, ARABIC],
    ["Hebrew", ["שלום", "לכם", "בבית", "שלנו"], true, "Noto Sans Hebrew"],
    ["Latin, right to left", ["one", "two", "three", "four"], true, FACE],
    ["Latin", ["one", "two", "three", "four"], false, FACE],
  ])(
    "%s: the spoken word lands where the preview puts it, in the order spoken",
    (_name, texts, rtl, face) => {
      const s = style({ ...LOOK, rtl, font_name: face });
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
    const s = style({ ...LOOK, rtl: true, font_name: ARABIC });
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

describe.skipIf(!canRender)("libass draws see-through colours see-through", () => {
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

  it("a text colour of eight hex digits lets its alpha through", () => {
    const s = style({ ...LOOK, font_color: "#FFFFFF80", highlight_current_word: false });
    const [frame] = render(writeAss([w("half", 0, 1)], s, FRAME, textCleanupOptions(s)), [0.5], FRAME, "red");
    const opaque = { ...s, font_color: "#FFFFFF" };
    const [solid] = render(writeAss([w("half", 0, 1)], opaque, FRAME, textCleanupOptions(opaque)), [0.5], FRAME, "red");
    expect(count(frame, pureWhite)).toBe(0);
    // half white over red, over most of the ink the opaque word has
    const half = count(frame, (r, g, b) => r > 240 && g > 115 && g < 140 && b > 115 && b < 140);
    expect(half).toBeGreaterThan(0.6 * count(solid, pureWhite));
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

interface Packet {
  start: number;
  /** Undefined where the reader found no length (a zero-length SRT cue). */
  end?: number;
}

/** The subtitle packets ffmpeg reads from a file: their times, in the order it hands them on. */
function packets(format: string, text: string): Packet[] {
  const dir = mkdtempSync(join(tmpdir(), "morvela-probe-"));
  try {
    const file = join(dir, `subs.${format}`);
    writeFileSync(file, text);
    const r = spawnSync(
      "ffprobe",
      ["-v", "error", "-show_entries", "packet=pts_time,duration_time", "-of", "json", file],
      { encoding: "utf8" },
    );
    if (r.status !== 0) throw new Error(`ffprobe: ${r.stderr}`);
    expect(r.stderr).toBe("");
    const list = (JSON.parse(r.stdout) as { packets?: { pts_time: string; duration_time?: string }[] }).packets ?? [];
    return list.map((p) => {
      const start = Number(p.pts_time);
      const length = p.duration_time === undefined ? NaN : Number(p.duration_time);
      return Number.isFinite(length) ? { start, end: start + length } : { start };
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Times in order, each ending no earlier than it starts and no later than the next starts (to a millisecond's rounding). */
function expectTimeOrder(cues: Packet[]) {
  cues.forEach((cue, i) => {
    expect(Number.isFinite(cue.start)).toBe(true);
    const next = cues[i + 1];
    if (next) expect(next.start).toBeGreaterThanOrEqual(cue.start);
    if (cue.end === undefined) return;
    expect(cue.end).toBeGreaterThanOrEqual(cue.start);
    if (next) expect(cue.end).toBeLessThanOrEqual(next.start + 0.0005);
  });
}

describe.skipIf(!hasFfmpeg)("cue times every reader takes the same way", () => {
  // Each case: its words, words per caption, and the cues every reader should find (start, SRT end, text).
  const cases: [string, Word[], number, [number, number, string][]][] = [
    [
      "in order",
      [w("one", 0, 0.5), w("two", 0.5, 1), w("three", 1.5, 2), w("four", 2, 2.5)],
      2,
      [
        [0, 1, "one two"],
        [1.5, 2.5, "three four"],
      ],
    ],
    [
      "out of order, as a timeline drag leaves them",
      [w("three", 3, 3.5), w("four", 3.5, 4), w("one", 0, 0.5), w("two", 0.5, 1)],
      2,
      [
        [0, 1, "one two"],
        [3, 4, "three four"],
      ],
    ],
    [
      "overlapping: the earlier caption gives way where the later one starts",
      [w("one", 0, 1), w("two", 1, 2), w("three", 1.5, 2.5), w("four", 2.5, 3)],
      2,
      [
        [0, 1.5, "one two"],
        [1.5, 3, "three four"],
      ],
    ],
    [
      "a caption running backwards is held to its start",
      [w("late", 5, 6), w("early", 1, 2), w("next", 7, 8)],
      2,
      [
        [5, 5, "late early"],
        [7, 8, "next"],
      ],
    ],
    [
      "a word with a blank line inside",
      [w("first\n\nsecond", 0, 1), w("third\r\n\tword", 1, 2)],
      2,
      [[0, 2, "first second third word"]],
    ],
    [
      "times that are not numbers",
      [w("lost", NaN, 1), w("kept", 2, Infinity), w("last", 3, 4)],
      1,
      [
        [2, 2, "kept"],
        [3, 4, "last"],
      ],
    ],
  ];

  it.each(cases)(
    "%s",
    (_name, words, wordsPerCaption, cues) => {
      const s = style({ words_per_caption: wordsPerCaption });
      const files = Object.fromEntries(
        ["srt", "vtt", "ass"].map((f) => [f, writeSubtitleFile(f, words, s, { width: 1920, height: 1080 })]),
      );
      const starts = cues.map(([start]) => start);
      for (const text of Object.values(files)) expect(text).not.toMatch(/NaN|Infinity|undefined/);

      // ffmpeg reads one packet per cue, at the cue's own times
      const srt = packets("srt", files.srt);
      expectTimeOrder(srt);
      expect(srt.map((p) => [p.start, p.end ?? p.start])).toEqual(cues.map(([start, end]) => [start, end]));
      const ass = packets("ass", files.ass);
      expectTimeOrder(ass);
      expect(ass.map((p) => p.start)).toEqual(starts);
      // ffmpeg's ASS reader sorts events itself: the file has them in order too
      const dialogueStarts = files.ass
        .split("\n")
        .filter((l) => l.startsWith("Dialogue:"))
        .map((l) => l.split(",")[1]);
      expect(dialogueStarts).toEqual([...dialogueStarts].sort());

      // the validator finds no fault, and every cue keeps its whole text
      const vtt = new WebVTTParser().parse(files.vtt);
      expect(vtt.errors).toEqual([]);
      expectTimeOrder(vtt.cues.map((c) => ({ start: c.startTime, end: c.endTime })));
      expect(vtt.cues.every((c) => c.endTime > c.startTime)).toBe(true);
      expect(vtt.cues.map((c) => [c.startTime, c.text])).toEqual(cues.map(([start, , text]) => [start, text]));
    },
    60_000,
  );
});

/** A caption's words as the preview draws them at t, in order across: the lit ones in brackets; "" when it draws none. */
function previewAt(words: Word[], s: CaptionStyle, t: number): string {
  const painter = new CaptionPainter(new FakeContext());
  painter.setWords(words);
  painter.setStyle(s);
  const frame = painter.compose(t, { w: FRAME.width, h: FRAME.height });
  const byWord = new Map<number, { x: number; text: string; lit: boolean }>();
  for (const u of frame?.units ?? []) {
    const seen = byWord.get(u.unit.wordIndex);
    const lit = u.state.fill.toUpperCase() === s.highlight_color.toUpperCase();
    if (seen) seen.text += u.unit.text;
    else byWord.set(u.unit.wordIndex, { x: u.x, text: u.unit.text, lit });
  }
  return [...byWord.values()]
    .sort((a, b) => a.x - b.x)
    .map((v) => (v.lit ? `[${v.text}]` : v.text))
    .join(" ");
}

/** The words libass drew, across: runs of inked columns split at blanks wider than a letter's, "[·]" for a mostly yellow one, "·" for a white one. */
function drawnWords(rgb: Buffer): string {
  const yellowAt: number[] = [];
  const whiteAt: number[] = [];
  for (let x = 0; x < FRAME.width; x++) {
    let yellows = 0;
    let whites = 0;
    for (let y = 0; y < FRAME.height; y++) {
      const i = 3 * (y * FRAME.width + x);
      if (yellow(rgb[i], rgb[i + 1], rgb[i + 2])) yellows++;
      else if (white(rgb[i], rgb[i + 1], rgb[i + 2])) whites++;
    }
    yellowAt.push(yellows);
    whiteAt.push(whites);
  }
  const out: string[] = [];
  let run: { yellow: number; white: number } | null = null;
  let blank = 0;
  const close = () => {
    if (run) out.push(run.yellow > run.white ? "[·]" : "·");
    run = null;
  };
  for (let x = 0; x < FRAME.width; x++) {
    if (yellowAt[x] + whiteAt[x] === 0) {
      if (++blank >= 6) close();
      continue;
    }
    blank = 0;
    run ??= { yellow: 0, white: 0 };
    run.yellow += yellowAt[x];
    run.white += whiteAt[x];
  }
  close();
  return out.join(" ");
}

/** "one [two] six" as libass can tell it: how many words, and which are lit. */
const shape = (shown: string) =>
  shown
    .split(" ")
    .filter(Boolean)
    .map((word) => (word.startsWith("[") ? "[·]" : "·"))
    .join(" ");

describe.skipIf(!canRender)("a caption inside another: the files show what the preview shows", () => {
  // A long caption and a short one; `caption` makes its words a caption of their own.
  const OUTER = [w("one", 0, 1), w("two", 1, 3.5), w("six", 3.5, 5)];
  const caption = (...words: Word[]) => words.map((x, k) => (k === 0 ? { ...x, line_start: true } : x));
  const INNER = caption(w("in", 1.5, 2.9));
  type Case = {
    words: Word[];
    patch?: Partial<CaptionStyle>;
    /** Start, end (SRT's where it differs) and text of each cue. */
    cues: [number, number | [number, number], string][];
    /** What shows at sampled times. */
    shown: [number, string][];
  };
  const cases: [string, Case][] = [
    [
      "nested: the outer caption resumes, its spoken word lit",
      {
        words: [...OUTER, ...INNER],
        cues: [
          [0, 1.5, "one two six"],
          [1.5, 2.9, "in"],
          [2.9, 5, "one two six"],
        ],
        shown: [
          [0.5, "[one] two six"],
          [2, "[in]"],
          [3, "one [two] six"],
          [4.2, "one two [six]"],
        ],
      },
    ],
    [
      "nested, the list order reversed: the outer one hides the inner",
      {
        words: [...INNER, ...caption(...OUTER)],
        cues: [[0, 5, "one two six"]],
        shown: [[2, "one [two] six"]],
      },
    ],
    [
      "an overlap whose last word runs past the next caption's start",
      {
        words: [w("one", 0, 1), w("two", 1, 2.5), ...caption(w("red", 2, 3), w("sky", 3, 3.8))],
        cues: [
          [0, 2, "one two"],
          [2, 3.8, "red sky"],
        ],
        shown: [
          [1.5, "one [two]"],
          [2.2, "[red] sky"],
        ],
      },
    ],
    [
      "the same overlap, the list order reversed: the one later in the list shows to its end",
      {
        words: [w("red", 2, 3), w("sky", 3, 3.8), ...caption(w("one", 0, 1), w("two", 1, 2.5))],
        cues: [
          [0, 2.5, "one two"],
          [2.5, 3.8, "red sky"],
        ],
        shown: [
          [2.2, "one [two]"],
          [2.7, "[red] sky"],
          [3.4, "red [sky]"],
        ],
      },
    ],
    [
      "two captions starting together: the later one shows",
      {
        words: [w("hid", 1, 2), ...caption(w("shown", 1, 2), w("too", 2, 3)), ...caption(w("after", 4, 5))],
        cues: [
          [1, 3, "shown too"],
          [4, 5, "after"],
        ],
        shown: [
          [1.5, "[shown] too"],
          [2.5, "shown [too]"],
        ],
      },
    ],
    [
      "two captions starting together, the shorter one later in the list",
      {
        words: [w("shown", 1, 2), w("too", 2, 3), ...caption(w("hid", 1, 2))],
        cues: [
          [1, 2, "hid"],
          [2, 3, "shown too"],
        ],
        shown: [
          [1.5, "[hid]"],
          [2.5, "shown [too]"],
        ],
      },
    ],
    [
      "a caption of no length inside another: 10 ms, then the outer one again",
      {
        words: [...OUTER, ...caption(w("blip", 2, 2))],
        cues: [
          [0, 2, "one two six"],
          [2, [2.01, 2], "blip"],
          [2.01, 5, "one two six"],
        ],
        shown: [[2.5, "one [two] six"]],
      },
    ],
    [
      "a caption cleaned away inside another writes nothing and hides nothing",
      {
        words: [...OUTER, ...caption(w("—", 1.5, 2.9))],
        patch: { hide_punctuation: true },
        cues: [[0, 5, "one two six"]],
        shown: [[2, "one [two] six"]],
      },
    ],
    [
      "close gaps hold the inner caption over the rest of the outer one",
      {
        words: [...OUTER, ...caption(w("in", 1.5, 3.2)), ...caption(w("next", 5.1, 5.8))],
        patch: { close_gaps: true },
        cues: [
          [0, 1.5, "one two six"],
          [1.5, 5.099, "in"],
          [5.1, 5.8, "next"],
        ],
        shown: [
          [2, "[in]"],
          [4.2, "in"],
        ],
      },
    ],
    [
      "a caption starting before the video lights each word at its own time",
      {
        words: [w("one", -0.5, 0), w("two", 0, 0.5), w("six", 0.5, 1.2)],
        cues: [[0, 1.2, "one two six"]],
        shown: [
          [0.2, "one [two] six"],
          [0.8, "one two [six]"],
        ],
      },
    ],
  ];

  it.each(cases)(
    "%s",
    (_name, { words, patch, cues, shown }) => {
      const s = style({ ...LOOK, words_per_caption: 3, ...patch });
      const file = (f: string) => writeSubtitleFile(f, words, s, FRAME);
      const ends = (srt: boolean) =>
        cues.map(([start, end]) => [start, Array.isArray(end) ? end[srt ? 1 : 0] : end] as const);
      // to the file's own precision: milliseconds, centiseconds in ASS
      const near = (a: readonly (readonly number[])[], b: readonly (readonly number[])[], digits = 3) => {
        expect(a.length).toBe(b.length);
        a.forEach((pair, i) => pair.forEach((t, k) => expect(t).toBeCloseTo(b[i][k], digits)));
      };

      const srt = packets("srt", file("srt"));
      expectTimeOrder(srt);
      near(
        srt.map((p) => [p.start, p.end ?? p.start]),
        ends(true),
      );
      const srtNumbers = file("srt")
        .split("\n\n")
        .filter(Boolean)
        .map((cue) => cue.split("\n")[0]);
      expect(srtNumbers).toEqual(cues.map((_, i) => String(i + 1)));
      const vtt = new WebVTTParser().parse(file("vtt"));
      expect(vtt.errors).toEqual([]);
      near(
        vtt.cues.map((c) => [c.startTime, c.endTime]),
        ends(false),
      );
      expect(vtt.cues.map((c) => c.text)).toEqual(cues.map(([, , text]) => text));
      const ass = file("ass");
      near(
        packets("ass", ass).map((p) => [p.start, p.end ?? p.start]),
        ends(false),
        2,
      );

      // libass draws at each moment the words the preview draws, lit as it lights them
      const frames = render(
        ass,
        shown.map(([t]) => t),
      );
      shown.forEach(([t, expected], k) => {
        expect(previewAt(words, s, t)).toBe(expected);
        expect(drawnWords(frames[k])).toBe(shape(expected));
      });
    },
    60_000,
  );
});

describe.skipIf(!canRender)("karaoke keeps time over a long caption", () => {
  it("every word lights within a centisecond of its start, however many come before it", () => {
    // Ten one-letter words 236 ms apart, from 1.003 s: each "\k" rounded on its
    // own would be 24 cs, and the last word would light 33 ms late. The sixth
    // starts 4 ms after the fifth, in the same centisecond: the fifth keeps one.
    const letters = ["m", "n", "o", "p", "q", "r", "s", "u", "v", "w"];
    const times = letters.map((_, k) => 1.003 + 0.236 * k);
    times[5] = times[4] + 0.004;
    const words = letters.map((t, k) => w(t, times[k], times[k + 1] ?? times[k] + 0.3));
    // Words not yet reached show the style's second colour: white here, the reached ones yellow.
    const s = style({ ...LOOK, font_color: "#FFFF00", highlight_current_word: false, words_per_caption: 10 });
    const ass = writeAss(words, s, FRAME, textCleanupOptions(s)).replace(
      /^(Style: Morvela,[^,]*,[^,]*,[^,]*),[^,]*/m,
      "$1,&H00FFFFFF",
    );
    // on the 100 fps grid: the centisecond before each start (the first word's
    // is before the caption), and the one after
    const before = times.map((t, k) => (k === 0 ? 1 : Math.floor(t * 100 - 1) / 100));
    const after = times.map((t) => Math.ceil(t * 100 + 1) / 100);
    const frames = render(ass, [...before, ...after], FRAME, "black", 100);
    const shown = frames.map((f) => drawnWords(f).split(" "));
    for (const words of shown) expect(words).toHaveLength(letters.length);
    // the lit words are the first ones: word k is lit when more than k are
    const lit = shown.map((words) => words.filter((x) => x === "[·]").length);
    times.forEach((_, k) => {
      expect({ word: k, litBefore: k === 0 || lit[k] <= k, litAfter: lit[letters.length + k] > k }).toEqual({
        word: k,
        litBefore: true,
        litAfter: true,
      });
    });
  }, 60_000);
});

describe.skipIf(!canRender)("libass draws every colour form as the preview draws it", () => {
  /** The colour most of the caption's ink has (its solid inside), or null when nothing is drawn over the black. */
  const inkColour = (rgb: Buffer): number[] | null => {
    const seen = new Map<number, number>();
    for (let i = 0; i < rgb.length; i += 3) {
      const key = (rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
      if (key !== 0) seen.set(key, (seen.get(key) ?? 0) + 1);
    }
    if (seen.size === 0) return null;
    const [key] = [...seen.entries()].reduce((a, b) => (b[1] > a[1] ? b : a));
    return [key >> 16, (key >> 8) & 255, key & 255];
  };

  // Each form and what it shows over black (a see-through colour lets the black through).
  it.each([
    ["red", [255, 0, 0]],
    ["rebeccapurple", [102, 51, 153]],
    ["transparent", null],
    ["#0f8", [0, 255, 136]],
    ["#0f88", [0, 136, 73]],
    ["#FF8800", [255, 136, 0]],
    ["#FF880080", [128, 68, 0]],
    ["rgb(0, 128, 255)", [0, 128, 255]],
    ["rgba(255, 255, 255, 0.5)", [128, 128, 128]],
    ["rgb(100% 0% 50% / 50%)", [128, 0, 64]],
    ["hsl(120, 100%, 25%)", [0, 128, 0]],
    ["hsla(240, 100%, 50%, 0.5)", [0, 0, 128]],
    ["hsl(212.75, 95.5%, 62.25%)", [67, 150, 251]],
    // what the reader refuses is white, in the preview as in the file
    ["no colour", [255, 255, 255]],
  ] as [string, number[] | null][])(
    "%s",
    (colour, shown) => {
      const s = style({ ...LOOK, font_size: 80, font_color: colour, highlight_current_word: false });
      const words = [w("Ho", 0, 1)];
      // the preview paints the word in the colour the template card shows
      const ctx = new FakeContext();
      const painter = new CaptionPainter(ctx);
      painter.setWords(words);
      painter.setStyle(s);
      painter.paint(ctx as unknown as Ctx2D, painter.compose(0.5, { w: FRAME.width, h: FRAME.height })!, 1);
      const painted = ctx.records.find((r) => r.op === "fillText")!.style;
      const [r, g, b, a] = parseColour(String(painted))!;
      expect(parseColour(String(mainLook(s).color))).toEqual([r, g, b, a]);
      expect([r, g, b].map((c) => Math.round(c * a))).toEqual(shown ?? [0, 0, 0]);
      const [frame] = render(writeAss(words, s, FRAME, textCleanupOptions(s)), [0.5]);
      const ink = inkColour(frame);
      if (shown === null) expect(ink).toBeNull();
      else {
        expect(ink).not.toBeNull();
        ink!.forEach((c, i) =>
          expect(Math.abs(c - shown[i]), `${colour}: ${ink} against ${shown}`).toBeLessThanOrEqual(2),
        );
      }
    },
    60_000,
  );
});
