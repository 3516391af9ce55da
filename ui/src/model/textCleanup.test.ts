import { describe, expect, it } from "vitest";
import {
  EMOJI_DICTIONARY,
  addEmoji,
  bleepAt,
  bleepRanges,
  cleanWordText,
  countProfane,
  emojiFor,
  isProfane,
  maskProfanity,
  textCleanupOptions,
  type TextCleanupOptions,
} from "./textCleanup";
import type { Word } from "./word";

const w = (text: string, start: number, end: number): Word => ({ text, start, end, confidence: 1 });
const only = (o: Partial<TextCleanupOptions>): TextCleanupOptions => ({
  punctuation: false,
  emojis: false,
  profanity: false,
  addEmojis: false,
  ...o,
});

describe("isProfane", () => {
  it.each([
    ["fuck", true],
    ["Fucking!", true], // anywhere entry
    ["BITCHES", true], // prefix entry
    ["ass", true],
    ["classic", false], // holds a whole-word entry inside it
    ["assume", false],
    ["shitake", false],
    ["Mishits", false],
    ["as", false],
    ["fuuuuuck", true], // run of five shortened to one
    ["asssss", true], // whole-word entry ending in a doubled letter, shortened to two
    ["pussssy", true],
    ["fück", true], // accents count as their base letters
    ["f*ck", false],
    ["f.u.c.k", true], // what remains still passes
    ["блядь", false],
    ["", false],
  ])("%s → %s", (text, expected) => {
    expect(isProfane(text)).toBe(expected);
  });
});

describe("maskProfanity", () => {
  it.each([
    ["bastard!", "b*****d!"],
    ["Fuck", "F**k"],
    ["f-ck", "f-ck"], // not recognised
    ["hello", "hello"],
    ['"shit,"', '"s**t,"'],
    ["ass", "a*s"],
  ])("%s → %s", (text, expected) => {
    expect(maskProfanity(text)).toBe(expected);
  });
});

describe("bleeps", () => {
  it("widens swear words by 0.04 s, clamps and merges", () => {
    const words = [
      w("shit", 0.02, 0.5),
      w("fuck", 0.55, 1.0),
      w("hello", 1.1, 1.5),
      w("dick", 2.0, 2.0),
      w("piss", 9.98, 10.2),
    ];
    const ranges = bleepRanges(words, 10);
    expect(ranges).toHaveLength(2);
    expect(ranges[0].start).toBe(0);
    expect(ranges[0].end).toBeCloseTo(1.04, 9);
    expect(ranges[1].start).toBeCloseTo(9.94, 9);
    expect(ranges[1].end).toBe(10);
    expect(countProfane(words)).toBe(4);
  });
  it("finds the range at a time", () => {
    const ranges = [
      { start: 1, end: 2 },
      { start: 3, end: 4 },
      { start: 5, end: 6 },
    ];
    expect(bleepAt(ranges, 1)).toBe(ranges[0]);
    expect(bleepAt(ranges, 2)).toBeUndefined();
    expect(bleepAt(ranges, 5.5)).toBe(ranges[2]);
    expect(bleepAt(ranges, 0)).toBeUndefined();
    expect(bleepAt([], 1)).toBeUndefined();
  });
});

describe("emojis", () => {
  it("has 53 emojis with 243 words and no word twice", () => {
    expect(EMOJI_DICTIONARY).toHaveLength(53);
    const all = EMOJI_DICTIONARY.flatMap(([, words]) => words.split(" "));
    expect(all).toHaveLength(243);
    expect(new Set(all).size).toBe(243);
  });

  it.each([
    ["money,", "money \u{1F4B0},"],
    ["Fire!!", "Fire \u{1F525}!!"],
    ["money's", "money's \u{1F4B0}"],
    ["mind-blowing", "mind-blowing \u{1F92F}"],
    ['"love."', '"love \u2764\uFE0F."'],
    ["money\u{1F4B0}", "money\u{1F4B0}"], // already holds one
    ["money\u2019s", "money\u2019s"], // the typographic apostrophe is not kept
    ["table", "table"],
    ["...", "..."],
  ])("addEmoji(%j)", (text, expected) => {
    expect(addEmoji(text)).toBe(expected);
  });

  it("looks words up in their decomposed form", () => {
    expect(emojiFor("CAFÉ")).toBeUndefined();
    expect(emojiFor("Gym")).toBe("\u{1F4AA}");
    expect(emojiFor("-sun-")).toBe("\u2600\uFE0F");
    expect(emojiFor("")).toBeUndefined();
  });
});

describe("cleanWordText", () => {
  it.each([
    ["don't", "don't"],
    ["3.5", "3.5"],
    ["e-mail", "e-mail"],
    ["Hello,", "Hello"],
    ["a..b", "ab"],
    ["\u2014", ""],
    ["\u00BFQu\u00E9?", "Qu\u00E9"],
    ["\u0643\u064A\u0641\u061F", "\u0643\u064A\u0641"],
    ["\u0928\u092E\u0938\u094D\u0924\u0947\u0964", "\u0928\u092E\u0938\u094D\u0924\u0947"],
    ["(wow)", "wow"],
  ])("hiding punctuation: %j → %j", (text, expected) => {
    expect(cleanWordText(text, only({ punctuation: true }))).toBe(expected);
  });

  it.each([
    ["\u{1F1FA}\u{1F1F8}", ""], // flag: two regional indicators
    ["\u{1F468}\u200D\u{1F469}\u200D\u{1F467}", ""], // family joined by zero-width joiners
    ["1\uFE0F\u20E3", "1"], // keycap keeps its digit
    ["hi\u{1F44B}\u{1F3FD}", "hi"], // skin tone
    ["\u2764\uFE0F", ""],
    ["plain", "plain"],
  ])("hiding emojis: %j → %j", (text, expected) => {
    expect(cleanWordText(text, only({ emojis: true }))).toBe(expected);
  });

  it("runs mask, add, hide emojis, hide punctuation, trim in that order", () => {
    const all = only({ punctuation: true, emojis: true, profanity: true, addEmojis: true });
    expect(cleanWordText("money!", only({ addEmojis: true, punctuation: true }))).toBe("money \u{1F4B0}");
    expect(cleanWordText("money!", all)).toBe("money");
    expect(cleanWordText("shit!", only({ profanity: true, punctuation: true }))).toBe("s**t");
    expect(cleanWordText("  word  ", only({}))).toBe("word");
  });

  it("takes its switches from the style", () => {
    expect(textCleanupOptions({ hide_punctuation: true, mask_profanity: true, close_gaps: true })).toEqual({
      punctuation: true,
      emojis: false,
      profanity: true,
      addEmojis: false,
      closeGaps: true,
    });
  });
});
