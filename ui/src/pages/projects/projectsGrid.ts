// The projects grid draws only the rows near the view: a library of a
// thousand projects would otherwise build a thousand cards on every visit.
// Rows not drawn are stood in for by spacers of their height: the height
// measured when the row was last drawn, else the shortest row measured (most
// rows hold cards whose tags fit on one line).

/** The narrowest a column may be. */
export const CARD_MIN_WIDTH = 232;
/** Space between columns and between rows. */
export const GRID_GAP = 16;
/** Rows drawn beyond the view on either side, so a scroll or Tab finds cards ready. */
export const EXTRA_ROWS = 2;

/** As many columns of at least CARD_MIN_WIDTH as fit in `width`. */
export function gridColumns(width: number): number {
  return Math.max(1, Math.floor((width + GRID_GAP) / (CARD_MIN_WIDTH + GRID_GAP)));
}

/** A guess of a row's height plus the gap before any row was measured: a 16:9 picture and the card's four lines. */
export function estimatedPitch(width: number, columns: number): number {
  const column = Math.max(CARD_MIN_WIDTH, (width - (columns - 1) * GRID_GAP) / columns);
  return (column * 9) / 16 + 112 + GRID_GAP;
}

/**
 * The top of every row, then where a row after the last would start.
 * `measured` holds a row's height plus the gap for rows drawn before; the others are `pitch`.
 */
export function rowTops(rows: number, pitch: number, measured: ReadonlyMap<number, number>): number[] {
  const tops = [0];
  for (let r = 0; r < rows; r++) tops.push(tops[r] + (measured.get(r) ?? pitch));
  return tops;
}

/** The row at height `y` of the grid, clamped to the grid's rows. */
export function rowAt(tops: readonly number[], y: number): number {
  let lo = 0;
  let hi = tops.length - 2;
  if (hi < 0) return 0;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (tops[mid] <= y) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** The rows in view between `top` and `top + height` (grid coordinates), with EXTRA_ROWS either side. */
export function windowRows(tops: readonly number[], top: number, height: number): { first: number; last: number } {
  const rows = tops.length - 1;
  if (rows <= 0) return { first: 0, last: -1 };
  return {
    first: Math.max(0, rowAt(tops, top) - EXTRA_ROWS),
    last: Math.min(rows - 1, rowAt(tops, top + Math.max(0, height)) + EXTRA_ROWS),
  };
}

export interface RowRun {
  /** First row drawn. */
  start: number;
  /** The row after the last one drawn. */
  end: number;
}

/**
 * The rows to draw as runs of neighbours: the window, and rows kept wherever
 * they lie (the card with its menu open, being renamed or holding the focus).
 */
export function drawnRuns(rows: number, window: { first: number; last: number }, keep: Iterable<number>): RowRun[] {
  const wanted = new Set<number>();
  for (let r = Math.max(0, window.first); r <= Math.min(rows - 1, window.last); r++) wanted.add(r);
  for (const r of keep) if (Number.isInteger(r) && r >= 0 && r < rows) wanted.add(r);
  const runs: RowRun[] = [];
  for (const r of [...wanted].sort((a, b) => a - b)) {
    const last = runs[runs.length - 1];
    if (last && last.end === r) last.end = r + 1;
    else runs.push({ start: r, end: r + 1 });
  }
  return runs;
}

/** The spacer standing in for rows [from, to): their heights and gaps, less the one gap the layout puts after it. */
export function spacerHeight(tops: readonly number[], from: number, to: number): number {
  return to > from ? tops[to] - tops[from] - GRID_GAP : 0;
}
