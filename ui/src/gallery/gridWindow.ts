// The template grid keeps in the document only the rows of cards near the
// view: every change of the page's font set restyles every element of the
// page, and the grid would otherwise be most of them. The rows not drawn are
// stood in for by spacers of exactly their height, so the grid scrolls, and
// is as tall, as with every card drawn. The CSS grid fixes the card size: all
// rows are as tall, and their height and pitch are measured from the page.

/** Rows drawn beyond the view on either side, so a wheel turn or Tab finds cards ready. */
export const EXTRA_ROWS = 2;
/** Cards drawn before anything was measured: enough for a row or two, to measure them. */
export const FIRST_CARDS = 8;

/** What the page says of the grid, read once it is laid out. */
export interface GridMeasure {
  /** Cards per row. */
  columns: number;
  /** One row's height. */
  rowHeight: number;
  /** From one row's top to the next one's: the height and the gap between rows. */
  pitch: number;
  /** The top of the view in the grid's row coordinates (0 = the first row's top). */
  viewTop: number;
  /** The view's height. */
  viewHeight: number;
}

/** Rows [first, last] drawn; `last < first` when there are none. */
export interface RowSpan {
  first: number;
  last: number;
}

/** The rows of `count` cards in `columns` columns. */
export function rowCount(count: number, columns: number): number {
  return count > 0 && columns > 0 ? Math.ceil(count / columns) : 0;
}

/** Whether a measure tells anything: a page without a layout (or a hidden panel) measures zeros. */
export function measured(m: GridMeasure | null): m is GridMeasure {
  return (
    m !== null &&
    Number.isInteger(m.columns) &&
    m.columns > 0 &&
    m.rowHeight > 0 &&
    m.pitch >= m.rowHeight &&
    m.viewHeight > 0 &&
    Number.isFinite(m.viewTop)
  );
}

/** The rows in view for a measure and a card count, with EXTRA_ROWS either side. */
export function windowRows(count: number, m: GridMeasure, extra = EXTRA_ROWS): RowSpan {
  const rows = rowCount(count, m.columns);
  if (rows === 0) return { first: 0, last: -1 };
  const rowAt = (y: number) => Math.min(rows - 1, Math.max(0, Math.floor(y / m.pitch)));
  return {
    first: Math.max(0, rowAt(m.viewTop) - extra),
    last: Math.min(rows - 1, rowAt(m.viewTop + m.viewHeight) + extra),
  };
}

/** One piece of the drawn grid: a run of drawn rows, or a spacer for rows not drawn. */
export type GridPiece =
  { kind: "cards"; from: number; to: number } | { kind: "spacer"; firstRow: number; rows: number; height: number };

/**
 * The grid as drawn: the window's rows, and the rows around the focused card
 * wherever it lies (so the focus, and Tab's place in the order, stay), as card
 * ranges [from, to) in grid order between spacers. A spacer fills one grid row
 * of its own, so it stands for `rows` rows less the one gap the grid puts
 * after it. With no measure yet, the first FIRST_CARDS cards; with a measure
 * that tells nothing (no layout), every card.
 */
export function gridPieces(
  count: number,
  m: GridMeasure | null,
  state: "unmeasured" | "measured",
  focusIndex: number | null,
): GridPiece[] {
  if (count <= 0) return [];
  if (state === "unmeasured") return [{ kind: "cards", from: 0, to: Math.min(count, FIRST_CARDS) }];
  if (!measured(m)) return [{ kind: "cards", from: 0, to: count }];
  const rows = rowCount(count, m.columns);
  const span = windowRows(count, m);
  const wanted = new Set<number>();
  for (let r = span.first; r <= span.last; r++) wanted.add(r);
  // The focused card's row and its neighbours, so Tab and Shift+Tab from it reach the cards beside it.
  if (focusIndex !== null && focusIndex >= 0 && focusIndex < count) {
    const row = Math.floor(focusIndex / m.columns);
    for (let r = Math.max(0, row - 1); r <= Math.min(rows - 1, row + 1); r++) wanted.add(r);
  }
  const gap = m.pitch - m.rowHeight;
  const pieces: GridPiece[] = [];
  let next = 0;
  const spacer = (from: number, to: number) => {
    if (to > from)
      pieces.push({ kind: "spacer", firstRow: from, rows: to - from, height: (to - from) * m.pitch - gap });
  };
  for (const r of [...wanted].sort((a, b) => a - b)) {
    spacer(next, r);
    const last = pieces[pieces.length - 1];
    const from = r * m.columns;
    const to = Math.min(count, from + m.columns);
    if (last?.kind === "cards" && last.to === from) last.to = to;
    else pieces.push({ kind: "cards", from, to });
    next = r + 1;
  }
  spacer(next, rows);
  return pieces;
}
