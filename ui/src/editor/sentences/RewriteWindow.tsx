// The frame both rewriting windows share: the dimmed backdrop, the card with
// its icon, title, count and close button. Keys typed inside stay inside.
import type { ReactNode, Ref } from "react";
import { Icon, type IconName } from "../../controls/Icon";
import { IconButton } from "../../controls/IconButton";
import { keepKeysInside } from "./sentenceText";
import "./SentenceEditors.css";

export interface RewriteWindowProps {
  icon: IconName;
  title: string;
  meta: string;
  hint?: string;
  className?: string;
  /** A click on the backdrop and the close button. */
  onDismiss: () => void;
  dialogRef?: Ref<HTMLDivElement>;
  children: ReactNode;
}

export function RewriteWindow({
  icon,
  title,
  meta,
  hint,
  className,
  onDismiss,
  dialogRef,
  children,
}: RewriteWindowProps) {
  return (
    <div className="backdrop sentence-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onDismiss()}>
      <div
        className={className ? `sentence-modal ${className}` : "sentence-modal"}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        tabIndex={-1}
        onKeyDown={keepKeysInside}
        ref={dialogRef}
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
            title="Close (Esc)"
            aria-label="Close"
            onClick={onDismiss}
          />
        </div>
        {children}
      </div>
    </div>
  );
}
