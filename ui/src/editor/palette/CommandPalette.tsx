// The command palette: a search field over the editor's actions, panels,
// templates, effects, animations and layouts. It is given the list as it was
// when it opened; running a row closes the palette first, then runs it.
import { Fragment, useLayoutEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { Dialog } from "../../controls/Dialog";
import { Icon } from "../../controls/Icon";
import { keyCap } from "../../shell/shortcuts";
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
  const rows = useMemo(() => paletteMatches(commands, query), [commands, query]);
  const current = rows[Math.min(active, rows.length - 1)];

  // The active row is kept in view, at the nearest edge.
  useLayoutEffect(() => {
    if (!current) return;
    const el = list.current?.querySelector<HTMLElement>(`[data-index="${rows.indexOf(current)}"]`);
    el?.scrollIntoView?.({ block: "nearest" });
  }, [current, rows]);

  // Closed first, so the command finds the editor as it is without the palette (and may take the focus).
  const run = (row: PaletteCommand | undefined) => {
    if (!row || row.disabled) return;
    flushSync(onClose);
    row.run();
  };

  const onKey = (e: KeyboardEvent): boolean => {
    switch (e.key) {
      case "ArrowDown":
      case "ArrowUp": {
        const step = e.key === "ArrowDown" ? 1 : -1;
        setActive((i) => Math.max(0, Math.min(rows.length - 1, Math.min(i, rows.length - 1) + step)));
        return true;
      }
      case "Enter":
        run(current);
        return true;
    }
    return false;
  };

  return (
    <Dialog
      backdropClassName="palette-backdrop"
      className="palette"
      label="Command palette"
      onBackdrop={onClose}
      onEscape={onClose}
      onKey={onKey}
      home={field}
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
        <kbd className="palette__esc">{keyCap("escape")}</kbd>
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
          <kbd>{keyCap("up")}</kbd>
          <kbd>{keyCap("down")}</kbd> move
        </span>
        <span>
          <kbd>{keyCap("enter")}</kbd> run
        </span>
        <span>
          <kbd>{keyCap("shortcuts")}</kbd> all shortcuts
        </span>
      </div>
    </Dialog>
  );
}

/** The option's element id. */
function cssId(id: string): string {
  return `palette-${id}`;
}
