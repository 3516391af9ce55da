// The command palette: a search field over the editor's actions, panels,
// templates, effects, animations and layouts. It is given the list as it was
// when it opened; running a row closes the palette first, then runs it.
import {
  Fragment,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type RefObject,
} from "react";
import { Icon } from "../../controls/Icon";
import { useLatest } from "../../lib/useLatest";
import { keyCap } from "../shortcuts";
import { paletteMatches, type PaletteCommand } from "./paletteCommands";
import "./palette.css";

export interface CommandPaletteProps {
  commands: readonly PaletteCommand[];
  onClose: () => void;
}

export function CommandPalette({ commands, onClose }: CommandPaletteProps) {
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const dialog = useRef<HTMLDivElement>(null);
  const rows = useMemo(() => paletteMatches(commands, query), [commands, query]);
  const current = rows[Math.min(active, rows.length - 1)];

  useRestoreFocus();
  useEffect(() => field.current?.focus(), []);
  // The active row is kept in view, at the nearest edge.
  useLayoutEffect(() => {
    if (!current) return;
    const el = list.current?.querySelector<HTMLElement>(`[data-index="${rows.indexOf(current)}"]`);
    el?.scrollIntoView?.({ block: "nearest" });
  }, [current, rows]);

  const run = (row: PaletteCommand | undefined) => {
    if (!row || row.disabled) return;
    onClose();
    row.run();
  };

  const onKeyDown = (e: Pick<KeyboardEvent, "key" | "preventDefault" | "stopPropagation">) => {
    switch (e.key) {
      case "Escape":
        e.preventDefault();
        e.stopPropagation();
        onClose();
        return;
      case "ArrowDown":
      case "ArrowUp": {
        e.preventDefault();
        e.stopPropagation();
        const step = e.key === "ArrowDown" ? 1 : -1;
        setActive((i) => Math.max(0, Math.min(rows.length - 1, Math.min(i, rows.length - 1) + step)));
        return;
      }
      case "Enter":
        e.preventDefault();
        e.stopPropagation();
        run(current);
    }
  };
  useStrayKeys(dialog, (e) => {
    if (e.key === "Escape" || e.key === "ArrowDown" || e.key === "ArrowUp" || e.key === "Enter") onKeyDown(e);
  });

  return (
    <div
      className="backdrop palette-backdrop"
      onPointerDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        ref={dialog}
        className="palette"
        role="dialog"
        aria-modal="true"
        aria-label="Command palette"
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        <div className="palette__search">
          <Icon name="search" size={16} />
          <input
            ref={field}
            className="palette__field"
            aria-label="Search commands"
            placeholder="Search actions, templates, animations…"
            role="combobox"
            aria-expanded="true"
            aria-controls="palette-list"
            aria-activedescendant={current ? cssId(current.id) : undefined}
            autoComplete="off"
            spellCheck={false}
            value={query}
            onChange={(e) => {
              setQuery(e.currentTarget.value);
              setActive(0);
            }}
          />
          <kbd className="palette__esc">Esc</kbd>
        </div>
        <div className="palette__list" id="palette-list" role="listbox" aria-label="Commands" ref={list}>
          {rows.length === 0 ? (
            <div className="palette__none">Nothing matches “{query}”.</div>
          ) : (
            rows.map((row, i) => (
              <Fragment key={row.id}>
                {(i === 0 || rows[i - 1].group !== row.group) && (
                  <div className="palette__group" role="presentation">
                    {row.group}
                  </div>
                )}
                <div
                  id={cssId(row.id)}
                  data-index={i}
                  role="option"
                  aria-selected={row === current}
                  aria-disabled={row.disabled || undefined}
                  className={`palette__row${row === current ? " palette__row--active" : ""}${row.disabled ? " palette__row--disabled" : ""}`}
                  onPointerMove={() => {
                    if (row !== current) setActive(i);
                  }}
                  onClick={() => run(row)}
                >
                  <span className="palette__label">{row.label}</span>
                  {row.hint && <span className="palette__hint">{row.hint}</span>}
                  {row.keys && <kbd className="palette__keys">{row.keys}</kbd>}
                </div>
              </Fragment>
            ))
          )}
        </div>
        <div className="palette__foot">
          <span>
            <kbd>↑</kbd>
            <kbd>↓</kbd> move
          </span>
          <span>
            <kbd>Enter</kbd> run
          </span>
          <span>
            <kbd>{keyCap("shortcuts")}</kbd> all shortcuts
          </span>
        </div>
      </div>
    </div>
  );
}

/** The option's element id. */
function cssId(id: string): string {
  return `palette-${id}`;
}

/**
 * Keys that reach the window while the focus is outside the overlay (the page
 * lost and got back the focus) go to the overlay's own handler.
 */
export function useStrayKeys(
  dialog: RefObject<HTMLElement | null>,
  onKey: (e: globalThis.KeyboardEvent) => void,
): void {
  const latest = useLatest(onKey);
  useEffect(() => {
    const listener = (e: globalThis.KeyboardEvent) => {
      const el = dialog.current;
      if (el && !(e.target instanceof Node && el.contains(e.target))) latest.current(e);
    };
    window.addEventListener("keydown", listener);
    return () => window.removeEventListener("keydown", listener);
  }, [dialog, latest]);
}

/**
 * Gives the focus back to where it was when the overlay opened, if that is
 * still on the page and nothing else has taken the focus since (a command run
 * from the palette may have focused a field of its own).
 */
export function useRestoreFocus(): void {
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    return () => {
      const now = document.activeElement;
      const free = now === null || now === document.body || !now.isConnected;
      if (free && before && before.isConnected && before !== document.body) before.focus?.();
    };
  }, []);
}
