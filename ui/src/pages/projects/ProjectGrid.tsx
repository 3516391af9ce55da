import { Fragment, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from "react";
import { useLatest } from "../../lib/useLatest";
import type { ProjectRecord } from "../../model/projects";
import { GRID_GAP, drawnRuns, estimatedPitch, gridColumns, rowTops, spacerHeight, windowRows } from "./projectsGrid";

export interface ProjectGridProps {
  /** The page's scrolling area that holds the grid. */
  scrollRef: RefObject<HTMLElement | null>;
  /** The projects shown, in order; the new-project card comes before them. */
  records: readonly ProjectRecord[];
  /** Projects whose cards stay drawn wherever the view is (an open menu, a rename). */
  keep: ReadonlyArray<string | null>;
  newCard: ReactNode;
  card: (record: ProjectRecord) => ReactNode;
}

interface GridView {
  columns: number;
  first: number;
  last: number;
  /** Counts changes of the measured row heights, so they draw again. */
  learned: number;
}

interface Heights {
  records: readonly ProjectRecord[] | null;
  columns: number;
  /** Height plus gap of rows not measured yet. */
  pitch: number;
  /** Height plus gap of each row drawn so far, for this list and this number of columns. */
  rows: Map<number, number>;
}

const NO_ROWS: ReadonlyMap<number, number> = new Map();

/** The grid of project cards, drawing only the rows near the view. */
export function ProjectGrid({ scrollRef, records, keep, newCard, card }: ProjectGridProps) {
  const gridRef = useRef<HTMLDivElement>(null);
  const heights = useRef<Heights>({ records: null, columns: 0, pitch: 0, rows: new Map() });
  const [view, setView] = useState<GridView>({ columns: 1, first: 0, last: 0, learned: 0 });
  const [focusId, setFocusId] = useState<string | null>(null);

  // Where each project sits among the grid's items.
  const index = useMemo(() => new Map(records.map((r, i) => [r.id, i + 1])), [records]);
  const count = records.length + 1;
  const { columns } = view;
  const rows = Math.ceil(count / columns);
  const h = heights.current;
  const current = h.records === records && h.columns === columns;
  const tops = rowTops(rows, current ? h.pitch : estimatedPitch(0, columns), current ? h.rows : NO_ROWS);

  const rowOf = (id: string | null) => {
    const i = id === null ? undefined : index.get(id);
    return i === undefined ? -1 : Math.floor(i / columns);
  };
  const kept = keep.map(rowOf);
  // The focused card keeps its neighbours too, so Tab and Shift+Tab go on to the next card as before.
  const focusRow = rowOf(focusId);
  if (focusRow >= 0) kept.push(focusRow - 1, focusRow, focusRow + 1);
  const runs = drawnRuns(rows, view, kept);

  const measure = useLatest(() => {
    const grid = gridRef.current;
    const body = scrollRef.current;
    if (!grid || !body) return;
    const width = grid.clientWidth;
    const cols = gridColumns(width);
    const hs = heights.current;
    if (hs.records !== records || hs.columns !== cols) {
      hs.records = records;
      hs.columns = cols;
      hs.rows = new Map();
      hs.pitch = estimatedPitch(width, cols);
    }
    let learned = false;
    // Rows drawn for another list or column count tell nothing about this one.
    if (cols === columns) {
      for (const el of grid.children) {
        const row = (el as HTMLElement).dataset.row;
        if (row === undefined) continue;
        const pitch = el.getBoundingClientRect().height + GRID_GAP;
        const old = hs.rows.get(Number(row));
        if (old === undefined || Math.abs(old - pitch) > 0.5) {
          hs.rows.set(Number(row), pitch);
          learned = true;
        }
      }
      if (learned) hs.pitch = Math.min(...hs.rows.values());
    }
    const all = rowTops(Math.ceil(count / cols), hs.pitch, hs.rows);
    const top = body.getBoundingClientRect().top - grid.getBoundingClientRect().top;
    const { first, last } = windowRows(all, top, body.clientHeight || window.innerHeight);
    setView((v) =>
      v.columns === cols && v.first === first && v.last === last && !learned
        ? v
        : { columns: cols, first, last, learned: v.learned + (learned ? 1 : 0) },
    );
  });

  // After every drawing: the rows just drawn may change what the view needs.
  useLayoutEffect(() => measure.current());

  useEffect(() => {
    const body = scrollRef.current;
    if (!body) return;
    const onScroll = () => measure.current();
    body.addEventListener("scroll", onScroll, { passive: true });
    const resize = typeof ResizeObserver === "function" ? new ResizeObserver(onScroll) : null;
    resize?.observe(body);
    return () => {
      body.removeEventListener("scroll", onScroll);
      resize?.disconnect();
    };
  }, [measure, scrollRef]);

  const template = `repeat(${columns}, minmax(0, 1fr))`;
  const parts: ReactNode[] = [];
  let next = 0;
  for (const run of runs) {
    if (run.start > next)
      parts.push(
        <div
          key={`gap-${next}`}
          className="projects__gap"
          aria-hidden="true"
          style={{ height: spacerHeight(tops, next, run.start) }}
        />,
      );
    for (let r = run.start; r < run.end; r++) {
      const cells: ReactNode[] = [];
      for (let i = r * columns; i < Math.min(count, (r + 1) * columns); i++) {
        cells.push(i === 0 ? <Fragment key="new">{newCard}</Fragment> : card(records[i - 1]));
      }
      parts.push(
        <div key={`row-${r}`} className="projects__row" data-row={r} style={{ gridTemplateColumns: template }}>
          {cells}
        </div>,
      );
    }
    next = run.end;
  }
  if (rows > next)
    parts.push(
      <div
        key={`gap-${next}`}
        className="projects__gap"
        aria-hidden="true"
        style={{ height: spacerHeight(tops, next, rows) }}
      />,
    );

  return (
    <div
      ref={gridRef}
      className="projects__grid"
      onFocus={(e) =>
        setFocusId((e.target as HTMLElement).closest<HTMLElement>("[data-project-id]")?.dataset.projectId ?? null)
      }
      onBlur={(e) => {
        if (!(e.relatedTarget instanceof Node) || !e.currentTarget.contains(e.relatedTarget)) setFocusId(null);
      }}
    >
      {parts}
    </div>
  );
}
