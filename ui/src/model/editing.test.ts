import { describe, expect, it } from "vitest";
import { buildCaptions, type Caption } from "./captions";
import {
  addHeroWord,
  alignWordsByText,
  applyCaptionEdits,
  deleteCaption,
  findInCaptions,
  findMatches,
  findPattern,
  forceCaptionStart,
  mergeWithNext,
  replaceAll,
  replaceCaptionText,
  setCaptionPosition,
  setCaptionStyle,
  setHeroRange,
  setHeroWord,
  shiftWordTimes,
  splitCaptionAt,
  toggleRowBreak,
} from "./editing";
import type { Word } from "./word";

const w = (text: string, start: number, end: number, extra: Partial<Word> = {}): Word => ({
  text,
  start,
  end,
  confidence: 0.8,
  ...extra,
});

function fromTexts(texts: string, marks: Record<number, Partial<Word>> = {}): Word[] {
  return texts.split(" ").map((t, i) => w(t, i, i + 1, marks[i]));
}

const texts = (words: Word[]) => words.map((x) => x.text);
const groups = (words: Word[], n: number) => buildCaptions(words, n).map((c) => c.text);
const starts = (words: Word[]) => words.flatMap((x, i) => (x.line_start ? [i] : []));

describe("replaceCaptionText", () => {
  it("times the new words evenly, keeps hero marks of unchanged words and pins the caption", () => {
    const list = [
      w("a", 1.0, 1.4, { hero: true }),
      w("b", 1.4, 2.0),
      w("c", 2.0, 2.5, { hero: true }),
      w("next", 3, 4),
    ];
    const cap = buildCaptions(list, 3)[0];
    const out = replaceCaptionText(list, cap, "a B c", 3);
    expect(texts(out)).toEqual(["a", "B", "c", "next"]);
    expect(out.slice(0, 3).map((x) => [x.start, x.end])).toEqual([
      [1.0, 1.5],
      [1.5, 2.0],
      [2.0, 2.5],
    ]);
    expect(out.map((x) => !!x.hero)).toEqual([true, false, true, false]);
    expect(starts(out)).toEqual([0, 3]);
    expect(out[1].confidence).toBe(0.8);
    expect(Object.keys(out[1]).sort()).toEqual(["confidence", "end", "start", "text"]);
  });

  it("spills a caption's own style onto every caption its new words fill", () => {
    const style = { font_size: 99 };
    const list = [w("a", 0, 1, { line_start: true, line_style: style }), w("b", 1, 2), w("c", 2, 3), w("d", 3, 4)];
    const out = replaceCaptionText(list, buildCaptions(list, 3)[0], "1 2 3 4 5 6 7", 3);
    const caps = buildCaptions(out, 3);
    expect(caps.map((c) => c.words.length)).toEqual([3, 3, 1, 1]);
    for (const c of caps.slice(0, 3)) {
      expect(c.words[0].line_start).toBe(true);
      expect(c.words[0].line_style).toBe(style);
    }
    expect(caps[3].text).toBe("d");
    expect(caps[3].words[0].line_style).toBeUndefined();
  });

  it("returns the same list for a text of only markers and spaces", () => {
    const list = fromTexts("a b c");
    expect(replaceCaptionText(list, buildCaptions(list, 3)[0], " \u21B5 \n ", 3)).toBe(list);
  });

  it("reads row breaks and takes confidence 0.9 when the old word has none", () => {
    const list = [{ text: "a", start: 0, end: 1 } as Word];
    const out = replaceCaptionText(list, buildCaptions(list, 3)[0], "a \u21B5 b", 3);
    expect(out.map((x) => [x.text, !!x.row_break, x.confidence])).toEqual([
      ["a", false, 0.9],
      ["b", true, 0.9],
    ]);
  });
});

describe("alignWordsByText", () => {
  it("keeps the old words of the common prefix and suffix", () => {
    const old = fromTexts("a b c d", { 0: { hero: true }, 3: { hero: true } });
    const aligned = alignWordsByText(old, ["a", "x", "d"]);
    expect(aligned).toEqual([old[0], undefined, old[3]]);
  });
  it("compares exactly, case and punctuation included, and never reuses a word twice", () => {
    const old = fromTexts("a a");
    expect(alignWordsByText(old, ["a"])).toEqual([old[0]]);
    expect(alignWordsByText(fromTexts("Hi there"), ["hi", "there!"])).toEqual([undefined, undefined]);
  });
});

describe("applyCaptionEdits", () => {
  it("skips missing, blank and unchanged lines, returning the same list when all are", () => {
    const list = fromTexts("a b c d e f");
    const caps = buildCaptions(list, 3);
    expect(applyCaptionEdits(list, caps, [undefined, "   "], 3)).toBe(list);
    expect(applyCaptionEdits(list, caps, ["  a b c ", null], 3)).toBe(list);
  });
  it("edits several captions at once, keeping the others' words", () => {
    const list = fromTexts("a b c d e f g");
    const caps = buildCaptions(list, 3);
    const out = applyCaptionEdits(list, caps, ["a", "d e f", "g h i j"], 3);
    expect(groups(out, 3)).toEqual(["a", "d e f", "g h i", "j"]);
  });
});

describe("row breaks, own style and position, forced starts", () => {
  const list = fromTexts("a b c d e f");
  const [first, second] = buildCaptions(list, 3);

  it("toggleRowBreak sets and clears inside the caption only", () => {
    const once = toggleRowBreak(list, first, 1);
    expect(once[1].row_break).toBe(true);
    expect(once[0]).toBe(list[0]);
    expect("row_break" in toggleRowBreak(once, first, 1)[1]).toBe(false);
    expect(toggleRowBreak(list, first, 0)).toBe(list);
    expect(toggleRowBreak(list, first, 3)).toBe(list);
  });

  it("setCaptionStyle pins the caption; null removes the style and keeps the pins", () => {
    const styled = setCaptionStyle(list, second, { font_size: 10 });
    expect(styled[3]).toMatchObject({ line_start: true, line_style: { font_size: 10 } });
    expect(starts(styled)).toEqual([3]); // no word after the caption
    const styledFirst = setCaptionPosition(list, first, { x: 1, y: 2 });
    expect(starts(styledFirst)).toEqual([0, 3]);
    const cleared = setCaptionPosition(styledFirst, first, null);
    expect("line_pos" in cleared[0]).toBe(false);
    expect(starts(cleared)).toEqual([0, 3]);
    const gone: Caption = { ...first, startIndex: 10 };
    expect(setCaptionStyle(list, gone, { font_size: 1 })).toBe(list);
  });

  it("forceCaptionStart ignores 0 and indices past the end", () => {
    expect(forceCaptionStart(list, 0)).toBe(list);
    expect(forceCaptionStart(list, 6)).toBe(list);
    expect(starts(forceCaptionStart(list, 2))).toEqual([2]);
  });
});

describe("hero marks", () => {
  const list = fromTexts("a b c d e f", { 4: { hero: true } });
  const [first, second] = buildCaptions(list, 3);
  const heroes = (words: Word[]) => words.flatMap((x, i) => (x.hero ? [i] : []));

  it("setHeroWord makes one word the caption's only mark, null clears the caption", () => {
    const one = setHeroWord(list, second, 3);
    expect(heroes(one)).toEqual([3]);
    expect(heroes(setHeroWord(one, second, null))).toEqual([]);
    expect(heroes(setHeroWord(list, first, 1))).toEqual([1, 4]); // other captions untouched
  });
  it("addHeroWord keeps the run unbroken", () => {
    expect(heroes(addHeroWord(list, second, 5))).toEqual([4, 5]);
    expect(heroes(addHeroWord(setHeroWord(list, second, 5), second, 3))).toEqual([3, 4, 5]);
    expect(heroes(addHeroWord(list, first, 0))).toEqual([0, 4]);
  });
  it("setHeroRange shares the records whose mark does not change and always gives a new list", () => {
    const out = setHeroRange(list, second, 4, 5);
    expect(out).not.toBe(list);
    expect(out[4]).toBe(list[4]);
    expect(out[3]).toBe(list[3]);
    expect(setHeroRange(list, second, 4, 4)).not.toBe(list);
  });
});

describe("split, merge, delete", () => {
  const list = [w("a", 0.0, 0.4), w("b", 0.5, 0.9), w("c", 1.0, 1.4), w("d", 2, 3)];
  const [caption] = buildCaptions(list, 3);

  it.each([
    [0.6, ["a", "b c", "d"]],
    [0.1, null],
    [1.3, null],
  ])("splitting at %s", (t, expected) => {
    const out = splitCaptionAt(list, caption, t);
    if (expected === null) expect(out).toBe(list);
    else expect(groups(out, 3)).toEqual(expected);
  });

  it("both halves of a split keep the caption's own style and position", () => {
    const styled = setCaptionStyle(list, caption, { font_size: 5 });
    const out = splitCaptionAt(styled, buildCaptions(styled, 3)[0], 0.6);
    expect(out[1].line_style).toEqual({ font_size: 5 });
    expect(out[0].line_style).toEqual({ font_size: 5 });
  });

  it("merging across a count boundary does nothing; across a forced start removes it and the own style", () => {
    const words = fromTexts("a b c d e f");
    const caps = buildCaptions(words, 3);
    expect(mergeWithNext(words, caps[0], caps[1])).toBe(words);
    const forced = fromTexts("a b c d e f g", {
      2: { line_start: true, line_style: { font_size: 1 }, line_pos: { x: 1, y: 1 } },
    });
    const fc = buildCaptions(forced, 3);
    expect(fc.map((c) => c.text)).toEqual(["a b", "c d e", "f g"]);
    const merged = mergeWithNext(forced, fc[0], fc[1]);
    expect(Object.keys(merged[2]).sort()).toEqual(["confidence", "end", "start", "text"]);
    expect(groups(merged, 3)).toEqual(["a b c", "d e", "f g"]);
    expect(merged[0].start).toBe(0);
  });

  it("deleting a caption keeps the next one's words; the last sets no forced start", () => {
    const words = fromTexts("a b c d e f g");
    const caps = buildCaptions(words, 3);
    const out = deleteCaption(words, caps[0]);
    expect(groups(out, 3)).toEqual(["d e f", "g"]);
    const last = deleteCaption(words, caps[2]);
    expect(texts(last)).toEqual(["a", "b", "c", "d", "e", "f"]);
    expect(starts(last)).toEqual([]);
  });
});

describe("shiftWordTimes", () => {
  it.each([
    [-500, [0.2, 0.6], [0, 0.1]],
    [-500, [0.2, 0.25], [0, 0.01]],
    [250, [1, 2], [1.25, 2.25]],
  ])("by %s ms: %j → %j", (ms, [s, e], [es, ee]) => {
    const [out] = shiftWordTimes([w("a", s, e)], ms);
    expect(out.start).toBeCloseTo(es, 9);
    expect(out.end).toBeCloseTo(ee, 9);
  });
  it("moves only the words in [first, end)", () => {
    const list = fromTexts("a b c");
    const out = shiftWordTimes(list, 1000, 1, 2);
    expect(out[0]).toBe(list[0]);
    expect(out[2]).toBe(list[2]);
    expect(out[1].start).toBe(2);
  });
});

describe("find", () => {
  const list = fromTexts("cat sat mat_x Über");

  it.each([
    [
      "at",
      {},
      3,
      [
        [0, 0],
        [1, 1],
        [2, 2],
      ],
    ],
    ["at", { wholeWord: true }, 0, []],
    ["cat sat", {}, 1, [[0, 1]]],
    ["t s", {}, 1, [[0, 1]]],
    ["CAT", {}, 1, [[0, 0]]],
    ["CAT", { matchCase: true }, 0, []],
    ["cat", { wholeWord: true }, 1, [[0, 0]]],
    ["a.", {}, 0, []], // literal, not a pattern
  ])("%j %j", (query, options, count, clusters) => {
    const results = findInCaptions(list, 2, findPattern(query, options)!);
    expect(results.reduce((n, r) => n + r.count, 0)).toBe(count);
    expect(results.flatMap((r) => r.clusters.map((c) => [c.first, c.last]))).toEqual(clusters);
  });

  it("cat sat: two matches of at on two words, none as a whole word", () => {
    const catSat = fromTexts("cat sat");
    expect(findMatches(catSat, 3, "at")).toMatchObject({ count: 2, captions: [0] });
    expect([...findMatches(catSat, 3, "at").words]).toEqual([0, 1]);
    expect(findMatches(catSat, 3, "at", { wholeWord: true }).count).toBe(0);
  });

  it("an underscore counts as part of a word, and case folding is Unicode", () => {
    expect(findMatches(list, 4, "mat", { wholeWord: true }).count).toBe(0);
    expect(findMatches(list, 4, "über", { wholeWord: true }).count).toBe(1);
  });

  it("sums up the matches, the captions and the covered words", () => {
    const summary = findMatches(fromTexts("um yes um um no um"), 2, "um");
    expect(summary.count).toBe(4);
    expect(summary.captions).toEqual([0, 1, 2]);
    expect([...summary.words].sort()).toEqual([0, 2, 3, 5]);
    expect(findPattern("", {})).toBeUndefined();
    expect(findMatches(list, 2, "").count).toBe(0);
  });

  it("joins overlapping matched ranges into one cluster", () => {
    const [r] = findInCaptions(fromTexts("ab ab ab"), 3, findPattern("ab ab")!);
    expect(r.count).toBe(1);
    const [s] = findInCaptions(fromTexts("a a a"), 3, findPattern("a")!);
    expect(s.clusters).toEqual([
      { first: 0, last: 0 },
      { first: 1, last: 1 },
      { first: 2, last: 2 },
    ]);
  });
});

describe("replaceAll", () => {
  it("removes a word replaced by nothing and pins its caption's boundaries", () => {
    const list = fromTexts("so um yes and then");
    const { words, count } = replaceAll(list, 3, "um", "");
    expect(count).toBe(1);
    expect(texts(words)).toEqual(["so", "yes", "and", "then"]);
    expect(groups(words, 3)).toEqual(["so yes", "and then"]);
  });

  it("splits a word's time into equal halves for a longer replacement", () => {
    const list = [w("I'm", 0, 1), w("gonna", 1, 2, { row_break: true, hero: true }), w("go", 2, 3)];
    const { words } = replaceAll(list, 3, "gonna", "going to");
    expect(words.map((x) => [x.text, x.start, x.end])).toEqual([
      ["I'm", 0, 1],
      ["going", 1, 1.5],
      ["to", 1.5, 2],
      ["go", 2, 3],
    ]);
    expect(words[1]).toMatchObject({ row_break: true, hero: true });
    expect(words[2].row_break).toBeUndefined();
    expect(words[2].hero).toBe(true);
  });

  it("keeps records and times when the word count stays, and takes the replacement literally", () => {
    const list = fromTexts("pay cash now");
    const { words } = replaceAll(list, 3, "CASH", "$& $1");
    expect(texts(words)).toEqual(["pay", "$&", "$1", "now"]);
    const same = replaceAll(list, 3, "cash", "money");
    expect(same.words[1]).toMatchObject({ text: "money", start: 1, end: 2 });
    expect(same.words[0]).toBe(list[0]);
  });

  it("returns the same list for an empty query or no match", () => {
    const list = fromTexts("a b");
    expect(replaceAll(list, 3, "", "x")).toEqual({ words: list, count: 0 });
    expect(replaceAll(list, 3, "zzz", "x").words).toBe(list);
  });

  it("works from the last caption backwards so earlier captions keep their words", () => {
    const list = fromTexts("um a b um c d um");
    const { words, count } = replaceAll(list, 3, "um", "uh huh");
    expect(count).toBe(3);
    expect(groups(words, 3)).toEqual(["uh huh a", "b", "uh huh c", "d", "uh huh"]);
  });
});

// ---------------------------------------------------------------- property

/** A small deterministic generator (mulberry32). */
function prng(seed: number) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** Why the captions fail to cover the words exactly once and in order, or nothing when they do. */
function coverageProblem(words: Word[], captions: Caption[], size: number): string | undefined {
  let next = 0;
  for (const c of captions) {
    if (c.words.length === 0) return "an empty caption";
    if (c.words.length > size) return `a caption of ${c.words.length} words`;
    if (c.startIndex !== next) return `caption starts at ${c.startIndex}, expected ${next}`;
    for (let k = 0; k < c.words.length; k++) {
      if (c.words[k] !== words[next + k]) return `word ${next + k} is not the list's record`;
    }
    next += c.words.length;
  }
  return next === words.length ? undefined : `captions hold ${next} of ${words.length} words`;
}

describe("captions cover the words exactly once, in order, after any edits", () => {
  const vocabulary = ["um", "cat", "sat", "a", "gonna", "the", "Über", "x_y", "!"];

  it("holds for random word lists and random edit sequences", () => {
    for (let seed = 1; seed <= 200; seed++) {
      const rand = prng(seed);
      const pick = <T>(items: T[]) => items[Math.floor(rand() * items.length)];
      const int = (n: number) => Math.floor(rand() * n);
      let t = 0;
      let words: Word[] = Array.from({ length: int(25) }, () => {
        const start = t + rand() * 0.5;
        t = start + 0.05 + rand();
        return w(pick(vocabulary), start, t, rand() < 0.15 ? { line_start: true } : {});
      });
      for (let step = 0; step < 12; step++) {
        const n = 1 + int(5);
        const caps = buildCaptions(words, n);
        const cap = caps.length ? pick(caps) : undefined;
        const op = int(12);
        const index = int(words.length + 1);
        if (op === 0 && cap)
          words = replaceCaptionText(words, cap, Array.from({ length: int(8) }, () => pick(vocabulary)).join(" "), n);
        else if (op === 1 && cap) words = splitCaptionAt(words, cap, cap.start + rand() * (cap.end - cap.start));
        else if (op === 2 && cap) words = mergeWithNext(words, cap, caps[caps.indexOf(cap) + 1]);
        else if (op === 3 && cap) words = deleteCaption(words, cap);
        else if (op === 4 && cap) words = setCaptionStyle(words, cap, rand() < 0.5 ? { font_size: 1 } : null);
        else if (op === 5 && cap) words = toggleRowBreak(words, cap, cap.startIndex + int(cap.words.length));
        else if (op === 6) words = forceCaptionStart(words, index);
        else if (op === 7)
          words = replaceAll(words, n, pick(vocabulary), pick(["", "a b", "c", "$&"]), {
            wholeWord: rand() < 0.5,
          }).words;
        else if (op === 8) words = shiftWordTimes(words, int(2000) - 1000, int(words.length), int(words.length + 1));
        else if (op === 9 && cap) words = addHeroWord(words, cap, cap.startIndex + int(cap.words.length));
        else if (op === 10 && cap) words = setCaptionPosition(words, cap, { x: 1, y: 2 });
        else if (op === 11)
          words = applyCaptionEdits(
            words,
            caps,
            caps.map(() => (rand() < 0.3 ? pick(vocabulary) + " b" : undefined)),
            n,
          );

        for (const size of [n, 1 + int(10)]) {
          const problem = coverageProblem(words, buildCaptions(words, size), size);
          if (problem) expect.fail(`seed ${seed}, step ${step}, op ${op}, size ${size}: ${problem}`);
        }
      }
    }
  }, 120_000);
});
