import { describe, expect, it } from "vitest";
import { captionIndexAt, highlightedCaptionIndex, lastCaptionAt, paintedCaptionIndex, wordAtTime } from "./captionAt";
import { buildCaptions, closeGapEnd } from "./captions";
import type { Word } from "./word";

describe("which caption is current", () => {
  const words: Word[] = [
    { text: "a", start: 1.0, end: 1.5, confidence: 1 },
    { text: "b", start: 1.5, end: 2.0, confidence: 1 },
    { text: "c", start: 2.0, end: 3.0, confidence: 1 },
  ];
  const captions = buildCaptions(words, 2);

  it.each([
    // t, captionIndexAt (first, start ≤ t < end), list highlight (captionIndexAt, else first with start ≤ t ≤ end), painter (last, start ≤ t ≤ end)
    [0.5, -1, -1, -1],
    [1.0, 0, 0, 0],
    [1.999, 0, 0, 0],
    // A shared boundary: the row that starts there, the one the preview draws.
    [2.0, 1, 1, 1],
    [3.0, -1, 1, 1],
  ])("at %s", (t, at, highlighted, painted) => {
    expect(captionIndexAt(captions, t)).toBe(at);
    expect(highlightedCaptionIndex(captions, t)).toBe(highlighted);
    expect(paintedCaptionIndex(captions, t, false)).toBe(painted);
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
    expect(wordAtTime(captions, 1.7)).toEqual({ captionIndex: 0, wordIndex: 1 });
    expect(wordAtTime(captions, 2.5)).toEqual({ captionIndex: 1, wordIndex: 2 });
    expect(wordAtTime(captions, 3.0)).toBeUndefined();
    expect(wordAtTime([], 1)).toBeUndefined();
    expect(captionIndexAt([], 1)).toBe(-1);
  });
});
