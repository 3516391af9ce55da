import { describe, expect, it } from "vitest";
import { EXTRA_ROWS, FIRST_CARDS, gridPieces, windowRows, type GridMeasure, type GridPiece } from "./gridWindow";

// Rows 150 px tall with a 10 px gap: a pitch of 160, two columns, a view of 640 (four rows).
const at = (viewTop: number, over: Partial<GridMeasure> = {}): GridMeasure => ({
  columns: 2,
  rowHeight: 150,
  pitch: 160,
  viewTop,
  viewHeight: 640,
  ...over,
});

/** The grid's height as the pieces lay it out: rows and spacers, a gap between each two. */
function laidOut(pieces: GridPiece[], m: GridMeasure): number {
  const gap = m.pitch - m.rowHeight;
  const heights: number[] = [];
  for (const p of pieces) {
    if (p.kind === "spacer") heights.push(p.height);
    else for (let r = Math.floor(p.from / m.columns); r * m.columns < p.to; r++) heights.push(m.rowHeight);
  }
  return heights.reduce((a, b) => a + b, 0) + gap * Math.max(0, heights.length - 1);
}
const drawn = (pieces: GridPiece[]) => pieces.flatMap((p) => (p.kind === "cards" ? [[p.from, p.to]] : []));

describe("the template grid's window", () => {
  it.each([
    // [what, cards, measure, rows drawn]
    ["at the top: the view's rows and EXTRA_ROWS below", 128, at(0), [0, 4 + EXTRA_ROWS]],
    ["scrolled to the middle", 128, at(20 * 160 + 40), [20 - EXTRA_ROWS, 24 + EXTRA_ROWS]],
    ["scrolled to the end", 128, at(64 * 160 - 10 - 640), [64 - 4 - 1 - EXTRA_ROWS, 63]],
    ["past the end (a shrunk list before the scroll clamps)", 12, at(5000), [5 - EXTRA_ROWS, 5]],
    ["fewer cards than a view", 5, at(0), [0, 2]],
    ["one card", 1, at(0), [0, 0]],
    [
      "a narrower panel: shorter rows, more of them drawn",
      128,
      at(0, { rowHeight: 90, pitch: 100 }),
      [0, 6 + EXTRA_ROWS],
    ],
    ["a taller view", 128, at(0, { viewHeight: 1200 }), [0, 7 + EXTRA_ROWS]],
    ["three columns", 128, at(0, { columns: 3 }), [0, 4 + EXTRA_ROWS]],
    ["no cards", 0, at(0), [0, -1]],
  ] as const)("%s", (_what, count, m, [first, last]) => {
    expect(windowRows(count, m)).toEqual({ first, last });
  });

  it("the spacers stand for the rows not drawn: the grid is as tall as with every card, wherever it is scrolled", () => {
    for (const [count, m] of [
      [128, at(0)],
      [128, at(3000)],
      [128, at(9600)],
      [127, at(3000, { columns: 3, rowHeight: 133.4375, pitch: 143.4375 })],
      [7, at(0)],
    ] as const) {
      const full: GridPiece[] = [{ kind: "cards", from: 0, to: count }];
      const pieces = gridPieces(count, m, "measured", null);
      expect(laidOut(pieces, m)).toBeCloseTo(laidOut(full, m), 6);
      // Cards drawn in order, each once, runs of whole rows.
      const runs = drawn(pieces);
      runs.forEach(([from, to], i) => {
        expect(from % m.columns).toBe(0);
        expect(to).toBeGreaterThan(from);
        if (i > 0) expect(from).toBeGreaterThan(runs[i - 1][1]);
      });
    }
    const mid = gridPieces(128, at(20 * 160), "measured", null);
    expect(mid.map((p) => p.kind)).toEqual(["spacer", "cards", "spacer"]);
    expect(mid[0]).toMatchObject({ firstRow: 0, rows: 18, height: 18 * 160 - 10 });
    expect(drawn(mid)).toEqual([[36, 54]]);
  });

  it("the focused card's row and its neighbours stay drawn when scrolled away; the end of the grid has no spacer", () => {
    const pieces = gridPieces(128, at(0), "measured", 101);
    expect(drawn(pieces)).toEqual([
      [0, 14],
      [98, 104],
    ]);
    expect(pieces.at(-1)).toMatchObject({ kind: "spacer", firstRow: 52, rows: 12 });
    expect(drawn(gridPieces(128, at(0), "measured", 13))).toEqual([[0, 16]]);
    const end = gridPieces(128, at(64 * 160 - 650), "measured", null);
    expect(end.at(-1)).toMatchObject({ kind: "cards", to: 128 });
  });

  it("before a measure a few cards; with a measure of no layout (a hidden or layout-less page) every card", () => {
    expect(gridPieces(128, null, "unmeasured", null)).toEqual([{ kind: "cards", from: 0, to: FIRST_CARDS }]);
    expect(gridPieces(3, null, "unmeasured", null)).toEqual([{ kind: "cards", from: 0, to: 3 }]);
    for (const m of [null, at(0, { viewHeight: 0 }), at(0, { rowHeight: 0, pitch: 0 }), at(0, { columns: 0 })]) {
      expect(gridPieces(128, m, "measured", null)).toEqual([{ kind: "cards", from: 0, to: 128 }]);
    }
    expect(gridPieces(0, at(0), "measured", null)).toEqual([]);
  });
});
