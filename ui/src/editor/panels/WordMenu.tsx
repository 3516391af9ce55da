// The context menu of one word: hero marks, the line break before it and its
// edit item, drawn over the whole page and kept inside the window.
import { useEffect, useRef, type ReactNode, type SyntheticEvent } from "react";
import { createPortal } from "react-dom";
import { keyCap } from "../shortcuts";
import "./WordMenu.css";

export interface WordMenuProps {
  x: number;
  y: number;
  hero: boolean;
  captionHasHero: boolean;
  rowBreak: boolean;
  first: boolean;
  onMakeHero: () => void;
  onAddHero: () => void;
  onClearHero: () => void;
  onToggleRowBreak: () => void;
  onEdit: () => void;
  editLabel?: string;
  extra?: ReactNode;
  foot?: ReactNode;
  onClose: () => void;
}

const MENU_SIZE = 230;
const stop = (e: SyntheticEvent) => e.stopPropagation();

export function WordMenu(props: WordMenuProps) {
  const { onClose } = props;
  const menuRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    menuRef.current?.querySelector<HTMLButtonElement>("button")?.focus();
  }, []);
  const run = (action: () => void) => () => {
    action();
    onClose();
  };
  const left = Math.min(props.x, window.innerWidth - MENU_SIZE);
  const top = Math.min(props.y, window.innerHeight - MENU_SIZE);
  return createPortal(
    <div
      className="word-menu-layer"
      onPointerDown={stop}
      onMouseDown={stop}
      onClick={stop}
      onDoubleClick={stop}
      onKeyDown={stop}
    >
      <div
        className="word-menu__backdrop"
        onClick={onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          onClose();
        }}
      />
      <div
        ref={menuRef}
        className="word-menu"
        role="menu"
        style={{ left, top }}
        onContextMenu={(e) => e.preventDefault()}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            onClose();
          }
        }}
      >
        {props.hero ? (
          <button type="button" role="menuitem" className="word-menu__item" onClick={run(props.onClearHero)}>
            Clear hero
          </button>
        ) : (
          <button type="button" role="menuitem" className="word-menu__item" onClick={run(props.onMakeHero)}>
            Make hero word<kbd>{keyCap("hero")}</kbd>
          </button>
        )}
        {!props.hero && props.captionHasHero && (
          <button
            type="button"
            role="menuitem"
            className="word-menu__item"
            title="Joins this word to the hero, with any words between, so they render big together"
            onClick={run(props.onAddHero)}
          >
            Add to hero<kbd>⇧{keyCap("hero")}</kbd>
          </button>
        )}
        {!props.first && (
          <button type="button" role="menuitem" className="word-menu__item" onClick={run(props.onToggleRowBreak)}>
            {props.rowBreak ? "Remove line break" : "Break line before this word"}
            <kbd>{keyCap("line-break")}</kbd>
          </button>
        )}
        <button type="button" role="menuitem" className="word-menu__item" onClick={run(props.onEdit)}>
          {props.editLabel ?? "Edit word"}
        </button>
        {props.extra && (
          <>
            <div className="word-menu__sep" role="separator" />
            {props.extra}
          </>
        )}
        {props.foot && <div className="word-menu__foot">{props.foot}</div>}
      </div>
    </div>,
    document.body,
  );
}
