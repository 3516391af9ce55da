// The two rewriting windows' texts and the arithmetic of their lists (both
// draw only the rows near the view).

/** Shown when a save or a sentence commit finds its word list replaced (by a transcription, translation or romanisation). */
export const CHANGED_WHILE_OPEN =
  "The captions changed while this window was open, so nothing was applied. Close it and open it again to edit the new captions.";

export const CAPTION_ROW_HEIGHT = 44;
/** Rows drawn above the first visible one. */
const ROWS_BEFORE = 6;
/** Rows drawn besides the visible ones. */
const ROWS_EXTRA = 12;
/** Rows drawn before the list has been measured. */
const FIRST_ROWS = 41;

/** The rows of the Caption editor's list that are drawn: [first, end). Null height: not measured yet. */
export function captionRowsInView(
  scrollTop: number,
  height: number | null,
  count: number,
): { first: number; end: number } {
  if (height === null) return { first: 0, end: Math.min(count, FIRST_ROWS) };
  const first = Math.min(count, Math.max(0, Math.floor(scrollTop / CAPTION_ROW_HEIGHT) - ROWS_BEFORE));
  const end = Math.min(count, first + Math.ceil(height / CAPTION_ROW_HEIGHT) + ROWS_EXTRA);
  return { first, end };
}

/** The scroll offset that centres row `index` in a list of `height`. */
export function centredOffset(index: number, height: number): number {
  return Math.max(0, index * CAPTION_ROW_HEIGHT + CAPTION_ROW_HEIGHT / 2 - height / 2);
}

/** A sentence row's height before it has been drawn, when no row has been measured yet. */
const SENTENCE_ROW_GUESS = 52;
/** Pixels of rows drawn beyond each edge of the Sentence Editor's view, once it has been painted. */
export const SENTENCE_OVERSCAN = 400;
/** Sentence rows drawn before the list has been measured: about what its first view holds. */
const FIRST_SENTENCES = 14;

/**
 * Where each sentence row starts in the list (one more entry: the end), from
 * the heights measured so far; a row not drawn yet counts as the measured
 * rows' average.
 */
export function sentenceOffsets(count: number, heights: ReadonlyMap<number, number>): number[] {
  let sum = 0;
  let n = 0;
  for (const [row, h] of heights) {
    if (row >= count) continue;
    sum += h;
    n += 1;
  }
  const guess = n > 0 ? sum / n : SENTENCE_ROW_GUESS;
  const offsets = new Array<number>(count + 1);
  offsets[0] = 0;
  for (let i = 0; i < count; i++) offsets[i + 1] = offsets[i] + (heights.get(i) ?? guess);
  return offsets;
}

/**
 * The sentence rows drawn for a scroll position, with `overscan` pixels of
 * rows beyond each edge: [first, end). Null height: not measured yet.
 */
export function sentenceRowsInView(
  offsets: readonly number[],
  scrollTop: number,
  height: number | null,
  overscan = SENTENCE_OVERSCAN,
): { first: number; end: number } {
  const count = offsets.length - 1;
  if (height === null) return { first: 0, end: Math.min(count, FIRST_SENTENCES) };
  // The first row ending below the drawn stretch's top, and the first starting below its bottom.
  const firstBelow = (y: number, from: number) => {
    let lo = from;
    let hi = count;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (offsets[mid + 1] <= y) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  const first = firstBelow(scrollTop - overscan, 0);
  let end = first;
  while (end < count && offsets[end] < scrollTop + height + overscan) end++;
  return { first, end };
}
