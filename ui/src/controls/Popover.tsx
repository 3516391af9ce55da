// The shell of a popover over a click-catching layer: a menu or a sheet that
// drops from its button. A click on the layer beside it or Escape closes it;
// while it shows it holds the keys (controls/overlays.ts) and has the focus,
// which goes back to its button when it closes. In a menu the arrows move
// between the items.
import { useRef, type ReactNode, type RefObject } from "react";
import { useOverlay } from "./overlays";

export interface PopoverProps {
  /** The popover's class. */
  className: string;
  /** The class of the layer under it, over the window, whose click closes it. */
  catcherClassName: string;
  role: "menu" | "dialog";
  label?: string;
  /** Escape and a click beside it. */
  onClose: () => void;
  /** Takes the focus when it opens; the popover itself without it. */
  home?: RefObject<HTMLElement | null>;
  children: ReactNode;
}

export function Popover({ className, catcherClassName, role, label, onClose, home, children }: PopoverProps) {
  const element = useRef<HTMLDivElement>(null);
  const onKeyDown = useOverlay({ element, modal: false, onEscape: onClose, home, menu: role === "menu" });
  return (
    <>
      <div className={catcherClassName} onClick={onClose} />
      <div ref={element} className={className} role={role} aria-label={label} tabIndex={-1} onKeyDown={onKeyDown}>
        {children}
      </div>
    </>
  );
}
