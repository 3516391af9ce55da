// The transcript as sentences, for rewriting text in bulk: grouping words
// into sentences, pairing translated sentences with the original words they
// cover, and putting a rewritten sentence's words in place of the old ones.
// Like every word-list operation here, these return new lists (or the very
// list they were given when there is nothing to do) and never change a word.
import type { TranslatedSentence } from "./projects";
import type { Word } from "./word";

export interface Sentence {
  text: string;
  start: number;
  end: number;
  /** Index of the first and last word in the list the sentence was built from; -1 for a translation's. */
  wordStartIndex: number;
  wordEndIndex: number;
}

export interface Span {
  start: number;
  end: number;
}

const SENTENCE_MARKS = [".", "!", "?", ";", ":", "।", "॥"];
const COMMAS = [",", "،"];
/** Gaps to the next word, in seconds: a long pause always closes, a short one from a few words on. */
const LONG_PAUSE = 2;
const SHORT_PAUSE = 1;
const MOST_WORDS = 25;
const COMMA_FROM = 20;
const SHORT_PAUSE_FROM = 5;
/** How far a word may stick out of a sentence's span and still belong to it. */
const SLACK = 0.05;
/** Confidence of words typed by the user. */
const TYPED_CONFIDENCE = 0.85;

/** Every mark and comma is one UTF-16 unit, so "ends with one of them" is a look at the last unit. */
const SENTENCE_END = SENTENCE_MARKS.join("");
const COMMA_END = COMMAS.join("");
const endsWithAny = (text: string, marks: string) => text.length > 0 && marks.includes(text[text.length - 1]);

export function groupSentences(words: readonly Word[]): Sentence[] {
  const out: Sentence[] = [];
  let first = 0;
  // The open sentence's text, built as its words come (a long transcript is walked once).
  let text = "";
  for (let i = 0; i < words.length; i++) {
    const word = words[i];
    const n = i - first + 1;
    text = n === 1 ? word.text : text + " " + word.text;
    const last = i === words.length - 1;
    const gap = last ? 0 : words[i + 1].start - word.end;
    const shortPause = gap > SHORT_PAUSE;
    const close =
      endsWithAny(word.text, SENTENCE_END) ||
      gap > LONG_PAUSE ||
      n >= MOST_WORDS ||
      last ||
      ((endsWithAny(word.text, COMMA_END) || shortPause) && n >= COMMA_FROM) ||
      (shortPause && n >= SHORT_PAUSE_FROM);
    if (!close) continue;
    out.push({ text, start: words[first].start, end: word.end, wordStartIndex: first, wordEndIndex: i });
    first = i + 1;
  }
  return out;
}

/** One sentence per translated sentence, holding the original words that lie within its span. */
export function sentencesFromTranslation(
  words: readonly Word[],
  translated: readonly TranslatedSentence[],
): Sentence[] {
  // A word ending no earlier than it starts lies within a span only if it also
  // starts within it: those are found by their start in a sorted index, so a
  // long transcript is not walked once per sentence. The few others (an end
  // before the start, a missing time) are checked against every sentence.
  const starts: number[] = [];
  const odd: number[] = [];
  for (let i = 0; i < words.length; i++) (words[i].end >= words[i].start ? starts : odd).push(i);
  starts.sort((a, b) => words[a].start - words[b].start || a - b);
  return translated.map((s) => {
    const from = s.start - SLACK;
    const to = s.end + SLACK;
    const inside: number[] = [];
    let lo = 0;
    let hi = starts.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (words[starts[mid]].start >= from) hi = mid;
      else lo = mid + 1;
    }
    for (let k = lo; k < starts.length && words[starts[k]].start <= to; k++) {
      if (words[starts[k]].end <= to) inside.push(starts[k]);
    }
    for (const i of odd) if (words[i].start >= from && words[i].end <= to) inside.push(i);
    // In the list's own order, as the words are read.
    inside.sort((a, b) => a - b);
    return {
      text: inside.map((i) => words[i].text).join(" "),
      start: s.start,
      end: s.end,
      wordStartIndex: -1,
      wordEndIndex: -1,
    };
  });
}

/** The text's words, split at white space and spread evenly over the span, without marks. */
export function evenlyTimedWords(text: string, span: Span): Word[] {
  const pieces = text.split(/\s+/).filter((p) => p !== "");
  const step = (span.end - span.start) / Math.max(1, pieces.length);
  return pieces.map((piece, i) => ({
    text: piece,
    start: span.start + i * step,
    end: span.start + (i + 1) * step,
    confidence: TYPED_CONFIDENCE,
  }));
}

/**
 * Replaces the run of words a sentence covers with the new text's words: the
 * run starts at the first word starting within the span (with a little
 * slack) and goes on while the words end within it. The list itself comes
 * back when the text is blank, the span empty or no word starts in it.
 */
export function replaceSentenceWords(list: Word[], span: Span, text: string): Word[] {
  const fresh = evenlyTimedWords(text.trim(), span);
  if (fresh.length === 0 || !(span.end > span.start)) return list;
  const first = list.findIndex((w) => w.start >= span.start - SLACK);
  if (first < 0) return list;
  let end = first + 1;
  while (end < list.length && list[end].end <= span.end + SLACK) end++;
  return [...list.slice(0, first), ...fresh, ...list.slice(end)];
}

/**
 * Rewrites translated sentence `index`: its text, and in the translated
 * words the ones wholly inside its span give way to the new text's words.
 * Null when there is no such sentence or the text is blank.
 */
export function replaceTranslatedSentence(
  translatedWords: Word[],
  sentences: readonly TranslatedSentence[],
  index: number,
  text: string,
): { translatedWords: Word[]; translatedSentences: TranslatedSentence[] } | null {
  const sentence = sentences[index];
  const trimmed = text.trim();
  if (!sentence || trimmed === "") return null;
  const inside = (w: Word) => w.start >= sentence.start && w.end <= sentence.end;
  const kept = translatedWords.filter((w) => !inside(w));
  let at = kept.findIndex((w) => w.start >= sentence.end);
  if (at < 0) at = kept.length;
  const fresh = evenlyTimedWords(trimmed, sentence);
  const next = sentences.slice();
  next[index] = { ...sentence, text: trimmed };
  return { translatedWords: [...kept.slice(0, at), ...fresh, ...kept.slice(at)], translatedSentences: next };
}

/** m:ss.s of a time rounded to tenths of a second. */
export function sentenceClock(t: number): string {
  const tenths = Math.round(Math.max(0, t) * 10);
  const minutes = Math.floor(tenths / 600);
  const seconds = (tenths - minutes * 600) / 10;
  return `${minutes}:${seconds.toFixed(1).padStart(4, "0")}`;
}

/** The length of a span in seconds with one decimal: "2.4s". */
export function spanLength(span: Span): string {
  return `${(span.end - span.start).toFixed(1)}s`;
}

/** The lists a sentence edit reads: the transcript, the active list, the translation. */
export interface SentenceLists {
  words: Word[];
  active: Word[];
  translatedWords: Word[];
  translatedSentences: TranslatedSentence[];
}

/**
 * A rewritten cell of the Sentence Editor. It names the list its row was
 * built from (`from`, by identity) and, for an original cell, the row's own
 * span, so the edit lands on the very sentence the row showed.
 */
export type SentenceEdit =
  | { cell: "translation"; index: number; text: string; from: readonly TranslatedSentence[] }
  | { cell: "original"; text: string; span: Span; list: "words" | "active"; from: readonly Word[] };

export type SentenceEditResult =
  | { stale: true }
  | {
      stale: false;
      words?: Word[];
      active?: Word[];
      translatedWords?: Word[];
      translatedSentences?: TranslatedSentence[];
    }
  | null;

/**
 * What a sentence edit changes: null when nothing (a blank text, no words in
 * the span), `stale` when the list the row was built from has since been
 * replaced (its span may now cover other words).
 */
export function applySentenceEdit(lists: SentenceLists, edit: SentenceEdit): SentenceEditResult {
  if (edit.cell === "translation") {
    if (edit.from !== lists.translatedSentences) return { stale: true };
    const next = replaceTranslatedSentence(lists.translatedWords, lists.translatedSentences, edit.index, edit.text);
    return next && { stale: false, ...next };
  }
  const list = edit.list === "words" ? lists.words : lists.active;
  if (edit.from !== list) return { stale: true };
  const next = replaceSentenceWords(list, edit.span, edit.text);
  if (next === list) return null;
  return edit.list === "words" ? { stale: false, words: next } : { stale: false, active: next };
}

/** One row of the Sentence Editor. */
export interface SentenceRow {
  start: number;
  end: number;
  text: string;
  /** The translated sentence's text; "—" when a translation has no sentences; null without a translation. */
  translation: string | null;
}

export interface SentenceTable {
  rows: SentenceRow[];
  /** "Original" and "Translation" columns, else one "Sentence" column. */
  paired: boolean;
  /** Builds the edit of row `index`'s original (or only) cell, or of its translation cell. */
  edit: (index: number, text: string, translation: boolean) => SentenceEdit | null;
}

/**
 * The rows: with translated sentences, one per translated sentence beside
 * the original words of its span; with a translation but no sentences, the
 * transcript's sentences; otherwise the sentences of the active list. An
 * edit carries the row's own span and the list the row was built from.
 */
export function sentenceTable(
  active: Word[],
  original: Word[],
  translated: readonly TranslatedSentence[],
  hasTranslation: boolean,
): SentenceTable {
  const paired = hasTranslation && translated.length > 0;
  const list: "words" | "active" = hasTranslation ? "words" : "active";
  const from = hasTranslation ? original : active;
  const sentences = paired ? sentencesFromTranslation(original, translated) : groupSentences(from);
  const rows = sentences.map((s, i) => ({
    start: s.start,
    end: s.end,
    text: s.text,
    translation: paired ? translated[i].text : hasTranslation ? "—" : null,
  }));
  return {
    rows,
    paired,
    edit: (index, text, translation) => {
      const row = rows[index];
      if (!row) return null;
      if (translation) return paired ? { cell: "translation", index, text, from: translated } : null;
      return { cell: "original", text, span: { start: row.start, end: row.end }, list, from };
    },
  };
}
