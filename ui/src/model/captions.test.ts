import { describe, expect, it } from "vitest";
import {
  activeListKey,
  activeWords,
  buildCaptions,
  captionEditText,
  captionOverrides,
  closeGapEnd,
  insertLineBreakMarker,
  parseCaptionText,
  rowBreaksOfKept,
  updateCaptions,
} from "./captions";
import type { Word } from "./word";

/** Words "w0".."w{n-1}", each 1 s long starting at its index. */
function makeWords(n: number, marks: Record<number, Partial<Word>> = {}): Word[] {
  return Array.from({ length: n }, (_, i) => ({ text: `w${i}`, start: i, end: i + 1, confidence: 1, ...marks[i] }));
}

const sizes = (words: Word[], n: number) => buildCaptions(words, n).map((c) => [c.startIndex, c.words.length]);

describe("updateCaptions", () => {
  // Small deterministic random edits: a word replaced, removed, inserted, or marked to start a caption.
  let seed = 7;
  const random = (n: number) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const edit = (words: Word[]): Word[] => {
    const next = words.slice();
    const at = random(Math.max(1, words.length));
    const fresh = { text: "x", start: at, end: at + 1, confidence: 1 };
    switch (random(5)) {
      case 0:
        next.splice(at, 1);
        break;
      case 1:
        next.splice(at, 0, fresh, { ...fresh });
        break;
      case 2:
        if (next[at]) next[at] = { ...next[at], line_start: !next[at].line_start };
        break;
      case 3:
        next.splice(at, 3, fresh);
        break;
      default:
        if (next[at]) next[at] = { ...next[at], text: "y" };
    }
    return next;
  };

  it("gives what a fresh grouping gives, over 400 edits in a row, and keeps the captions it can", () => {
    for (const n of [1, 3, 4]) {
      let words = makeWords(40, { 9: { line_start: true }, 20: { line_start: true } });
      let captions = buildCaptions(words, n);
      for (let step = 0; step < 400; step++) {
        const next = edit(words);
        const updated = updateCaptions(words, captions, next, n);
        expect(updated, `limit ${n}, step ${step}`).toEqual(buildCaptions(next, n));
        words = next;
        captions = updated;
      }
    }
  });

  it("reuses every caption away from a one-word edit, and the list itself when nothing changed", () => {
    const words = makeWords(30);
    const before = buildCaptions(words, 3);
    expect(updateCaptions(words, before, words.slice(), 3)).toBe(before);
    const next = words.slice();
    next[13] = { ...next[13], text: "new" };
    const after = updateCaptions(words, before, next, 3);
    expect(after.filter((c, i) => c !== before[i]).map((c) => c.startIndex)).toEqual([12]);
    expect(after[4].text).toBe("w12 new w14");
  });
});

describe("buildCaptions", () => {
  it.each([
    [
      "7 words, 3 per caption",
      makeWords(7),
      3,
      [
        [0, 3],
        [3, 3],
        [6, 1],
      ],
    ],
    [
      "forced start on word 4",
      makeWords(10, { 4: { line_start: true } }),
      3,
      [
        [0, 3],
        [3, 1],
        [4, 3],
        [7, 3],
      ],
    ],
    [
      "forced start on the first word changes nothing",
      makeWords(4, { 0: { line_start: true } }),
      2,
      [
        [0, 2],
        [2, 2],
      ],
    ],
    [
      "2.7 acts as 2",
      makeWords(5),
      2.7,
      [
        [0, 2],
        [2, 2],
        [4, 1],
      ],
    ],
    [
      "0 acts as 1",
      makeWords(2),
      0,
      [
        [0, 1],
        [1, 1],
      ],
    ],
    [
      "-1 acts as 1",
      makeWords(2),
      -1,
      [
        [0, 1],
        [1, 1],
      ],
    ],
    [
      "NaN acts as 1",
      makeWords(2),
      NaN,
      [
        [0, 1],
        [1, 1],
      ],
    ],
    ["empty list", [], 3, []],
  ] as [string, Word[], number, number[][]][])("%s", (_name, words, n, expected) => {
    expect(sizes(words, n)).toEqual(expected);
  });

  it("fills the record from the words, sharing them", () => {
    const words = makeWords(4);
    const [first] = buildCaptions(words, 3);
    expect(first.words[0]).toBe(words[0]);
    expect(first).toMatchObject({ startIndex: 0, start: 0, end: 3, text: "w0 w1 w2" });
  });
});

describe("editable caption text", () => {
  const caption = (words: Word[]) => buildCaptions(words, 10)[0];
  it("puts the marker before a row break, never before the first word", () => {
    const words: Word[] = [
      { text: "so", start: 0, end: 1, confidence: 1, row_break: true },
      { text: "what", start: 1, end: 2, confidence: 1, row_break: true },
      { text: "now", start: 2, end: 3, confidence: 1 },
    ];
    expect(captionEditText(caption(words))).toBe("so \u21B5 what now");
  });

  it.each([
    [
      "\u21B5 hello \u21B5\u21B5 world \u21B5",
      [
        { text: "hello", rowBreak: false },
        { text: "world", rowBreak: true },
      ],
    ],
    [
      "a\nb",
      [
        { text: "a", rowBreak: false },
        { text: "b", rowBreak: true },
      ],
    ],
    [
      "a\r\nb",
      [
        { text: "a", rowBreak: false },
        { text: "b", rowBreak: true },
      ],
    ],
    [
      "a\u21B5b",
      [
        { text: "a", rowBreak: false },
        { text: "b", rowBreak: true },
      ],
    ],
    ["  \u21B5 \n \u21B5 ", []],
    ["", []],
  ])("parseCaptionText(%j)", (text, expected) => {
    expect(parseCaptionText(text)).toEqual(expected);
  });

  it("inserts a marker at the caret", () => {
    expect(insertLineBreakMarker("hello world", 5, 5)).toEqual({ text: "hello \u21B5 world", caret: 8 });
    const atStart = insertLineBreakMarker("hello world", 0, 0);
    expect(atStart).toEqual({ text: "\u21B5 hello world", caret: 2 });
    expect(parseCaptionText(atStart.text)).toEqual([
      { text: "hello", rowBreak: false },
      { text: "world", rowBreak: false },
    ]);
    expect(insertLineBreakMarker("one two three", 3, 8)).toEqual({ text: "one \u21B5 three", caret: 6 });
  });
});

describe("rowBreaksOfKept", () => {
  const words = makeWords(5, { 0: { row_break: true }, 2: { row_break: true }, 4: { row_break: true } });
  it("moves a break on a left-out word to the next kept word", () => {
    expect(rowBreaksOfKept(words, [0, 1, 3, 4])).toEqual([false, false, true, true]);
    expect(rowBreaksOfKept(words, [0, 1, 2, 3, 4])).toEqual([false, false, true, false, true]);
  });
  it("never breaks the first kept word, nor on the caption's first word", () => {
    expect(rowBreaksOfKept(words, [1, 3])).toEqual([false, true]);
    expect(rowBreaksOfKept(makeWords(3, { 0: { row_break: true } }), [1, 2])).toEqual([false, false]);
  });
});

describe("overrides and close gaps", () => {
  it("captionOverrides names only what the first word carries", () => {
    const words = makeWords(3, { 0: { line_pos: { x: 1, y: 2 } }, 1: { line_style: { font_size: 5 } } });
    expect(captionOverrides(buildCaptions(words, 3)[0])).toEqual({ line_pos: { x: 1, y: 2 } });
    expect(captionOverrides(buildCaptions(makeWords(1), 3)[0])).toEqual({});
  });
  it.each([
    [7.0, 6.999],
    [7.5, 5.0],
    [4.8, 5.0],
    [5.0, 5.0],
    [undefined, 5.0],
  ])("end 5.0, next start %s gives %s", (next, expected) => {
    expect(closeGapEnd(5.0, next)).toBeCloseTo(expected, 9);
  });
});

describe("activeWords", () => {
  const words = makeWords(1);
  const other = makeWords(2);
  it.each([
    ["native", { romanizedWords: other }, words, "words"],
    ["roman", { romanizedWords: other }, other, "romanizedWords"],
    ["roman", { romanizedWords: [] }, words, "words"],
    ["translated", { translatedWords: other }, other, "translatedWords"],
    ["translated-roman", { romanizedTranslatedWords: other }, other, "romanizedTranslatedWords"],
    ["translated-roman", { translatedWords: other }, words, "words"],
    ["something else", { translatedWords: other }, words, "words"],
    ["constructor", { translatedWords: other }, words, "words"],
  ])("%s", (scriptMode, lists, expected, key) => {
    const doc = { scriptMode, words, ...lists };
    expect(activeWords(doc)).toBe(expected);
    // An edit written where the active words live is what is read back.
    expect(activeListKey(doc)).toBe(key);
    const edited = makeWords(3);
    expect(activeWords({ ...doc, [activeListKey(doc)]: edited })).toBe(edited);
  });
});
