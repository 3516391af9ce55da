import type { CaptionStyle } from "../style/captionStyle";
import {
  buildCaptions,
  captionEditText,
  captionLimit,
  captionOverrides,
  parseCaptionText,
  type Caption,
} from "./captions";
import type { LinePos, Word } from "./word";

// Every operation here takes a word list and returns a new one in which
// changed words are new records and the others are shared, or the very list
// it was given when it finds nothing to do (callers test that identity).

type Mark = "line_start" | "row_break" | "hero";

function withMark(word: Word, mark: Mark): Word {
  return word[mark] ? word : { ...word, [mark]: true };
}

function without(word: Word, ...keys: (keyof Word)[]): Word {
  if (!keys.some((k) => k in word)) return word;
  const copy = { ...word };
  for (const key of keys) delete copy[key];
  return copy;
}

/** Sets `line_start` on the word at `index` of a list being built, when there is one. */
function pinAt(list: Word[], index: number): void {
  if (index >= 0 && index < list.length) list[index] = withMark(list[index], "line_start");
}

function captionEnd(caption: Caption): number {
  return caption.startIndex + caption.words.length;
}

/** For each new text, the old word it keeps (the common prefix and suffix of exact texts), or nothing. */
export function alignWordsByText(oldWords: readonly Word[], newTexts: readonly string[]): (Word | undefined)[] {
  const out: (Word | undefined)[] = new Array(newTexts.length).fill(undefined);
  const shortest = Math.min(oldWords.length, newTexts.length);
  let prefix = 0;
  while (prefix < shortest && oldWords[prefix].text === newTexts[prefix]) {
    out[prefix] = oldWords[prefix];
    prefix++;
  }
  let suffix = 0;
  const room = shortest - prefix;
  while (suffix < room && oldWords[oldWords.length - 1 - suffix].text === newTexts[newTexts.length - 1 - suffix]) {
    out[newTexts.length - 1 - suffix] = oldWords[oldWords.length - 1 - suffix];
    suffix++;
  }
  return out;
}

/**
 * Puts the words of an edited caption text in place of the caption's words,
 * timed evenly over the caption's span. The caption is pinned so that its
 * neighbours keep their words; its own style and position spill onto every
 * caption the new words fill.
 */
export function replaceCaptionText(words: Word[], caption: Caption, text: string, wordsPerCaption: number): Word[] {
  const parsed = parseCaptionText(text);
  if (parsed.length === 0) return words;
  const old = caption.words;
  const aligned = alignWordsByText(
    old,
    parsed.map((p) => p.text),
  );
  const step = (caption.end - caption.start) / parsed.length;
  const n = captionLimit(wordsPerCaption);
  const overrides = captionOverrides(caption);
  const fresh: Word[] = parsed.map((piece, f) => {
    const source = old[Math.min(f, old.length - 1)];
    const confidence = typeof source?.confidence === "number" ? source.confidence : 0.9;
    const word: Word = {
      text: piece.text,
      start: caption.start + f * step,
      end: caption.start + (f + 1) * step,
      confidence,
    };
    if (aligned[f]?.hero) word.hero = true;
    if (piece.rowBreak) word.row_break = true;
    if (f === 0) word.line_start = true;
    if (f % n === 0 && (overrides.line_style || overrides.line_pos)) {
      word.line_start = true;
      if (overrides.line_style) word.line_style = overrides.line_style;
      if (overrides.line_pos) word.line_pos = overrides.line_pos;
    }
    return word;
  });
  const out = [...words.slice(0, caption.startIndex), ...fresh, ...words.slice(captionEnd(caption))];
  pinAt(out, caption.startIndex + fresh.length);
  return out;
}

/**
 * Applies the caption editor's lines, one per caption, from the last caption
 * to the first so that earlier indices stay valid. Missing lines, blank ones
 * and lines equal to the caption's text (apart from surrounding space) are
 * skipped.
 */
export function applyCaptionEdits(
  words: Word[],
  captions: readonly Caption[],
  texts: readonly (string | undefined | null)[],
  wordsPerCaption: number,
): Word[] {
  let out = words;
  for (let i = captions.length - 1; i >= 0; i--) {
    const text = texts[i];
    if (typeof text !== "string") continue;
    if (text.trim() === captionEditText(captions[i]).trim()) continue;
    out = replaceCaptionText(out, captions[i], text, wordsPerCaption);
  }
  return out;
}

/** Starts or stops a row at a word inside the caption (not its first word). */
export function toggleRowBreak(words: Word[], caption: Caption, index: number): Word[] {
  if (!(index > caption.startIndex && index < captionEnd(caption)) || !words[index]) return words;
  const out = words.slice();
  out[index] = words[index].row_break ? without(words[index], "row_break") : { ...words[index], row_break: true };
  return out;
}

function setOverride<K extends "line_style" | "line_pos">(
  words: Word[],
  caption: Caption,
  key: K,
  value: Word[K] | null,
): Word[] {
  const first = words[caption.startIndex];
  if (!first) return words;
  const out = words.slice();
  if (value === null || value === undefined) {
    out[caption.startIndex] = without(first, key);
    return out;
  }
  out[caption.startIndex] = { ...first, line_start: true, [key]: value };
  pinAt(out, captionEnd(caption));
  return out;
}

/** Gives one caption its own (partial) style, or removes it with null. */
export function setCaptionStyle(words: Word[], caption: Caption, style: Partial<CaptionStyle> | null): Word[] {
  return setOverride(words, caption, "line_style", style);
}

/** Gives one caption its own position in percent of the frame, or removes it with null. */
export function setCaptionPosition(words: Word[], caption: Caption, pos: LinePos | null): Word[] {
  return setOverride(words, caption, "line_pos", pos);
}

/** Makes a caption begin at the word at `index` (0 < index < length). */
export function forceCaptionStart(words: Word[], index: number): Word[] {
  if (!Number.isInteger(index) || index <= 0 || index >= words.length) return words;
  const out = words.slice();
  out[index] = withMark(words[index], "line_start");
  return out;
}

/** Marks exactly the caption's words whose index lies in [first, last]; a null bound clears the caption's marks. */
export function setHeroRange(words: Word[], caption: Caption, first: number | null, last: number | null): Word[] {
  const out = words.slice();
  for (let k = caption.startIndex; k < captionEnd(caption) && k < out.length; k++) {
    const marked = first !== null && last !== null && k >= first && k <= last;
    const word = out[k];
    if (marked && !word.hero) out[k] = { ...word, hero: true };
    else if (!marked && word.hero) out[k] = without(word, "hero");
  }
  return out;
}

/** Makes one word the caption's only marked word; null clears the caption's marks. */
export function setHeroWord(words: Word[], caption: Caption, index: number | null): Word[] {
  return setHeroRange(words, caption, index, index);
}

/** Adds a word to the caption's marked run, marking the words in between so the run stays unbroken. */
export function addHeroWord(words: Word[], caption: Caption, index: number): Word[] {
  let firstMarked = -1;
  let lastMarked = -1;
  for (let k = caption.startIndex; k < captionEnd(caption) && k < words.length; k++) {
    if (words[k].hero) {
      if (firstMarked < 0) firstMarked = k;
      lastMarked = k;
    }
  }
  if (firstMarked < 0) return setHeroWord(words, caption, index);
  return setHeroRange(words, caption, Math.min(firstMarked, index), Math.max(lastMarked, index));
}

/** Splits the caption before its first word whose midpoint is at or after `time`; both halves keep its own style and position. */
export function splitCaptionAt(words: Word[], caption: Caption, time: number): Word[] {
  const offset = caption.words.findIndex((w) => (w.start + w.end) / 2 >= time);
  if (offset <= 0) return words;
  const out = words.slice();
  pinAt(out, caption.startIndex);
  const at = caption.startIndex + offset;
  const overrides = captionOverrides(caption);
  out[at] = { ...withMark(out[at], "line_start"), ...overrides };
  pinAt(out, captionEnd(caption));
  return out;
}

/** Joins a caption with the next one across a forced start; the second caption's own style and position are dropped. */
export function mergeWithNext(words: Word[], caption: Caption, next: Caption | undefined): Word[] {
  if (!next) return words;
  const second = words[next.startIndex];
  if (!second?.line_start) return words;
  const out = words.slice();
  pinAt(out, captionEnd(next));
  out[next.startIndex] = without(second, "line_start", "line_style", "line_pos");
  pinAt(out, caption.startIndex);
  return out;
}

/** Removes the caption's words; the following caption keeps its words. Nothing is retimed. */
export function deleteCaption(words: Word[], caption: Caption): Word[] {
  const out = [...words.slice(0, caption.startIndex), ...words.slice(captionEnd(caption))];
  return forceCaptionStart(out, caption.startIndex);
}

/** Moves the words in [first, end) by the shift in milliseconds, never before 0 and never shorter than 0.01 s. */
export function shiftWordTimes(words: Word[], shiftMs: number, first = 0, end = words.length): Word[] {
  const d = shiftMs / 1000;
  return words.map((word, i) => {
    if (i < first || i >= end) return word;
    const start = Math.max(0, word.start + d);
    return { ...word, start, end: Math.max(start + 0.01, word.end + d) };
  });
}

// ---------------------------------------------------------------- find

export interface FindOptions {
  matchCase?: boolean;
  wholeWord?: boolean;
}

/** Finds a query as literal text; see `findPattern`. */
export interface Matcher {
  /** A fresh global expression for the query. */
  readonly regex: RegExp;
}

export interface WordCluster {
  first: number;
  last: number;
}

export interface FindResult {
  caption: number;
  startIndex: number;
  count: number;
  clusters: WordCluster[];
}

export interface FindSummary {
  count: number;
  captions: number[];
  words: Set<number>;
}

const ESCAPE = /[.*+?^${}()|[\]\\]/g;
// Letters, digits and the underscore in the Unicode sense.
const WORD_CHAR = "[\\p{Alphabetic}\\p{N}_]";

/** A matcher for the query as literal text, or nothing for an empty query. */
export function findPattern(query: string, options: FindOptions = {}): Matcher | undefined {
  if (typeof query !== "string" || query === "") return undefined;
  let source = query.replace(ESCAPE, "\\$&");
  if (options.wholeWord) source = `(?<!${WORD_CHAR})${source}(?!${WORD_CHAR})`;
  const regex = new RegExp(source, options.matchCase ? "gu" : "giu");
  return { regex };
}

function matchesIn(matcher: Matcher, text: string): { start: number; end: number }[] {
  const out: { start: number; end: number }[] = [];
  for (const m of text.matchAll(new RegExp(matcher.regex))) {
    if (m[0].length === 0) continue;
    out.push({ start: m.index, end: m.index + m[0].length });
  }
  return out;
}

function findInCaption(caption: Caption, index: number, matcher: Matcher): FindResult | undefined {
  const starts: number[] = [];
  let text = "";
  caption.words.forEach((w, i) => {
    if (i > 0) text += " ";
    starts.push(text.length);
    text += w.text;
  });
  const wordOf = (pos: number) => {
    let k = 0;
    while (k + 1 < starts.length && starts[k + 1] <= pos) k++;
    return k;
  };
  const clusters: WordCluster[] = [];
  let count = 0;
  for (const match of matchesIn(matcher, text)) {
    count++;
    const first = caption.startIndex + wordOf(match.start);
    const last = caption.startIndex + wordOf(match.end - 1);
    const open = clusters[clusters.length - 1];
    if (open && first <= open.last) open.last = Math.max(open.last, last);
    else clusters.push({ first, last });
  }
  if (count === 0) return undefined;
  return { caption: index, startIndex: caption.startIndex, count, clusters };
}

/** One result per caption with matches; a match never spans two captions. */
export function findInCaptions(words: readonly Word[], wordsPerCaption: number, matcher: Matcher): FindResult[] {
  const out: FindResult[] = [];
  buildCaptions(words, wordsPerCaption).forEach((caption, i) => {
    const found = findInCaption(caption, i, matcher);
    if (found) out.push(found);
  });
  return out;
}

/** All matches of a query: their count, the captions that hold them and the words they cover. */
export function findMatches(
  words: readonly Word[],
  wordsPerCaption: number,
  query: string,
  options: FindOptions = {},
): FindSummary {
  const summary: FindSummary = { count: 0, captions: [], words: new Set() };
  const matcher = findPattern(query, options);
  if (!matcher) return summary;
  for (const result of findInCaptions(words, wordsPerCaption, matcher)) {
    summary.count += result.count;
    summary.captions.push(result.caption);
    for (const c of result.clusters) for (let k = c.first; k <= c.last; k++) summary.words.add(k);
  }
  return summary;
}

/**
 * Replaces every match, literally. A cluster that keeps its word count keeps
 * its records and times; otherwise its span is shared evenly by the new
 * words. A caption whose word count changed is pinned at both ends.
 */
export function replaceAll(
  words: Word[],
  wordsPerCaption: number,
  query: string,
  replacement: string,
  options: FindOptions = {},
): { words: Word[]; count: number } {
  const matcher = findPattern(query, options);
  if (!matcher) return { words, count: 0 };
  const results = findInCaptions(words, wordsPerCaption, matcher);
  if (results.length === 0) return { words, count: 0 };
  const captions = buildCaptions(words, wordsPerCaption);
  const out = words.slice();
  let count = 0;
  for (let r = results.length - 1; r >= 0; r--) {
    const result = results[r];
    count += result.count;
    let delta = 0;
    for (let c = result.clusters.length - 1; c >= 0; c--) {
      const { first, last } = result.clusters[c];
      const cluster = out.slice(first, last + 1);
      const joined = cluster.map((w) => w.text).join(" ");
      const replaced = joined.replace(new RegExp(matcher.regex), () => replacement);
      const pieces = replaced.split(/\s+/).filter((p) => p !== "");
      if (pieces.length === cluster.length) {
        pieces.forEach((piece, z) => {
          if (cluster[z].text !== piece) out[first + z] = { ...cluster[z], text: piece };
        });
        continue;
      }
      const spanStart = cluster[0].start;
      const step = (cluster[cluster.length - 1].end - spanStart) / (pieces.length || 1);
      const fresh = pieces.map((piece, z) => {
        const word: Word = {
          ...cluster[Math.min(z, cluster.length - 1)],
          text: piece,
          start: spanStart + z * step,
          end: spanStart + (z + 1) * step,
        };
        if (z > 0) {
          delete word.line_start;
          delete word.line_style;
          delete word.line_pos;
        }
        if (!(z < cluster.length && cluster[z].row_break)) delete word.row_break;
        return word;
      });
      out.splice(first, cluster.length, ...fresh);
      delta += fresh.length - cluster.length;
    }
    if (delta !== 0) {
      const caption = captions[result.caption];
      const length = caption.words.length + delta;
      if (length > 0) pinAt(out, caption.startIndex);
      pinAt(out, caption.startIndex + length);
    }
  }
  return { words: out, count };
}
