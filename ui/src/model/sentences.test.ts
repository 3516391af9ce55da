import { describe, expect, it } from "vitest";
import {
  applySentenceEdit,
  groupSentences,
  replaceSentenceWords,
  replaceTranslatedSentence,
  sentenceClock,
  sentencesFromTranslation,
  sentenceTable,
  spanLength,
  type SentenceLists,
} from "./sentences";
import type { Word } from "./word";

/** Words 0.3 s long; `gaps[i]` is the pause after word i (0.1 s when not given). */
function timed(texts: string[], gaps: Record<number, number> = {}): Word[] {
  let t = 0;
  return texts.map((text, i) => {
    const w = { text, start: t, end: t + 0.3, confidence: 0.9 };
    t = w.end + (gaps[i] ?? 0.1);
    return w;
  });
}
const plain = (n: number) => Array.from({ length: n }, (_, i) => `w${i + 1}`);
const counts = (words: Word[]) => groupSentences(words).map((s) => s.wordEndIndex - s.wordStartIndex + 1);

describe("sentence grouping", () => {
  it("closes at marks, pauses and lengths", () => {
    const cases: [string, Word[], number[]][] = [
      ["a mark, then a 0.5 s gap", timed(["Hello", "there.", "How", "are", "you"], { 1: 0.5 }), [2, 3]],
      ["30 words without marks", timed(plain(30)), [25, 5]],
      ["a comma after the 7th word", timed([...plain(6), "w7,", ...plain(5)]), [12]],
      ["a comma after the 20th word", timed([...plain(19), "w20,", ...plain(3)]), [20, 3]],
      ["1.2 s after the 7th word", timed(plain(10), { 6: 1.2 }), [7, 3]],
      ["1.2 s after the 3rd word", timed(plain(10), { 2: 1.2 }), [10]],
      ["exactly 2 s after the 3rd word: short, not long", timed(plain(6), { 2: 2 }), [6]],
      ["2.01 s after the 3rd word: long", timed(plain(6), { 2: 2.01 }), [3, 3]],
      ["exactly 1 s after the 7th word: neither", timed(plain(10), { 6: 1 }), [10]],
      ["Devanagari and Arabic marks", timed(["एक", "दो।", "تین", "چار،", "x"]), [2, 3]],
    ];
    for (const [name, words, expected] of cases) expect(counts(words), name).toEqual(expected);
    const [first] = groupSentences(timed(["Hello", "there.", "How"]));
    expect(first).toEqual({ text: "Hello there.", start: 0, end: 0.7, wordStartIndex: 0, wordEndIndex: 1 });
  });

  it("pairs translated sentences with the original words of their span, 0.05 s either side", () => {
    const words = [
      { text: "a", start: 0.96, end: 1.5, confidence: 1 },
      { text: "b", start: 1.5, end: 2.04, confidence: 1 },
      { text: "c", start: 2.04, end: 2.5, confidence: 1 },
      { text: "d", start: 0.9, end: 1.2, confidence: 1 },
    ];
    const [s] = sentencesFromTranslation(words, [{ text: "x", start: 1, end: 2 }]);
    expect(s).toEqual({ text: "a b", start: 1, end: 2, wordStartIndex: -1, wordEndIndex: -1 });
  });

  it("finds a span's words in list order, however the list is ordered or timed", () => {
    // Out of order, overlapping, one ending before it starts, one without a time, sentences overlapping too.
    const words: Word[] = [
      [3.1, 3.4],
      [0.2, 0.5],
      [1.0, 1.9],
      [0.4, 0.45],
      [2.9, 1.0],
      [NaN, 1.0],
      [1.5, 1.5],
      [0.95, 1.2],
      [2.0, 2.05],
      [1.2, 3.3],
    ].map(([start, end], i) => ({ text: `w${i}`, start, end, confidence: 1 }));
    const spans = [
      [0, 1],
      [1, 2],
      [0.5, 3],
      [3, 3.5],
      [2.5, 2.2],
      [NaN, 2],
      [-1, 10],
    ].map(([start, end]) => ({ text: "t", start, end }));
    // The rule as stated: every word starting no earlier than the span's start and ending no later than its end, 0.05 s either side.
    const within = (s: { start: number; end: number }) =>
      words
        .filter((w) => w.start >= s.start - 0.05 && w.end <= s.end + 0.05)
        .map((w) => w.text)
        .join(" ");
    expect(sentencesFromTranslation(words, spans).map((s) => s.text)).toEqual(spans.map(within));
    expect(sentencesFromTranslation(words, spans)[6].text).toBe("w0 w1 w2 w3 w4 w6 w7 w8 w9");
  });

  it("labels times and spans", () => {
    expect(sentenceClock(59.97)).toBe("1:00.0");
    expect(sentenceClock(65.26)).toBe("1:05.3");
    expect(sentenceClock(3)).toBe("0:03.0");
    expect(spanLength({ start: 10, end: 12.44 })).toBe("2.4s");
  });
});

describe("rewriting a sentence", () => {
  it("spreads the new words evenly over the span, without the old marks", () => {
    const list: Word[] = [
      { text: "x", start: 0, end: 0.5, confidence: 1 },
      { text: "one", start: 1, end: 1.4, confidence: 1, hero: true },
      { text: "two", start: 1.5, end: 1.9, confidence: 1, row_break: true },
      { text: "three", start: 2, end: 2.4, confidence: 1, line_style: { font_size: 9 } },
      { text: "four", start: 2.5, end: 3, confidence: 1, line_start: true },
      { text: "y", start: 3.5, end: 4, confidence: 1 },
    ];
    const next = replaceSentenceWords(list, { start: 1, end: 3 }, "  a b c d e f ");
    expect(next.map((w) => w.text)).toEqual(["x", "a", "b", "c", "d", "e", "f", "y"]);
    next.slice(1, 7).forEach((w, i) => {
      expect(w.start).toBeCloseTo(1 + i / 3);
      expect(w.end).toBeCloseTo(1 + (i + 1) / 3);
      expect(w).toEqual({ text: w.text, start: w.start, end: w.end, confidence: 0.85 });
    });
    expect(next[0]).toBe(list[0]);
    expect(next[7]).toBe(list[5]);
    for (const [text, span] of [
      ["   ", { start: 1, end: 3 }],
      ["z", { start: 2, end: 2 }],
      ["z", { start: 9, end: 10 }],
    ] as const) {
      expect(replaceSentenceWords(list, span, text), `${JSON.stringify(text)} over ${JSON.stringify(span)}`).toBe(list);
    }
  });

  it("rewrites a translated sentence and its words, leaving the other sentences' words", () => {
    const translatedWords = [
      { text: "p", start: 0, end: 1, confidence: 1 },
      { text: "q", start: 1, end: 1.5, confidence: 1 },
      { text: "r", start: 1.5, end: 2, confidence: 1 },
      { text: "s", start: 2, end: 3, confidence: 1 },
    ];
    const sentences = [
      { text: "p", start: 0, end: 1 },
      { text: "q r", start: 1, end: 2 },
      { text: "s", start: 2, end: 3 },
    ];
    const next = replaceTranslatedSentence(translatedWords, sentences, 1, " u v w ")!;
    expect(next.translatedWords.map((w) => w.text)).toEqual(["p", "u", "v", "w", "s"]);
    expect(next.translatedSentences.map((s) => s.text)).toEqual(["p", "u v w", "s"]);
    expect(sentences[1].text).toBe("q r");
    expect(replaceTranslatedSentence(translatedWords, sentences, 1, "  ")).toBeNull();
    expect(replaceTranslatedSentence(translatedWords, sentences, 3, "z")).toBeNull();
  });

  it("in roman mode edits the row's own sentence, even where the transcript groups differently", () => {
    // "。" ends no sentence, its romanised "." does: one transcript sentence, two romanised ones.
    const words = timed(["你好。", "我们", "走吧。"]);
    const romanized = words.map((w, i) => ({ ...w, text: ["nǐhǎo.", "wǒmen", "zǒuba."][i] }));
    const table = sentenceTable(romanized, words, [], false);
    expect(table.rows.map((r) => r.text)).toEqual(["nǐhǎo.", "wǒmen zǒuba."]);
    const lists: SentenceLists = { words, active: romanized, translatedWords: [], translatedSentences: [] };
    const result = applySentenceEdit(lists, table.edit(1, "women zouba", false)!);
    expect(result && !result.stale && result.active!.map((w) => w.text)).toEqual(["nǐhǎo.", "women", "zouba"]);
    expect(result && !result.stale && result.words).toBeUndefined();
  });

  it("applies nothing once the list a row was built from is replaced", () => {
    const words = timed(["one", "two.", "three", "four."]);
    const table = sentenceTable(words, words, [], false);
    const edit = table.edit(0, "uno dos", false)!;
    const replaced = timed(["new", "words."]);
    expect(
      applySentenceEdit({ words: replaced, active: replaced, translatedWords: [], translatedSentences: [] }, edit),
    ).toEqual({ stale: true });

    const translated = [{ text: "eins zwei.", start: 0, end: 0.7 }];
    const paired = sentenceTable(words, words, translated, true);
    expect(paired.paired).toBe(true);
    const t = paired.edit(0, "x", true)!;
    const newer = [{ text: "un deux.", start: 0, end: 0.7 }];
    expect(applySentenceEdit({ words, active: words, translatedWords: [], translatedSentences: newer }, t)).toEqual({
      stale: true,
    });
  });

  it("with a translation shown, an Original cell changes the transcript only", () => {
    const words = timed(["one", "two.", "three", "four."]);
    const translatedWords = timed(["eins", "zwei.", "drei", "vier."]);
    const translated = [
      { text: "eins zwei.", start: 0, end: 0.7 },
      { text: "drei vier.", start: 0.8, end: 1.5 },
    ];
    const table = sentenceTable(translatedWords, words, translated, true);
    expect(table.rows.map((r) => [r.text, r.translation])).toEqual([
      ["one two.", "eins zwei."],
      ["three four.", "drei vier."],
    ]);
    const result = applySentenceEdit(
      { words, active: translatedWords, translatedWords, translatedSentences: translated },
      table.edit(1, "3 4", false)!,
    );
    expect(result).toEqual({
      stale: false,
      words: [words[0], words[1], expect.objectContaining({ text: "3" }), expect.objectContaining({ text: "4" })],
    });
    // A translation without sentences: the transcript's sentences, no translation to edit.
    const bare = sentenceTable(translatedWords, words, [], true);
    expect(bare.paired).toBe(false);
    expect(bare.rows.map((r) => r.translation)).toEqual(["—", "—"]);
    expect(bare.edit(0, "x", true)).toBeNull();
  });
});
