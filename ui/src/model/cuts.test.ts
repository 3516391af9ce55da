import { describe, expect, it } from "vitest";
import { buildCaptions } from "./captions";
import {
  cutFillerWords,
  cutTimeOf,
  fillerForm,
  fillerStats,
  findPauseCuts,
  isFiller,
  keptRanges,
  mapWordsToCut,
  normalizeRanges,
  rangeAt,
  subtractRanges,
  totalLength,
  type TimeRange,
} from "./cuts";
import type { Word } from "./word";

const r = (start: number, end: number): TimeRange => ({ start, end });
const pairs = (ranges: TimeRange[]) => ranges.map((x) => [x.start, x.end]);
const w = (text: string, start: number, end: number, extra: Partial<Word> = {}): Word => ({
  text,
  start,
  end,
  confidence: 1,
  ...extra,
});

function expectRanges(actual: TimeRange[], expected: number[][]) {
  expect(actual).toHaveLength(expected.length);
  actual.forEach((x, i) => {
    expect(x.start).toBeCloseTo(expected[i][0], 9);
    expect(x.end).toBeCloseTo(expected[i][1], 9);
  });
}

describe("range arithmetic", () => {
  it("normalizes: clamps, drops tiny ranges, sorts and merges within 1e-6 s", () => {
    const out = normalizeRanges([r(2, 3), r(0.5, 1), r(3.0000005, 4), r(-1, 0.2)], 3.5);
    expect(pairs(out)).toEqual([
      [0, 0.2],
      [0.5, 1],
      [2, 3.5],
    ]);
    expect(normalizeRanges([r(1, 1.0000005)])).toEqual([]);
    expect(Object.keys(normalizeRanges([{ start: 1, end: 2, extra: 1 } as TimeRange])[0])).toEqual(["start", "end"]);
  });

  it("subtracts, leaving ranges that only touch whole", () => {
    expect(pairs(subtractRanges([r(0, 10)], [r(2, 3), r(5, 6)]))).toEqual([
      [0, 2],
      [3, 5],
      [6, 10],
    ]);
    expect(pairs(subtractRanges([r(0, 1)], [r(1, 2)]))).toEqual([[0, 1]]);
    expect(subtractRanges([r(1, 2)], [r(0, 3)])).toEqual([]);
  });

  it("finds the range at a time and adds up lengths", () => {
    const ranges = [r(1, 2), r(3, 4)];
    expect(rangeAt(ranges, 1)).toBe(ranges[0]);
    expect(rangeAt(ranges, 2)).toBeUndefined();
    expect(rangeAt(ranges, 3.5)).toBe(ranges[1]);
    expect(totalLength(ranges)).toBe(2);
  });
});

describe("findPauseCuts", () => {
  it("cuts the silences at the edges, padding only the inner side", () => {
    expectRanges(findPauseCuts([r(1, 2), r(2.5, 4)], [], 5), [
      [0, 0.88],
      [4.12, 5],
    ]);
  });
  it("cuts the whole media when nothing was heard and there are no words", () => {
    expectRanges(findPauseCuts([], [], 5), [[0, 5]]);
    expectRanges(findPauseCuts([], [w("a", 2, 3)], 5), [
      [0, 1.98],
      [3.02, 5],
    ]);
  });
  it("guards the words", () => {
    expectRanges(findPauseCuts([r(1, 2), r(2.5, 4)], [w("a", 0.8, 1.1)], 5), [
      [0, 0.78],
      [4.12, 5],
    ]);
    expectRanges(findPauseCuts([r(1, 2), r(2.5, 4)], [w("a", 0.9, 1.1)], 5), [
      [0, 0.88],
      [4.12, 5],
    ]);
    expectRanges(findPauseCuts([r(0, 1), r(3, 5)], [w("a", 1.9, 2.1)], 5), [
      [1.12, 1.88],
      [2.12, 2.88],
    ]);
  });
  it("tests the pause length before padding", () => {
    expectRanges(findPauseCuts([r(0, 1), r(1.6, 3)], [w("a", 0.5, 1), w("b", 1.6, 2)], 3), [[1.12, 1.48]]);
    expect(findPauseCuts([r(0, 2.7), r(3.3, 5)], [], 5)).toHaveLength(1);
    expect(findPauseCuts([r(0, 1), r(1.5, 3)], [], 3)).toEqual([]);
  });
});

describe("filler words", () => {
  it.each([
    ["Um,", "um", true],
    ["UMM...", "umm", true],
    ["ummmm", "ummmm", false],
    ["hmmmm", "hmmmm", false],
    ["ｕｍ", "um", true], // full-width letters fold under NFKC
    ["эм", "эм", false],
    ["yes", "yes", false],
  ])("%s", (text, form, filler) => {
    expect(fillerForm(text)).toBe(form);
    expect(isFiller(text)).toBe(filler);
  });

  it("counts them, most frequent first, ties in order of appearance", () => {
    const words = ["Uh", "Um,", "um.", "er", "Uh", "um", "so"].map((t, i) => w(t, i, i + 1));
    expect(fillerStats(words)).toEqual([
      { text: "um", count: 3 },
      { text: "uh", count: 2 },
      { text: "er", count: 1 },
    ]);
  });

  it("cuts the chosen fillers, keeps the captions' grouping and moves marks on", () => {
    const words = [
      w("a", 0, 1),
      w("b", 1, 2),
      w("c", 2, 3),
      w("uh", 3, 3.5, { line_start: true, line_style: { font_size: 9 }, row_break: true }),
      w("d", 3.5, 4),
      w("e", 4, 5),
      w("f", 5, 6),
      w("um", 6, 7),
    ];
    const before = buildCaptions(words, 3).map((c) => c.text);
    expect(before).toEqual(["a b c", "uh d e", "f um"]);
    const result = cutFillerWords(words, [r(8, 9)], 3, 10, new Set(["uh", "um"]));
    expect(result.removed).toBe(2);
    expect(result.words.map((x) => x.text)).toEqual(["a", "b", "c", "d", "e", "f"]);
    expect(result.words[3]).toMatchObject({ line_start: true, line_style: { font_size: 9 }, row_break: true });
    expect(buildCaptions(result.words, 3).map((c) => c.text)).toEqual(["a b c", "d e", "f"]);
    expect(pairs(result.cuts)).toEqual([
      [3, 3.5],
      [6, 7],
      [8, 9],
    ]);
  });

  it("returns the very lists when nothing is to be cut", () => {
    const words = [w("um", 0, 1), w("uh", 1, 2)];
    const cuts = [r(5, 6)];
    const result = cutFillerWords(words, cuts, 3, 10, ["er"]);
    expect(result.words).toBe(words);
    expect(result.cuts).toBe(cuts);
    expect(result.removed).toBe(0);
  });
});

describe("kept ranges and the cut timeline", () => {
  it("snaps kept ranges to the frame grid", () => {
    expect(pairs(keptRanges([r(0, 1), r(2.01, 3)], 10, 25))).toEqual([
      [1, 2],
      [3, 10],
    ]);
    expect(keptRanges([r(0, 10)], 10, 25)).toEqual([]);
    expect(pairs(keptRanges([], 10.01, 30))).toEqual([[0, 10]]);
    expect(pairs(keptRanges([r(1, 2)], 4, 0))).toEqual([
      [0, 1],
      [2, 4],
    ]); // no frame rate: 30
  });

  const kept = [r(1, 2), r(3, 10)];
  it.each([
    [0.5, 0],
    [1.5, 0.5],
    [2.5, 1],
    [3.5, 1.5],
    [12, 8],
    [2, 1],
    [3, 1],
  ])("source %s is %s on the cut timeline", (t, expected) => {
    expect(cutTimeOf(kept, t)).toBeCloseTo(expected, 9);
  });

  it("maps words and drops the ones inside a cut", () => {
    const words = [w("a", 1.2, 1.8, { hero: true }), w("b", 2.2, 2.8), w("c", 1.9, 3.2)];
    const out = mapWordsToCut(words, kept);
    expect(out.map((x) => x.text)).toEqual(["a", "c"]);
    expect(out[0]).toMatchObject({ hero: true });
    expect(out[0].start).toBeCloseTo(0.2, 9);
    expect(out[1].start).toBeCloseTo(0.9, 9);
    expect(out[1].end).toBeCloseTo(1.2, 9);
    expect(words[0].start).toBe(1.2);
  });
});
