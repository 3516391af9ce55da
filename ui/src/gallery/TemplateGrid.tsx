// The template panel's grid of cards, drawn only near the view of the element
// that scrolls it, its parent (gridWindow.ts):
// the rows out of view are spacers of their exact height, so the scroll
// height, the scroll position and the look are those of the full grid. Tab
// and Shift+Tab reach the cards in the full grid's order: a Tab into the grid
// lands on its first card, a Shift+Tab into it on its last, drawn for it.
import { useLayoutEffect, useRef, useState, type FocusEvent, type ReactNode } from "react";
import { isTab, tabStops } from "../controls/overlayList";
import { useLatest } from "../lib/useLatest";
import { SAVED_TEMPLATE_CATEGORY, type CaptionTemplate } from "../templates/builtIn";
import { gridPieces, measured, type GridMeasure } from "./gridWindow";
import { TemplateCard } from "./TemplateCard";

export interface TemplateGridProps {
  /** The templates shown, in order. */
  grid: readonly CaptionTemplate[];
  applied: string | null;
  favourites: ReadonlySet<string>;
  onApply: (template: CaptionTemplate) => void;
  onToggleFavourite: (name: string) => void;
  onDelete: (name: string) => void;
}

type View = { state: "unmeasured"; m: null } | { state: "measured"; m: GridMeasure | null };

function sameMeasure(a: GridMeasure | null, b: GridMeasure | null): boolean {
  if (a === null || b === null) return a === b;
  const near = (x: number, y: number) => Math.abs(x - y) < 0.01;
  return (
    a.columns === b.columns &&
    near(a.rowHeight, b.rowHeight) &&
    near(a.pitch, b.pitch) &&
    near(a.viewTop, b.viewTop) &&
    near(a.viewHeight, b.viewHeight)
  );
}

/** The grid's columns, row height, pitch and the view's place, as laid out now. */
function measureGrid(grid: HTMLElement, view: HTMLElement): GridMeasure | null {
  const cell = grid.querySelector<HTMLElement>(":scope > .tcard-cell");
  if (!cell) return null;
  const cs = getComputedStyle(grid);
  const columns = cs.gridTemplateColumns.split(/\s+/).filter((t) => t !== "" && t !== "none").length;
  const rowHeight = cell.getBoundingClientRect().height;
  const g = grid.getBoundingClientRect();
  const firstRowTop = g.top + grid.clientTop + (parseFloat(cs.paddingTop) || 0);
  return {
    columns,
    rowHeight,
    pitch: rowHeight + (parseFloat(cs.rowGap) || 0),
    viewTop: view.getBoundingClientRect().top + view.clientTop - firstRowTop,
    viewHeight: view.clientHeight,
  };
}

const keyOf = (t: CaptionTemplate) => `${t.category === SAVED_TEMPLATE_CATEGORY ? "mine" : "built"}:${t.name}`;

export function TemplateGrid({ grid, applied, favourites, onApply, onToggleFavourite, onDelete }: TemplateGridProps) {
  const gridRef = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<View>({ state: "unmeasured", m: null });
  // The card holding the focus (by name), and a focus still to give once its card is drawn.
  const [focusName, setFocusName] = useState<string | null>(null);
  const pendingFocus = useRef<{ name: string; last: boolean } | null>(null);
  const tabbing = useRef<{ back: boolean } | null>(null);

  const measure = useLatest(() => {
    const el = gridRef.current;
    const body = el?.parentElement;
    if (!el || !body) return;
    const m = measureGrid(el, body);
    setView((v) => {
      // A hidden panel measures zeros: it keeps the rows it had.
      if (!measured(m)) return v.state === "unmeasured" ? { state: "measured", m: null } : v;
      return v.state === "measured" && sameMeasure(v.m, m) ? v : { state: "measured", m };
    });
  });

  // After every drawing: a new list, or the rows just drawn, may change what the view needs.
  useLayoutEffect(() => {
    measure.current();
    const want = pendingFocus.current;
    if (!want) return;
    const cell = [...(gridRef.current?.children ?? [])].find((c) => (c as HTMLElement).dataset.template === want.name);
    if (!cell) return;
    pendingFocus.current = null;
    const all = tabStops(cell);
    (want.last ? all.at(-1) : all[0])?.focus();
  });

  useLayoutEffect(() => {
    const el = gridRef.current;
    const body = el?.parentElement;
    if (!body || !el) return;
    const onScroll = () => measure.current();
    // Tab's focus move follows its keydown in the same task: the mark lasts until the next one.
    const onKey = (e: KeyboardEvent) => {
      if (!isTab(e)) return;
      tabbing.current = { back: e.shiftKey };
      setTimeout(() => (tabbing.current = null), 0);
    };
    body.addEventListener("scroll", onScroll, { passive: true });
    window.addEventListener("keydown", onKey, true);
    const resize = typeof ResizeObserver === "function" ? new ResizeObserver(onScroll) : null;
    resize?.observe(body);
    resize?.observe(el);
    return () => {
      body.removeEventListener("scroll", onScroll);
      window.removeEventListener("keydown", onKey, true);
      resize?.disconnect();
    };
  }, [measure]);

  const focusIndex = focusName === null ? -1 : grid.findIndex((t) => t.name === focusName);
  const pieces = gridPieces(grid.length, view.m, view.state, focusIndex >= 0 ? focusIndex : null);

  const onFocus = (e: FocusEvent<HTMLDivElement>) => {
    const name = (e.target as HTMLElement).closest<HTMLElement>(".tcard-cell")?.dataset.template ?? null;
    const from = e.relatedTarget;
    const entering = !(from instanceof Node) || !e.currentTarget.contains(from);
    const tab = tabbing.current;
    if (entering && tab && grid.length > 0) {
      // Tab into the grid goes to its first card, Shift+Tab to its last, as with every card drawn.
      const want = tab.back ? grid[grid.length - 1] : grid[0];
      const all = tabStops(e.currentTarget);
      const right = tab.back ? all.at(-1) : all[0];
      if (want.name !== name || e.target !== right) {
        const cell = [...e.currentTarget.children].find((c) => (c as HTMLElement).dataset.template === want.name);
        if (cell) {
          const inCell = tabStops(cell);
          (tab.back ? inCell.at(-1) : inCell[0])?.focus();
          return;
        }
        pendingFocus.current = { name: want.name, last: tab.back };
        setFocusName(want.name);
        return;
      }
    }
    setFocusName(name);
  };

  const cards = (from: number, to: number) =>
    grid
      .slice(from, to)
      .map((t) => (
        <TemplateCard
          key={keyOf(t)}
          template={t}
          applied={t.name === applied}
          favourite={favourites.has(t.name)}
          onApply={onApply}
          onToggleFavourite={onToggleFavourite}
          onDelete={t.category === SAVED_TEMPLATE_CATEGORY ? onDelete : undefined}
        />
      ));

  return (
    <div
      ref={gridRef}
      className="rpanel__grid"
      onFocus={onFocus}
      onBlur={(e) => {
        if (!(e.relatedTarget instanceof Node) || !e.currentTarget.contains(e.relatedTarget)) {
          if (!pendingFocus.current) setFocusName(null);
        }
      }}
    >
      {pieces.flatMap((p): ReactNode[] =>
        p.kind === "cards"
          ? cards(p.from, p.to)
          : [
              <div
                key={`gap-${p.firstRow}`}
                className="rpanel__grid-gap"
                aria-hidden="true"
                data-rows={p.rows}
                style={{ height: p.height }}
              />,
            ],
      )}
    </div>
  );
}
