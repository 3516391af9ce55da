// The one list of open overlays: every dialog, sheet, menu and colour panel
// is in it while it shows, the one on top last, and only the top one has the
// keys. A key pressed inside it is its own (its Escape, a menu's arrows, a
// field's typing) and goes no further; a key pressed outside it reaches no
// handler of the page, so nothing under an overlay acts on a key, and the
// screens' own key handlers also stand still while `overlayOpen()` holds.
// Escape closes the top overlay when it has an Escape and does nothing else;
// an overlay without one refuses it (the export dialog while it renders).
// A modal overlay (a dialog) keeps the focus too: a key or a focus that strays
// outside it is brought back, and Tab goes round it. A popover (the export
// sheet, a menu, the colour panel) leaves a key pressed outside it its
// default action (a focused button's press), Escape aside. Each overlay takes
// the focus when it opens and gives it back to where it was when it goes,
// unless something else has taken it meanwhile.
//
// Plain DOM and no framework: the editor's state asks `overlayOpen()`, and
// `useOverlay` (overlays.ts) puts a component's overlay in the list.

/** A holder of a value that may change after it is handed over (a React ref fits). */
export interface Holder<T> {
  readonly current: T;
}

export interface OverlayOptions {
  /** The overlay's element: keys and focus inside it are its own. */
  element: Holder<HTMLElement | null>;
  /** A dialog: it keeps the focus and every key. A popover leaves a key outside it its default action. */
  modal: boolean;
  /** Escape; without it Escape does nothing. */
  onEscape?: () => void;
  /** The overlay's other keys (outside it too, for a modal one): true when it used the key. */
  onKey?: (e: KeyboardEvent) => boolean;
  /** Takes the focus when it opens (and when it strays from a modal one); the element without it. */
  home?: Holder<HTMLElement | null>;
  /** A menu: Up and Down move the focus between its items (round from the last to the first), Home and End to the ends. */
  menu?: boolean;
}

/** An overlay in the list: its options read afresh at every key, so they may change while it is open. */
export interface OpenOverlay {
  options: Holder<OverlayOptions>;
}

/** The open overlays, the one on top last. */
const open: OpenOverlay[] = [];

/** Whether an overlay is open: the screens' own keys are off meanwhile. */
export function overlayOpen(): boolean {
  return open.length > 0;
}

const TABBABLE = [
  "button:not([disabled])",
  "input:not([disabled]):not([type='hidden'])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "a[href]",
  "video[controls]",
  "[tabindex]:not([tabindex='-1'])",
].join(",");

/** An element's focusable descendants in Tab's order. */
export function tabStops(root: Element): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(TABBABLE)].filter((el) => !el.closest("[hidden], [inert]"));
}

/** Tab or Shift+Tab: Shift+Tab can come as the key "Unidentified" (GTK's left tab) with the Tab key's code. */
export const isTab = (e: Pick<KeyboardEvent, "key" | "code">) => e.key === "Tab" || e.code === "Tab";

/** Keys that scroll what holds the focus: held back when the focus is on a popover itself, not on a control in it. */
const SCROLL_KEYS = new Set([
  " ",
  "ArrowUp",
  "ArrowDown",
  "ArrowLeft",
  "ArrowRight",
  "PageUp",
  "PageDown",
  "Home",
  "End",
]);

const elementOf = (o: OpenOverlay) => o.options.current.element.current;

function homeOf(o: OpenOverlay): HTMLElement | null {
  const home = o.options.current.home?.current;
  return home?.isConnected ? home : elementOf(o);
}

const inside = (o: OpenOverlay, target: EventTarget | null) =>
  target instanceof Node && !!elementOf(o)?.contains(target);

/** Tab and Shift+Tab: the next or previous stop of the overlay, round from the last to the first. */
function goRound(o: OpenOverlay, back: boolean): void {
  const root = elementOf(o);
  if (!root) return;
  const stops = tabStops(root);
  if (stops.length === 0) {
    root.focus();
    return;
  }
  const at = stops.indexOf(document.activeElement as HTMLElement);
  const next = at < 0 ? (back ? stops.length - 1 : 0) : (at + (back ? stops.length - 1 : 1)) % stops.length;
  stops[next].focus();
}

/** A menu's arrows: from the menu itself Down goes to the first item and Up to the last. */
function moveInMenu(o: OpenOverlay, key: string): boolean {
  const root = elementOf(o);
  if (!root || !["ArrowUp", "ArrowDown", "Home", "End"].includes(key)) return false;
  const items = [...root.querySelectorAll<HTMLElement>("[role^='menuitem']:not([disabled])")];
  if (items.length === 0) return true;
  const at = items.indexOf(document.activeElement as HTMLElement);
  const last = items.length - 1;
  let next: number;
  if (key === "Home") next = 0;
  else if (key === "End") next = last;
  else if (key === "ArrowDown") next = at < 0 || at === last ? 0 : at + 1;
  else next = at <= 0 ? last : at - 1;
  items[next].focus();
  return true;
}

/** Runs the overlay's rule for a key; true when the key was used. */
function overlayKey(o: OpenOverlay, e: KeyboardEvent, within: boolean): boolean {
  const { modal, onEscape, onKey, menu } = o.options.current;
  if (e.key === "Escape") {
    if (!onEscape) return false;
    onEscape();
    return true;
  }
  // Outside a popover only its Escape is its own.
  if (!modal && !within) return false;
  if (modal && isTab(e)) {
    goRound(o, e.shiftKey);
    return true;
  }
  if (menu && !e.ctrlKey && !e.metaKey && !e.altKey && moveInMenu(o, e.key)) return true;
  return onKey?.(e) ?? false;
}

// Capture on the window: before any handler of the page sees a key that landed outside the top overlay.
function onWindowKey(e: KeyboardEvent): void {
  const top = open.at(-1);
  if (!top || inside(top, e.target)) return;
  e.stopPropagation();
  const used = overlayKey(top, e, false);
  if (!top.options.current.modal) {
    if (used) e.preventDefault();
    return;
  }
  e.preventDefault();
  if (!used) homeOf(top)?.focus();
}

function onFocusIn(e: FocusEvent): void {
  const top = open.at(-1);
  if (top?.options.current.modal && !inside(top, e.target)) homeOf(top)?.focus();
}

/**
 * Puts an overlay on top of the list and gives it the focus; the function
 * returned takes it out again and gives the focus back to where it was,
 * unless the focus has gone on to something else meanwhile.
 */
export function openOverlay(me: OpenOverlay): () => void {
  const before = document.activeElement as HTMLElement | null;
  open.push(me);
  if (open.length === 1) {
    window.addEventListener("keydown", onWindowKey, true);
    document.addEventListener("focusin", onFocusIn, true);
  }
  homeOf(me)?.focus();
  return () => {
    const at = open.indexOf(me);
    if (at < 0) return;
    open.splice(at, 1);
    if (open.length === 0) {
      window.removeEventListener("keydown", onWindowKey, true);
      document.removeEventListener("focusin", onFocusIn, true);
    }
    const now = document.activeElement;
    const free = now === null || now === document.body || !now.isConnected || inside(me, now);
    if (free && before && before.isConnected && before !== document.body) before.focus?.();
  };
}

/**
 * A key pressed inside an open overlay (its element's own key handler, once
 * the key is kept from everything under it): the overlay's rule runs when it
 * is on top and nothing inside it used the key. True when the key's default
 * action is to be prevented.
 */
export function keyInOverlay(me: OpenOverlay, e: KeyboardEvent): boolean {
  if (e.defaultPrevented || open.at(-1) !== me) return false;
  if (overlayKey(me, e, true)) return true;
  return !me.options.current.modal && e.target === elementOf(me) && SCROLL_KEYS.has(e.key);
}
