// The one shell of a context menu: drawn over the whole page at the pointer
// and kept inside the window, above a layer that takes every press, click and
// key, so nothing done inside it reaches what lies under it. A click or a
// right-click beside it, or Escape, closes it; its first item takes the focus
// when it opens, so the keys work on it at once, and the arrows move between
// its items. While it shows it holds the keys (controls/overlays.ts).
import { createContext, useContext, useLayoutEffect, useRef, type ReactNode, type SyntheticEvent } from "react";
import { createPortal } from "react-dom";
import { useOverlay } from "./overlays";
import "./ContextMenu.css";

/** Keeps a menu of `w` × `h` inside the window. */
export function menuPlace(
  x: number,
  y: number,
  w: number,
  h: number,
  winW: number,
  winH: number,
): { left: number; top: number } {
  return { left: Math.min(x, winW - w), top: Math.min(y, winH - h) };
}

const CloseMenu = createContext<() => void>(() => {});

const stop = (e: SyntheticEvent) => e.stopPropagation();

export interface ContextMenuProps {
  x: number;
  y: number;
  /** The room the menu keeps from the window's right and bottom edges. */
  width: number;
  height: number;
  /** The menu's own class beside "context-menu". */
  className: string;
  onClose: () => void;
  children: ReactNode;
}

export function ContextMenu({ x, y, width, height, className, onClose, children }: ContextMenuProps) {
  const menuRef = useRef<HTMLDivElement>(null);
  const onKeyDown = useOverlay({ element: menuRef, modal: false, onEscape: onClose, menu: true });
  useLayoutEffect(() => {
    menuRef.current?.querySelector<HTMLElement>("[role^='menuitem']:not([disabled])")?.focus();
  }, []);
  const place = menuPlace(x, y, width, height, window.innerWidth, window.innerHeight);
  return createPortal(
    <div
      className="context-menu-layer"
      onPointerDown={stop}
      onMouseDown={stop}
      onClick={stop}
      onDoubleClick={stop}
      onKeyDown={stop}
    >
      <div
        className="context-menu__backdrop"
        onClick={onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          onClose();
        }}
      />
      <div
        ref={menuRef}
        className={`context-menu ${className}`}
        role="menu"
        style={place}
        onContextMenu={(e) => e.preventDefault()}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        <CloseMenu.Provider value={onClose}>{children}</CloseMenu.Provider>
      </div>
    </div>,
    document.body,
  );
}

export interface MenuItemProps {
  /** Runs, then the menu closes. */
  onSelect: () => void;
  /** The key that does the same, shown at the item's end. */
  keys?: string;
  danger?: boolean;
  disabled?: boolean;
  title?: string;
  children: ReactNode;
}

export function MenuItem({ onSelect, keys, danger, disabled, title, children }: MenuItemProps) {
  const close = useContext(CloseMenu);
  return (
    <button
      type="button"
      role="menuitem"
      className={danger ? "context-menu__item context-menu__item--danger" : "context-menu__item"}
      disabled={disabled}
      title={title}
      onClick={() => {
        onSelect();
        close();
      }}
    >
      {children}
      {keys !== undefined && <kbd>{keys}</kbd>}
    </button>
  );
}

export function MenuSeparator() {
  return <div className="context-menu__sep" role="separator" />;
}
