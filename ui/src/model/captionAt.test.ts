import { describe, expect, it } from "vitest";
import { writeSubtitleFile } from "../subtitles/writers";
import { style as styleOf, w } from "../../test/subtitleFakes";
import type { CaptionStyle } from "../style/captionStyle";
import {
  captionIndexAt,
  drawsNothingUnder,
  highlightedCaptionIndex,
  lastCaptionAt,
  paintedCaptionIndex,
  wordAtTime,
} from "./captionAt";
import { buildCaptions, closeGapEnd } from "./captions";
import type { Word } from "./word";

/** Seconds of a file's clock: SRT's 00:00:01,500, WebVTT's 00:00:01.500, ASS's 0:00:01.50. */
const clock = (text: string) => {
  const [h, m, s, fraction] = text.trim().split(/[:,.]/);
  return 3600 * Number(h) + 60 * Number(m) + Number(s) + Number(fraction) / 10 ** fraction.length;
};

/** Each cue of a subtitle file: its start, its end and its text, lines joined by "\n". */
function cuesOf(format: "srt" | "vtt" | "ass", file: string): { start: number; end: number; text: string }[] {
  if (format === "ass")
    return file
      .split("\n")
      .filter((l) => l.startsWith("Dialogue:"))
      .map((l) => {
        const [, start, end, , , , , , , ...text] = l.split(",");
        const plain = text
          .join(",")
          .replace(/\{[^}]*\}/g, "")
          .replace(/\\N/g, "\n");
        return { start: clock(start), end: clock(end), text: plain };
      });
  return file
    .split("\n\n")
    .map((block) => block.replace(/\n+$/, "").split("\n"))
    .filter((lines) => lines[1]?.includes(" --> "))
    .map(([, timing, ...text]) => {
      const [start, end] = timing.split(" --> ");
      return { start: clock(start), end: clock(end.split(" ")[0]), text: text.join("\n") };
    });
}

describe("which caption is current", () => {
  const caption = (...words: Word[]) => words.map((x, k) => (k === 0 ? { ...x, line_start: true } : x));
  const OUTER = [w("one", 0, 1), w("two", 1, 3.5), w("six", 3.5, 5)];
  const lists: Record<string, { words: Word[]; wordsPerCaption: number; style?: Partial<CaptionStyle> }> = {
    "in a row": { words: [w("a", 1, 1.5), w("b", 1.5, 2), w("c", 2, 3)], wordsPerCaption: 2 },
    "one inside another": { words: [...OUTER, ...caption(w("in", 1.5, 2.9))], wordsPerCaption: 3 },
    // Cleaned away by its own style, which takes its clean-ups from the whole video's.
    "one cleaned away inside another": {
      words: [...OUTER, ...caption(w("—", 1.5, 2.9, { line_style: { font_color: "#FF0000" } }))],
      wordsPerCaption: 3,
      style: { hide_punctuation: true },
    },
    "one of no length inside another": { words: [...OUTER, ...caption(w("blip", 2, 2))], wordsPerCaption: 3 },
    "a pause closed up": { words: [w("a", 0, 1), w("b", 2.5, 3)], wordsPerCaption: 1, style: { close_gaps: true } },
  };
  const FORMATS = ["srt", "vtt", "ass"] as const;

  it.each([
    // list, t, captionIndexAt (last, start ≤ t < end), list highlight (captionIndexAt, else last with
    // start ≤ t ≤ end), painter (last, start ≤ t ≤ end, close-gaps held), the subtitle cue holding t
    // (start ≤ t < end) in SRT, WebVTT and ASS: one index when all three agree
    ["in a row", 0.5, -1, -1, -1, -1],
    ["in a row", 1.0, 0, 0, 0, 0],
    ["in a row", 1.999, 0, 0, 0, 0],
    // A shared boundary: the row that starts there, the one the preview draws.
    ["in a row", 2.0, 1, 1, 1, 1],
    // The very end: the preview still draws the caption, a player has taken its cue down.
    ["in a row", 3.0, -1, 1, 1, -1],
    ["one inside another", 1.0, 0, 0, 0, 0],
    ["one inside another", 2.0, 1, 1, 1, 1],
    ["one inside another", 2.9, 0, 0, 1, 0],
    ["one inside another", 4.0, 0, 0, 0, 0],
    ["one cleaned away inside another", 2.0, 0, 0, 0, 0],
    // Shown an instant in the preview, held 10 ms in WebVTT and ASS; SRT keeps it of no length, and
    // the caption under it comes back once the 10 ms are over.
    ["one of no length inside another", 2.0, 0, 0, 1, [-1, 1, 1]],
    ["one of no length inside another", 2.005, 0, 0, 0, [-1, 1, 1]],
    ["one of no length inside another", 2.01, 0, 0, 0, 0],
    // Close-gaps holds a caption over the pause for the preview and the files, not for the tools.
    ["a pause closed up", 2.0, -1, -1, 0, 0],
    ["a pause closed up", 2.5, 1, 1, 1, 1],
  ] as const)("%s, at %s", (list, t, at, highlighted, painted, cue) => {
    const { words, wordsPerCaption, style: patch } = lists[list];
    const style = styleOf({ words_per_caption: wordsPerCaption, highlight_current_word: false, ...patch });
    const captions = buildCaptions(words, wordsPerCaption);
    expect(captionIndexAt(captions, t, style)).toBe(at);
    expect(highlightedCaptionIndex(captions, t, style)).toBe(highlighted);
    expect(paintedCaptionIndex(captions, t, !!style.close_gaps, drawsNothingUnder(captions, style))).toBe(painted);
    const texts = captions.map((c) => c.words.map((x) => x.text).join(" "));
    const frame = { width: 1920, height: 1080 };
    const cues = FORMATS.map((f) => {
      const holding = cuesOf(f, writeSubtitleFile(f, words, style, frame)).filter((c) => c.start <= t && t < c.end);
      expect(holding.length).toBeLessThanOrEqual(1);
      return holding.length ? texts.indexOf(holding[0].text) : -1;
    });
    expect(cues).toEqual(typeof cue === "number" ? [cue, cue, cue] : cue);
  });

  it("the searches by time find what a walk over every caption finds", () => {
    const c = (start: number, end: number) => ({ start, end });
    type Timed = { start: number; end: number };
    // The last caption, in list order, that holds t and is not passed over.
    const walkLast = (list: Timed[], holds: (x: Timed, i: number) => boolean, skip: (i: number) => boolean) => {
      for (let i = list.length - 1; i >= 0; i--) if (holds(list[i], i) && !skip(i)) return i;
      return -1;
    };
    const lists: [string, Timed[]][] = [
      ["empty", []],
      ["in order with gaps", [c(0, 1), c(2, 3), c(3, 4), c(6, 7)]],
      ["equal starts and an end shared", [c(0, 2), c(2, 2), c(2, 5), c(2, 3), c(5, 6)]],
      ["a long caption over later ones", [c(0, 10), c(1, 2), c(3, 4), c(12, 13)]],
      // A caption dragged past its neighbours: starts out of order until the words are regrouped.
      ["out of order", [c(0, 1), c(8, 9), c(2, 3), c(4, 5), c(1.5, 1.8)]],
      ["a NaN end", [c(0, 1), c(2, NaN), c(3, 4)]],
      ["short pauses and a long one", [c(0, 1), c(2.5, 3), c(3.2, 3.4), c(6, 7), c(8.9, 9)]],
    ];
    const skips: [string, (i: number) => boolean][] = [
      ["none", () => false],
      ["odd", (i) => i % 2 === 1],
    ];
    for (const [name, list] of lists)
      for (const [skipName, skip] of skips)
        for (const t of [-1, 0, 0.5, 1, 1.6, 2, 2.5, 2.6, 3, 3.1, 3.5, 4, 5, 8.5, 8.95, 9, 11, 12.5, 20, NaN]) {
          const closed = (x: Timed, i: number) => closeGapEnd(x.end, list[i + 1]?.start);
          const open = walkLast(list, (x) => x.start <= t && t < x.end, skip);
          const found = [
            lastCaptionAt(list, t, { withEnd: false, closeGaps: false }, skip),
            lastCaptionAt(list, t, { withEnd: true, closeGaps: false }, skip),
            lastCaptionAt(list, t, { withEnd: true, closeGaps: true }, skip),
            lastCaptionAt(list, t, { withEnd: false, closeGaps: true }, skip),
          ];
          expect([name, skipName, t, ...found]).toEqual([
            name,
            skipName,
            t,
            open,
            walkLast(list, (x) => x.start <= t && t <= x.end, skip),
            walkLast(list, (x, i) => x.start <= t && t <= closed(x, i), skip),
            walkLast(list, (x, i) => x.start <= t && t < closed(x, i), skip),
          ]);
          if (skipName === "none") {
            expect(captionIndexAt(list, t)).toBe(open);
            expect(highlightedCaptionIndex(list, t)).toBe(open >= 0 ? open : found[1]);
          }
        }
  });

  it("the painter holds a caption across a short gap with close-gaps on", () => {
    const gapped = buildCaptions(
      [
        { text: "a", start: 0, end: 1, confidence: 1 },
        { text: "b", start: 2.5, end: 3, confidence: 1 },
      ],
      1,
    );
    expect(paintedCaptionIndex(gapped, 2, false)).toBe(-1);
    expect(paintedCaptionIndex(gapped, 2, true)).toBe(0);
    expect(paintedCaptionIndex(gapped, 2.4995, true)).toBe(-1);
  });

  it("wordAtTime gives the last word started in the caption at t", () => {
    const captions = buildCaptions(lists["in a row"].words, 2);
    expect(wordAtTime(captions, 1.7)).toEqual({ captionIndex: 0, wordIndex: 1 });
    expect(wordAtTime(captions, 2.5)).toEqual({ captionIndex: 1, wordIndex: 2 });
    expect(wordAtTime(captions, 3.0)).toBeUndefined();
    expect(wordAtTime([], 1)).toBeUndefined();
    expect(captionIndexAt([], 1)).toBe(-1);
  });
});
