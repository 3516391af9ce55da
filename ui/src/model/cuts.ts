import { buildCaptions } from "./captions";
import type { Word } from "./word";

/** A stretch of the source media in seconds. */
export interface TimeRange {
  start: number;
  end: number;
}

export interface PauseSettings {
  minPause: number;
  padding: number;
}

export const DEFAULT_PAUSE_SETTINGS: Readonly<PauseSettings> = Object.freeze({ minPause: 0.6, padding: 0.12 });

export interface FillerCount {
  text: string;
  count: number;
}

export interface FillerCutResult {
  words: Word[];
  cuts: TimeRange[];
  removed: number;
}

/** Normalised filler forms. */
export const FILLER_WORDS: ReadonlySet<string> = new Set([
  "um",
  "umm",
  "ummm",
  "uh",
  "uhh",
  "uhhh",
  "uhm",
  "uhmm",
  "er",
  "err",
  "erm",
  "ah",
  "ahh",
  "hmm",
  "hmmm",
  "hm",
  "mm",
  "mmm",
  "eh",
]);

const TINY = 1e-6;
// Sums of seconds pick up rounding noise; comparisons against a threshold allow for it.
const NOISE = 1e-9;
const MIN_CUT = 0.1;
const WORD_GUARD = 0.02;

/** Clamped to [0, limit], empty ranges dropped, sorted by start, touching and overlapping ranges merged. */
export function normalizeRanges(ranges: readonly TimeRange[], limit: number = Infinity): TimeRange[] {
  const clamped = ranges
    .map((r) => ({ start: Math.max(0, r.start), end: Math.min(limit, r.end) }))
    .filter((r) => r.end - r.start > TINY)
    .sort((a, b) => a.start - b.start);
  const out: TimeRange[] = [];
  for (const r of clamped) {
    const last = out[out.length - 1];
    if (last && r.start <= last.end + TINY) last.end = Math.max(last.end, r.end);
    else out.push({ ...r });
  }
  return out;
}

export function totalLength(ranges: readonly TimeRange[]): number {
  return ranges.reduce((sum, r) => sum + (r.end - r.start), 0);
}

/** The range with start ≤ t < end in a sorted list, or nothing. */
export function rangeAt(ranges: readonly TimeRange[], t: number): TimeRange | undefined {
  for (const r of ranges) {
    if (r.start > t) return undefined;
    if (t < r.end) return r;
  }
  return undefined;
}

/** What is left of `ranges` once every range of `remove` is taken away; ranges that only touch stay whole. */
export function subtractRanges(ranges: readonly TimeRange[], remove: readonly TimeRange[]): TimeRange[] {
  let out: TimeRange[] = ranges.map((r) => ({ start: r.start, end: r.end }));
  for (const cut of remove) {
    out = out.flatMap((r) => {
      if (!(cut.start < r.end && cut.end > r.start)) return [r];
      const parts: TimeRange[] = [];
      if (cut.start > r.start) parts.push({ start: r.start, end: cut.start });
      if (cut.end < r.end) parts.push({ start: cut.end, end: r.end });
      return parts;
    });
  }
  return out;
}

/**
 * The silences between speech worth cutting: at least `minPause` long before
 * padding, shrunk by `padding` except at the media's edges, and never over a
 * transcribed word.
 */
export function findPauseCuts(
  speech: readonly TimeRange[],
  words: readonly Word[],
  duration: number,
  settings: PauseSettings = DEFAULT_PAUSE_SETTINGS,
): TimeRange[] {
  const { minPause, padding } = settings;
  const silences: TimeRange[] = [];
  let cursor = 0;
  for (const r of normalizeRanges(speech, duration)) {
    if (r.start - cursor >= minPause - NOISE) silences.push({ start: cursor, end: r.start });
    cursor = Math.max(cursor, r.end);
  }
  if (duration - cursor >= minPause - NOISE) silences.push({ start: cursor, end: duration });
  const padded = silences
    .map((s) => ({
      start: s.start === 0 ? 0 : s.start + padding,
      end: s.end === duration ? duration : s.end - padding,
    }))
    .filter((s) => s.end - s.start >= MIN_CUT - NOISE);
  const guarded = words.map((w) => ({ start: w.start - WORD_GUARD, end: w.end + WORD_GUARD }));
  return normalizeRanges(subtractRanges(padded, guarded), duration).filter((r) => r.end - r.start >= MIN_CUT - NOISE);
}

/** Lower case, NFKC, letters only (any script). */
export function fillerForm(text: string): string {
  return text.toLowerCase().normalize("NFKC").replace(/\P{L}/gu, "");
}

export function isFiller(text: string): boolean {
  return FILLER_WORDS.has(fillerForm(text));
}

/** Filler words by form, most frequent first; ties in order of first appearance. */
export function fillerStats(words: readonly Word[]): FillerCount[] {
  const counts = new Map<string, number>();
  for (const w of words) {
    const form = fillerForm(w.text);
    if (FILLER_WORDS.has(form)) counts.set(form, (counts.get(form) ?? 0) + 1);
  }
  return [...counts].map(([text, count]) => ({ text, count })).sort((a, b) => b.count - a.count);
}

/**
 * Removes the filler words whose form is in `forms` and cuts their time. The
 * captions keep their grouping, and a removed word's own style, position and
 * row break move to the next kept word.
 */
export function cutFillerWords(
  words: Word[],
  cuts: TimeRange[],
  wordsPerCaption: number,
  duration: number,
  forms: ReadonlySet<string> | readonly string[],
): FillerCutResult {
  const wanted = new Set(forms);
  const removed = words.map((w) => isFiller(w.text) && wanted.has(fillerForm(w.text)));
  const count = removed.filter(Boolean).length;
  if (count === 0) return { words, cuts, removed: 0 };

  const pinned = new Set<number>();
  for (const caption of buildCaptions(words, wordsPerCaption)) {
    const end = caption.startIndex + caption.words.length;
    let holds = false;
    let firstKept = -1;
    for (let i = caption.startIndex; i < end; i++) {
      if (removed[i]) holds = true;
      else if (firstKept < 0) firstKept = i;
    }
    if (!holds) continue;
    if (firstKept >= 0) pinned.add(firstKept);
    if (end < words.length) pinned.add(end);
  }

  const kept: Word[] = [];
  const newCuts: TimeRange[] = [];
  let style: Word["line_style"];
  let pos: Word["line_pos"];
  let rowBreak = false;
  words.forEach((word, i) => {
    if (removed[i]) {
      newCuts.push({ start: word.start, end: word.end });
      if (word.line_style) style = word.line_style;
      if (word.line_pos) pos = word.line_pos;
      if (word.row_break) rowBreak = true;
      return;
    }
    let next = word;
    const take = (patch: Partial<Word>) => {
      next = next === word ? { ...word, ...patch } : Object.assign(next, patch);
    };
    if (style && !word.line_style) take({ line_style: style, line_start: true });
    if (pos && !word.line_pos) take({ line_pos: pos, line_start: true });
    if (rowBreak && !word.row_break) take({ row_break: true });
    if (pinned.has(i) && !next.line_start) take({ line_start: true });
    style = undefined;
    pos = undefined;
    rowBreak = false;
    kept.push(next);
  });
  return { words: kept, cuts: normalizeRanges([...cuts, ...newCuts], duration), removed: count };
}

/** The stretches that remain between the cuts, both ends on the frame grid. */
export function keptRanges(cuts: readonly TimeRange[], duration: number, fps: number): TimeRange[] {
  const rate = Number.isFinite(fps) && fps > 0 ? fps : 30;
  const snap = (x: number) => Math.round(x * rate) / rate;
  const out: TimeRange[] = [];
  let cursor = 0;
  for (const cut of normalizeRanges(cuts, duration)) {
    const start = snap(cut.start);
    if (start > cursor + NOISE) out.push({ start: cursor, end: start });
    cursor = Math.max(cursor, snap(cut.end));
  }
  const end = snap(duration);
  if (end > cursor + NOISE) out.push({ start: cursor, end });
  return out;
}

/** A source time on the cut timeline: the kept length before it. */
export function cutTimeOf(kept: readonly TimeRange[], t: number): number {
  let before = 0;
  for (const r of kept) {
    if (t < r.start) return before;
    if (t <= r.end) return before + (t - r.start);
    before += r.end - r.start;
  }
  return before;
}

/** Copies of the words on the cut timeline; a word left shorter than 0.01 s lay inside a cut and is dropped. */
export function mapWordsToCut(words: readonly Word[], kept: readonly TimeRange[]): Word[] {
  const out: Word[] = [];
  for (const w of words) {
    const start = cutTimeOf(kept, w.start);
    const end = cutTimeOf(kept, w.end);
    if (end - start < 0.01) continue;
    out.push({ ...w, start, end });
  }
  return out;
}

/**
 * The words as a file of the cut video times them, the subtitles of the
 * editor and of batch mode alike: on the cut timeline while there are cuts
 * (the kept stretches on the media's frame grid), else as they are.
 */
export function wordsOnCut(
  words: readonly Word[],
  cuts: readonly TimeRange[],
  media: { duration: number; fps: number } | null,
): readonly Word[] {
  if (!media || cuts.length === 0) return words;
  return mapWordsToCut(words, keptRanges(cuts, media.duration, media.fps));
}
