import { describe, expect, it } from "vitest";
import { EXTRA_ROWS, GRID_GAP, drawnRuns, gridColumns, rowAt, rowTops, spacerHeight, windowRows } from "./projectsGrid";

describe("projects grid", () => {
  it.each([
    [0, 1],
    [479, 1],
    [480, 2],
    [1636, 6],
    [1637, 6],
    [1728, 7],
  ])("fits columns of at least 232 px with 16 px gaps: %d px gives %d", (width, columns) => {
    expect(gridColumns(width)).toBe(columns);
  });

  // Five rows 250 apart, except row 2, drawn before with tags on two lines.
  const tops = rowTops(5, 250, new Map([[2, 272]]));

  it("places rows by their measured heights, the others by the pitch", () => {
    expect(tops).toEqual([0, 250, 500, 772, 1022, 1272]);
    expect([-5, 0, 249.9, 250, 771, 772, 5000].map((y) => rowAt(tops, y))).toEqual([0, 0, 0, 1, 2, 3, 4]);
    expect(rowAt([0], 100)).toBe(0);
  });

  it("draws the rows in view with a margin either side, inside the grid", () => {
    expect(EXTRA_ROWS).toBe(2);
    expect(windowRows(tops, 0, 300)).toEqual({ first: 0, last: 3 });
    expect(windowRows(tops, 1100, 300)).toEqual({ first: 2, last: 4 });
    expect(windowRows(tops, -400, 0)).toEqual({ first: 0, last: 2 });
    expect(windowRows([0], 0, 900)).toEqual({ first: 0, last: -1 });
  });

  it("keeps far rows as runs of their own, merging neighbours and dropping rows outside the grid", () => {
    expect(drawnRuns(100, { first: 40, last: 45 }, [2, 3, 46, -1, 100, 7.5])).toEqual([
      { start: 2, end: 4 },
      { start: 40, end: 47 },
    ]);
    expect(drawnRuns(0, { first: 0, last: -1 }, [0])).toEqual([]);
  });

  it("sizes a spacer so the row after it lands where it would", () => {
    // The layout adds a gap after the spacer: rows 0..2 stand in for 772 less one gap.
    expect(spacerHeight(tops, 0, 3)).toBe(772 - GRID_GAP);
    expect(spacerHeight(tops, 3, 5)).toBe(500 - GRID_GAP);
    expect(spacerHeight(tops, 2, 2)).toBe(0);
  });
});
