import type { CaptionStyle } from "../style/captionStyle";
import type { LinePos, Word } from "./word";

/** A group of consecutive words shown together; computed from the word list, never stored. */
export interface Caption {
  /** The caption's words: the records of the list, not copies. */
  words: Word[];
  /** Index of the caption's first word in the word list. */
  startIndex: number;
  start: number;
  end: number;
  /** The words' text joined with one space. */
  text: string;
}

/** One word read back from an edited caption text. */
export interface ParsedWord {
  text: string;
  rowBreak: boolean;
}

/** Stands for a row break wherever a whole caption is edited as one text. */
export const LINE_BREAK_MARKER = "\u21B5";

export type ScriptMode = "native" | "roman" | "translated" | "translated-roman";

/** The word lists of a project from which the active one is chosen. */
export interface WordLists {
  scriptMode?: string;
  words: Word[];
  romanizedWords?: Word[];
  translatedWords?: Word[];
  romanizedTranslatedWords?: Word[];
}

export type WordListKey = "words" | "romanizedWords" | "translatedWords" | "romanizedTranslatedWords";
export const WORD_LIST_KEYS: readonly WordListKey[] = Object.freeze([
  "words",
  "romanizedWords",
  "translatedWords",
  "romanizedTranslatedWords",
] as const);

/** Each script mode's own list; "native" and any other mode show `words`. */
const SCRIPT_MODE_LISTS: ReadonlyMap<string, WordListKey> = new Map<ScriptMode, WordListKey>([
  ["roman", "romanizedWords"],
  ["translated", "translatedWords"],
  ["translated-roman", "romanizedTranslatedWords"],
]);

/**
 * Where the active words live: the script mode's own list when it has words,
 * else `words`. Reading the captions and writing an edit both go through it.
 */
export function activeListKey(lists: WordLists): WordListKey {
  const key = SCRIPT_MODE_LISTS.get(lists.scriptMode ?? "");
  return key && (lists[key]?.length ?? 0) > 0 ? key : "words";
}

/** The list the captions are built from (see `activeListKey`). */
export function activeWords(lists: WordLists): Word[] {
  return lists[activeListKey(lists)] ?? lists.words;
}

/** The most words a caption holds, as grouping reads the style's value: whole, at least 1. */
export function captionLimit(wordsPerCaption: number): number {
  const n = Math.floor(Number(wordsPerCaption));
  return n >= 1 ? n : 1;
}

function closeCaption(words: Word[], startIndex: number): Caption {
  return {
    words,
    startIndex,
    start: words[0].start,
    end: words[words.length - 1].end,
    text: words.map((w) => w.text).join(" "),
  };
}

/**
 * Groups the words into captions by count and forced starts alone: a caption
 * closes when it holds the limit, or before a word with `line_start`.
 */
export function buildCaptions(words: readonly Word[], wordsPerCaption: number): Caption[] {
  const n = captionLimit(wordsPerCaption);
  const captions: Caption[] = [];
  let open: Word[] = [];
  let startIndex = 0;
  for (let i = 0; i < words.length; i++) {
    const word = words[i];
    if (open.length >= n || (open.length > 0 && word.line_start)) {
      captions.push(closeCaption(open, startIndex));
      open = [];
    }
    if (open.length === 0) startIndex = i;
    open.push(word);
  }
  if (open.length > 0) captions.push(closeCaption(open, startIndex));
  return captions;
}

/**
 * The captions of `words`, given those `before` built from `beforeWords` with
 * the same limit: captions whose words are the same records in the same
 * places are reused (an edit of one word rebuilds only its caption, and the
 * rows and clips of the others need no redraw). Grouping runs from a
 * caption's first word onwards, so a caption before the first changed word
 * stands, and from the first caption start inside the unchanged tail the rest
 * is the old grouping, moved by the change in length.
 */
export function updateCaptions(
  beforeWords: readonly Word[],
  before: readonly Caption[],
  words: readonly Word[],
  wordsPerCaption: number,
): Caption[] {
  const shared = Math.min(beforeWords.length, words.length);
  let head = 0;
  while (head < shared && beforeWords[head] === words[head]) head++;
  if (head === beforeWords.length && head === words.length) return before as Caption[];
  let tail = 0;
  while (tail < shared - head && beforeWords[beforeWords.length - 1 - tail] === words[words.length - 1 - tail]) tail++;
  const n = captionLimit(wordsPerCaption);
  // The first caption that does not end before the first changed word.
  let kept = 0;
  for (let lo = 0, hi = before.length; lo < hi;) {
    const mid = (lo + hi) >> 1;
    const c = before[mid];
    if (c.startIndex + c.words.length < head) lo = kept = mid + 1;
    else hi = mid;
  }
  const captions = before.slice(0, kept);
  const from =
    kept < before.length
      ? before[kept].startIndex
      : kept > 0
        ? before[kept - 1].startIndex + before[kept - 1].words.length
        : 0;
  const tailFrom = words.length - tail;
  const shift = words.length - beforeWords.length;
  let open: Word[] = [];
  let startIndex = from;
  for (let i = from; i < words.length; i++) {
    const word = words[i];
    if (open.length >= n || (open.length > 0 && word.line_start)) {
      captions.push(closeCaption(open, startIndex));
      open = [];
    }
    if (open.length === 0) {
      startIndex = i;
      const same = i >= tailFrom ? captionStartingAt(before, i - shift) : -1;
      if (same >= 0) {
        for (let j = same; j < before.length; j++)
          captions.push(shift === 0 ? before[j] : { ...before[j], startIndex: before[j].startIndex + shift });
        return captions;
      }
    }
    open.push(word);
  }
  if (open.length > 0) captions.push(closeCaption(open, startIndex));
  return captions;
}

/** The index of the caption whose first word is `index`, or -1. */
function captionStartingAt(captions: readonly Caption[], index: number): number {
  let lo = 0;
  let hi = captions.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const at = captions[mid].startIndex;
    if (at === index) return mid;
    if (at < index) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

/** The caption's text for editing, with the marker before every row break. */
export function captionEditText(caption: Caption): string {
  return caption.words.map((w, i) => (i > 0 && w.row_break ? `${LINE_BREAK_MARKER} ${w.text}` : w.text)).join(" ");
}

/** The words of an edited caption text; line ends count as markers. */
export function parseCaptionText(text: string): ParsedWord[] {
  const spaced = text.replace(/\r?\n/g, LINE_BREAK_MARKER).split(LINE_BREAK_MARKER).join(` ${LINE_BREAK_MARKER} `);
  const out: ParsedWord[] = [];
  let pending = false;
  for (const piece of spaced.split(/\s+/)) {
    if (piece === "") continue;
    if (piece === LINE_BREAK_MARKER) {
      pending = out.length > 0;
      continue;
    }
    out.push({ text: piece, rowBreak: pending });
    pending = false;
  }
  return out;
}

/** Replaces the selection with a marker, tidying the spaces around it; the caret goes after it. */
export function insertLineBreakMarker(text: string, selStart: number, selEnd: number): { text: string; caret: number } {
  const a = Math.max(0, Math.min(selStart, selEnd, text.length));
  const b = Math.min(text.length, Math.max(selStart, selEnd, 0));
  const before = text.slice(0, a).replace(/\s+$/, "");
  const after = text.slice(b).replace(/^\s+/, "");
  const head = before === "" ? `${LINE_BREAK_MARKER} ` : `${before} ${LINE_BREAK_MARKER} `;
  return { text: head + after, caret: head.length };
}

/**
 * Whether each kept word starts a new row, when the words at the other
 * indices are left out: a break on a left-out word moves to the next kept
 * word, and the first kept word never breaks.
 */
export function rowBreaksOfKept(words: readonly Word[], kept: readonly number[]): boolean[] {
  return kept.map((index, k) => {
    if (k === 0) return false;
    for (let j = Math.max(1, kept[k - 1] + 1); j <= index; j++) {
      if (words[j]?.row_break) return true;
    }
    return false;
  });
}

/** The caption's own style and position, as its first word carries them. */
export function captionOverrides(caption: Caption): { line_style?: Partial<CaptionStyle>; line_pos?: LinePos } {
  const first = caption.words[0];
  const out: { line_style?: Partial<CaptionStyle>; line_pos?: LinePos } = {};
  if (first?.line_style) out.line_style = first.line_style;
  if (first?.line_pos) out.line_pos = first.line_pos;
  return out;
}

/** With close-gaps on: the end held until just before the next caption across pauses of up to 2 s. */
export function closeGapEnd(end: number, nextStart?: number): number {
  if (nextStart === undefined || nextStart === null || !Number.isFinite(nextStart)) return end;
  const gap = nextStart - end;
  return gap > 0 && gap <= 2 ? nextStart - 0.001 : end;
}

/**
 * What a search by time needs of a caption list: each caption's latest end so
 * far (a caption dragged past its neighbour can end after a later one), and
 * whether the starts are in order. Taken once per list: a list is never
 * changed once built, an edit makes a new one.
 */
export interface CaptionReach {
  /** `reach[i]`: the latest end of captions 0 … i. */
  reach: Float64Array;
  ordered: boolean;
}

const reaches = new WeakMap<readonly { start: number; end: number }[], CaptionReach>();

export function captionReach(captions: readonly { start: number; end: number }[]): CaptionReach {
  const known = reaches.get(captions);
  if (known && known.reach.length === captions.length) return known;
  const reach = new Float64Array(captions.length);
  let ordered = true;
  let latest = -Infinity;
  for (let i = 0; i < captions.length; i++) {
    const c = captions[i];
    if (c.end > latest) latest = c.end;
    reach[i] = latest;
    if (i > 0 && !(c.start >= captions[i - 1].start)) ordered = false;
  }
  const made = { reach, ordered };
  reaches.set(captions, made);
  return made;
}

/** The first caption whose latest end so far is at least `t`: none before it can reach `t`. */
export function firstReaching(reach: Float64Array, t: number): number {
  let lo = 0;
  for (let hi = reach.length; lo < hi;) {
    const mid = (lo + hi) >> 1;
    if (reach[mid] >= t) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}
