import { captionReach } from "../../model/captions";
import type { Word } from "../../model/word";
import { decibelPeaks, normalizePeaks, waveformPath } from "./peaks";
import {
  clockText,
  draggedWords,
  drawnCaptions,
  drawnSpan,
  fittedPps,
  rulerLabel,
  rulerTicks,
  trackLeft,
  trackWidth,
  wheelZoom,
} from "./timelineMath";

const w = (start: number, end: number, text = "w"): Word => ({ text, start, end, confidence: 1 });

describe("timeline scale and ruler", () => {
  it("picks major and minor ticks for the scale", () => {
    const table: [number, number, number | null][] = [
      [60, 2, 0.4],
      [8, 10, 2],
      [400, 1, 0.2],
      [0.05, 600, null],
    ];
    for (const [pps, major, minor] of table) {
      const t = rulerTicks(pps, 20);
      expect([pps, t.major, t.minor]).toEqual([pps, major, minor]);
    }
    const t = rulerTicks(60, 4);
    expect(t.majors).toEqual([0, 2, 4]);
    expect(t.minors.map((m) => +m.toFixed(6))).toEqual([0.4, 0.8, 1.2, 1.6, 2.4, 2.8, 3.2, 3.6]);
    // Only the drawn stretch: an hour at 400 px a second from 100 s to 103 s.
    const near = rulerTicks(400, 3600, 100, 103);
    expect([near.majors, near.minors.length]).toEqual([[100, 101, 102, 103], 12]);
    expect(rulerTicks(60, 4, -5, 2.5).majors).toEqual([0, 2]);
    expect(rulerLabel(125)).toBe("02:05");
  });

  it("fits the media to the scroll area once, within 8 to 400", () => {
    expect(fittedPps(1000, 600)).toBe(8);
    expect(fittedPps(1000, 20)).toBeCloseTo(48.8, 9);
    expect(fittedPps(1000, 0.5)).toBe(400);
    expect(fittedPps(0, 20)).toBeCloseTo(43.8, 9);
    expect(wheelZoom(100, 1)).toBeCloseTo(88, 9);
    expect(wheelZoom(100, -1)).toBeCloseTo(114, 9);
    expect(wheelZoom(8.5, 1)).toBe(8);
    expect(wheelZoom(390, -1)).toBe(400);
  });

  it("draws the view and a quarter view on each side in quarter steps, and everything while the width is unknown", () => {
    expect(drawnSpan(2500, 1000)).toEqual({ from: 2250, to: 3750 });
    expect(drawnSpan(2510, 1000)).toEqual({ from: 2250, to: 4000 });
    expect(drawnSpan(2749, 1000)).toEqual({ from: 2250, to: 4000 });
    expect(drawnSpan(0, 1000)).toEqual({ from: -250, to: 1250 });
    expect(drawnSpan(400, 0)).toEqual({ from: -Infinity, to: Infinity });
    // Wherever the view stands, a quarter of it is drawn beyond each edge, and under two views in all.
    for (let left = 0; left < 3000; left += 37) {
      const { from, to } = drawnSpan(left, 1000);
      expect([left, left - from >= 250, to - (left + 1000) >= 250, to - from <= 1750]).toEqual([
        left,
        true,
        true,
        true,
      ]);
    }
  });

  it("places marks by their share of the media's length, or in pixels without one", () => {
    const long = { duration: 3600 };
    expect([trackLeft(90, long), trackWidth(36, 6, long), trackWidth(0.2, 6, long)]).toEqual([
      "2.5%",
      "max(6px, 1%)",
      "max(6px, 0.005555555555555556%)",
    ]);
    const none = { pps: 60 };
    expect([trackLeft(1.5, none), trackWidth(2, 6, none), trackWidth(0.05, 6, none)]).toEqual(["90px", "120px", "6px"]);
  });

  it("cuts the clock's tenths off", () => {
    const table: [number, string][] = [
      [0, "00:00.0"],
      [1.99, "00:01.9"],
      [59.96, "00:59.9"],
      [61.25, "01:01.2"],
      [0.3, "00:00.3"],
      [3725.7, "62:05.7"],
      [-4, "00:00.0"],
    ];
    for (const [t, text] of table) expect([t, clockText(t)]).toEqual([t, text]);
  });
});

describe("caption drags", () => {
  const base = [w(2, 2.5), w(2.6, 3), w(3.1, 4)];
  const times = (words: Word[]) => words.map((x) => [+x.start.toFixed(6), +x.end.toFixed(6)]);
  it("moves, trims and holds each at its limit", () => {
    const table: [string, Parameters<typeof draggedWords>[0], number, number[][]][] = [
      [
        "move right",
        "move",
        1,
        [
          [3, 3.5],
          [3.6, 4],
          [4.1, 5],
        ],
      ],
      [
        "move left past 0",
        "move",
        -5,
        [
          [0, 0.5],
          [0.6, 1],
          [1.1, 2],
        ],
      ],
      [
        "trim start earlier",
        "trim-start",
        -1,
        [
          [1, 2.5],
          [2.6, 3],
          [3.1, 4],
        ],
      ],
      [
        "trim start past 0",
        "trim-start",
        -9,
        [
          [0, 2.5],
          [2.6, 3],
          [3.1, 4],
        ],
      ],
      [
        "trim start later: first word kept 0.1 s",
        "trim-start",
        0.45,
        [
          [2.45, 2.55],
          [2.6, 3],
          [3.1, 4],
        ],
      ],
      [
        "trim start held at the second word",
        "trim-start",
        1.5,
        [
          [2.6, 2.7],
          [2.6, 3],
          [3.1, 4],
        ],
      ],
      [
        "trim end later",
        "trim-end",
        1,
        [
          [2, 2.5],
          [2.6, 3],
          [3.1, 5],
        ],
      ],
      [
        "trim end held 0.1 s after its start",
        "trim-end",
        -5,
        [
          [2, 2.5],
          [2.6, 3],
          [3.1, 3.2],
        ],
      ],
    ];
    for (const [name, mode, delta, expected] of table)
      expect([name, times(draggedWords(mode, base, delta))]).toEqual([name, expected]);
    // one word: held 0.1 s before its own end
    expect(times(draggedWords("trim-start", [w(1, 2)], 5))).toEqual([[1.9, 2]]);
  });

  it("never changes the words it was given", () => {
    const copy = JSON.stringify(base);
    const moved = draggedWords("move", base, 1);
    expect(JSON.stringify(base)).toBe(copy);
    expect(moved.every((x, i) => x !== base[i])).toBe(true);
  });
});

describe("waveform peaks", () => {
  it("maps peaks by decibels or by the loudest", () => {
    expect(decibelPeaks([1, 0.1, 0.001, 0.0001, 0])).toEqual([1, expect.closeTo(2 / 3, 9), 0, 0, 0]);
    expect(normalizePeaks([0.5, 0.25, 0])).toEqual([1, 0.5, 0]);
    expect(normalizePeaks([0.00005, 0.00002])).toEqual([0.00005, 0.00002]);
  });

  it("draws the outline with a thin band for silence", () => {
    expect(waveformPath([])).toBe("");
    expect(waveformPath([1, 0])).toBe("M0.00,3.00 L600.00,49.40 L600.00,50.60 L0.00,97.00 Z");
  });
});

describe("the clips drawn for a stretch", () => {
  const c = (start: number, end: number) => ({ start, end });
  // The plain walk over every caption the search stands for.
  const walk = (list: { start: number; end: number }[], pps: number, from: number, to: number) =>
    list.flatMap((x, i) => (x.end * pps >= from && x.start * pps <= to ? [i] : []));
  const even = Array.from({ length: 40 }, (_, i) => c(i, i + 0.8));

  it("finds the captions in the stretch by their starts, as a walk over all of them would", () => {
    const table: [string, { start: number; end: number }[], number, number, number, number[]][] = [
      ["empty list", [], 10, 0, 100, []],
      ["straddling the stretch's start", even, 10, 95, 130, [9, 10, 11, 12, 13]],
      ["ending exactly at its start", even, 10, 98, 101, [9, 10]],
      ["all before", even, 10, 500, 900, []],
      ["all after", even.slice(20), 10, 0, 150, []],
      ["equal starts", [c(0, 1), c(2, 3), c(2, 2.5), c(2, 4), c(5, 6)], 10, 30, 40, [1, 3]],
      ["a long caption from before the stretch", [c(0, 50), c(1, 2), c(3, 4), c(60, 61)], 10, 300, 700, [0, 3]],
      ["nothing drawn before the zoom is fitted", even, 10, 0, -1, []],
      ["all while the view's width is unknown", even.slice(0, 3), 10, -Infinity, Infinity, [0, 1, 2]],
    ];
    for (const [name, list, pps, from, to, want] of table) {
      expect([name, drawnCaptions(list, pps, from, to)]).toEqual([name, want]);
      expect([name, walk(list, pps, from, to)]).toEqual([name, want]);
    }
  });

  it("still finds a caption dragged past its neighbours", () => {
    // Caption 1 moved after caption 3: the starts are out of order until the words are regrouped.
    const list = [c(0, 1), c(9, 10), c(2, 3), c(4, 5), c(6, 7)];
    expect(captionReach(list).ordered).toBe(false);
    for (const [from, to] of [
      [85, 95],
      [0, 25],
      [45, 100],
    ])
      expect(drawnCaptions(list, 10, from, to)).toEqual(walk(list, 10, from, to));
    expect(drawnCaptions(list, 10, 85, 95)).toEqual([1]);
  });
});
