// The list of the editor's keyboard shortcuts, in three groups side by side.
// Escape or "?" closes it, and so does a click on the backdrop.
import { useRef } from "react";
import { Dialog } from "../../controls/Dialog";
import { IconButton } from "../../controls/IconButton";
import { SHORTCUT_GROUPS } from "./paletteCommands";
import "./palette.css";

export function ShortcutSheet({ onClose }: { onClose: () => void }) {
  const close = useRef<HTMLButtonElement>(null);
  return (
    <Dialog
      backdropClassName="palette-backdrop shortcut-backdrop"
      className="shortcut-sheet"
      labelledBy="shortcut-title"
      onBackdrop={onClose}
      onEscape={onClose}
      onKey={(e) => {
        if (e.key !== "?") return false;
        onClose();
        return true;
      }}
      home={close}
    >
      <div className="shortcut-sheet__head">
        <h2 className="shortcut-sheet__title" id="shortcut-title">
          Keyboard shortcuts
        </h2>
        <IconButton
          icon="close"
          size={14}
          ref={close}
          className="btn btn--sm btn--ghost shortcut-sheet__close"
          aria-label="Close"
          title="Close"
          onClick={onClose}
        />
      </div>
      <div className="shortcut-sheet__groups">
        {SHORTCUT_GROUPS.map((g) => (
          <section className="shortcut-sheet__group" key={g.title} aria-label={g.title}>
            <h3 className="shortcut-sheet__group-title">{g.title}</h3>
            {g.rows.map((r) => (
              <div className="shortcut-sheet__row" key={r.keys}>
                <kbd className="shortcut-sheet__keys">{r.keys}</kbd>
                <span className="shortcut-sheet__text">{r.text}</span>
              </div>
            ))}
          </section>
        ))}
      </div>
      <p className="shortcut-sheet__foot">Letter keys work while no text box has the cursor.</p>
    </Dialog>
  );
}
