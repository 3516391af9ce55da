// The one shell of a modal dialog: the dimmed backdrop over the whole window
// with the card on it. While it is open the card has the keys and the focus to
// itself: the focus goes in when it opens (to its home, else the card), Tab
// goes round the card, a key or a focus that strays outside is brought back,
// and no key reaches what lies under it. Escape and the dialog's own keys work
// wherever the focus is; a field inside that uses a key itself keeps it. When
// it closes the focus goes back to where it was, unless something else has
// taken it meanwhile. Of overlays open together (a question over the export
// dialog) only the last opened has the keys (the list is controls/overlays.ts).
import { useRef, type ReactNode, type RefObject } from "react";
import { useOverlay } from "./overlays";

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

export function Dialog(props: DialogProps) {
  const own = useRef<HTMLDivElement>(null);
  const card = props.cardRef ?? own;
  const onKeyDown = useOverlay({
    element: card,
    modal: true,
    onEscape: props.onEscape,
    onKey: props.onKey,
    home: props.home,
  });
  // Whether the press that ends in a click began on the card: a drag out of a field closes nothing.
  const pressedCard = useRef(false);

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
