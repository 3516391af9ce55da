// The frame both rewriting windows share: the dimmed backdrop, the card with
// its icon, title, count and close button. Keys typed inside stay inside;
// Escape anywhere is the window's own, unless a field inside used it.
import type { ReactNode, RefObject } from "react";
import { Dialog } from "../../controls/Dialog";
import { Icon, type IconName } from "../../controls/Icon";
import { IconButton } from "../../controls/IconButton";
import { keyCap } from "../../shell/shortcuts";
import "./SentenceEditors.css";

export interface RewriteWindowProps {
  icon: IconName;
  title: string;
  meta: string;
  hint?: string;
  className?: string;
  /** A click on the backdrop and the close button. */
  onDismiss: () => void;
  /** Escape. */
  onEscape: () => void;
  dialogRef?: RefObject<HTMLDivElement | null>;
  children: ReactNode;
}

export function RewriteWindow({
  icon,
  title,
  meta,
  hint,
  className,
  onDismiss,
  onEscape,
  dialogRef,
  children,
}: RewriteWindowProps) {
  return (
    <Dialog
      backdropClassName="sentence-backdrop"
      className={className ? `sentence-modal ${className}` : "sentence-modal"}
      label={title}
      onBackdrop={onDismiss}
      onEscape={onEscape}
      cardRef={dialogRef}
    >
      <div className="sentence-modal__head">
        <span className="sentence-modal__icon">
          <Icon name={icon} size={18} />
        </span>
        <div className="sentence-modal__titles">
          <h2 className="sentence-modal__title">{title}</h2>
          <span className="sentence-modal__meta">{meta}</span>
        </div>
        {hint && <span className="sentence-modal__hint">{hint}</span>}
        <IconButton
          icon="close"
          className="btn btn--ghost sentence-modal__close"
          title={`Close (${keyCap("escape")})`}
          aria-label="Close"
          onClick={onDismiss}
        />
      </div>
      {children}
    </Dialog>
  );
}
