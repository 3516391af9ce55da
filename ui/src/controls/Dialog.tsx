// The one shell of a modal dialog: the dimmed backdrop over the whole window
// with the card on it. While it is open the card has the keys and the focus to
// itself: the focus goes in when it opens (to its home, else the card), Tab
// goes round the card, a key or a focus that strays outside is brought back,
// and no key reaches what lies under it. Escape and the dialog's own keys work
// wherever the focus is; a field inside that uses a key itself keeps it. When
// it closes the focus goes back to where it was, unless something else has
// taken it meanwhile. Of dialogs open together (a question over the export
// dialog) only the last opened has the keys.
import { useLayoutEffect, useRef, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { useLatest } from "../lib/useLatest";

export interface DialogProps {
  /** The backdrop's own class beside "backdrop". */
  backdropClassName: string;
  /** The card's class. */
  className: string;
  role?: "dialog" | "alertdialog";
  label?: string;
  labelledBy?: string;
  describedBy?: string;
  /** A click on the backdrop beside the card; without it the backdrop does nothing. */
  onBackdrop?: () => void;
  /** Escape; without it Escape does nothing. */
  onEscape?: () => void;
  /** The dialog's other keys: true when it used the key. */
  onKey?: (e: globalThis.KeyboardEvent) => boolean;
  /** Takes the focus when the dialog opens and when the focus strays; the card without it. */
  home?: RefObject<HTMLElement | null>;
  /** The card's element, for a dialog that moves the focus itself. */
  cardRef?: RefObject<HTMLDivElement | null>;
  children: ReactNode;
}

interface OpenDialog {
  card: RefObject<HTMLDivElement | null>;
  props: RefObject<DialogProps>;
}

/** The open dialogs, the one on top last. */
const open: OpenDialog[] = [];

const TABBABLE = [
  "button:not([disabled])",
  "input:not([disabled]):not([type='hidden'])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "a[href]",
  "video[controls]",
  "[tabindex]:not([tabindex='-1'])",
].join(",");

/** The card's focusable elements in Tab's order. */
export function tabStops(card: HTMLElement): HTMLElement[] {
  return [...card.querySelectorAll<HTMLElement>(TABBABLE)].filter((el) => !el.closest("[hidden], [inert]"));
}

/** Shift+Tab can come as the key "Unidentified" (GTK's left tab) with the Tab key's code. */
const isTab = (e: globalThis.KeyboardEvent) => e.key === "Tab" || e.code === "Tab";

function homeOf(d: OpenDialog): HTMLElement | null {
  const home = d.props.current.home?.current;
  return home?.isConnected ? home : d.card.current;
}

/** Tab and Shift+Tab: the next or previous stop of the card, round from the last to the first. */
function goRound(d: OpenDialog, back: boolean): void {
  const card = d.card.current;
  if (!card) return;
  const stops = tabStops(card);
  if (stops.length === 0) {
    card.focus();
    return;
  }
  const at = stops.indexOf(document.activeElement as HTMLElement);
  const next = at < 0 ? (back ? stops.length - 1 : 0) : (at + (back ? stops.length - 1 : 1)) % stops.length;
  stops[next].focus();
}

/** Runs the dialog's rule for a key; true when the key was used. */
function dialogKey(d: OpenDialog, e: globalThis.KeyboardEvent): boolean {
  const { onEscape, onKey } = d.props.current;
  if (isTab(e)) {
    goRound(d, e.shiftKey);
    return true;
  }
  if (e.key === "Escape") {
    if (!onEscape) return false;
    onEscape();
    return true;
  }
  return onKey?.(e) ?? false;
}

const inside = (d: OpenDialog, target: EventTarget | null) =>
  target instanceof Node && !!d.card.current?.contains(target);

// Capture on the window: before any handler of the page sees a key that landed outside the card.
function onWindowKey(e: globalThis.KeyboardEvent): void {
  const top = open.at(-1);
  if (!top || inside(top, e.target)) return;
  e.stopPropagation();
  e.preventDefault();
  if (!dialogKey(top, e)) homeOf(top)?.focus();
}

function onFocusIn(e: FocusEvent): void {
  const top = open.at(-1);
  if (top && !inside(top, e.target)) homeOf(top)?.focus();
}

export function Dialog(props: DialogProps) {
  const own = useRef<HTMLDivElement>(null);
  const card = props.cardRef ?? own;
  const latest = useLatest(props);
  const entry = useRef<OpenDialog>({ card, props: latest });
  // Whether the press that ends in a click began on the card: a drag out of a field closes nothing.
  const pressedCard = useRef(false);

  // From the commit that shows the dialog: not a key slips through before the browser paints it.
  useLayoutEffect(() => {
    const me = entry.current;
    const before = document.activeElement as HTMLElement | null;
    open.push(me);
    if (open.length === 1) {
      window.addEventListener("keydown", onWindowKey, true);
      document.addEventListener("focusin", onFocusIn, true);
    }
    homeOf(me)?.focus();
    return () => {
      open.splice(open.indexOf(me), 1);
      if (open.length === 0) {
        window.removeEventListener("keydown", onWindowKey, true);
        document.removeEventListener("focusin", onFocusIn, true);
      }
      // Back where it was, unless the focus has gone on to something else meanwhile.
      const now = document.activeElement;
      const free = now === null || now === document.body || !now.isConnected || inside(me, now);
      if (free && before && before.isConnected && before !== document.body) before.focus?.();
    };
  }, []);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    e.stopPropagation();
    if (e.defaultPrevented || open.at(-1) !== entry.current) return;
    if (dialogKey(entry.current, e.nativeEvent)) e.preventDefault();
  };

  const { onBackdrop } = props;
  return (
    <div
      className={`backdrop ${props.backdropClassName}`}
      onPointerDown={(e) => (pressedCard.current = e.target !== e.currentTarget)}
      onClick={(e) => {
        const fromCard = pressedCard.current;
        pressedCard.current = false;
        if (onBackdrop && e.target === e.currentTarget && !fromCard) onBackdrop();
      }}
    >
      <div
        ref={card}
        className={props.className}
        role={props.role ?? "dialog"}
        aria-modal="true"
        aria-label={props.label}
        aria-labelledby={props.labelledBy}
        aria-describedby={props.describedBy}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        {props.children}
      </div>
    </div>
  );
}
