// The row that names the current caption style and saves it as a template
// of the user's own: Enter saves, Escape closes, a built-in name is refused
// with a hint, and a saved name is offered as "Replace".
import type { CaptionStyle } from "../style/captionStyle";
import { isBuiltInName, type GalleryStore } from "./galleryStore";
import { SAVED_NAME_LIMIT } from "./savedTemplates";

export interface SaveRowProps {
  store: GalleryStore;
  style: CaptionStyle;
  /** The name typed so far. */
  name: string;
  onNameChange: (name: string) => void;
  /** Escape or Cancel. */
  onClose: () => void;
  /** After a save. */
  onSaved: () => void;
}

export function SaveRow({ store, style, name, onNameChange, onClose, onSaved }: SaveRowProps) {
  const trimmed = name.trim();
  const builtInName = trimmed !== "" && isBuiltInName(trimmed);
  const replaces = store.savedNamed(trimmed) !== undefined;
  const canSave = trimmed !== "" && !builtInName;
  const save = () => {
    if (!canSave) return;
    store.save(trimmed, style);
    onSaved();
  };
  return (
    <div className="rpanel__save">
      <div className="rpanel__save-row">
        <input
          className="input"
          aria-label="Template name"
          placeholder="Name this template…"
          maxLength={SAVED_NAME_LIMIT}
          autoFocus
          value={name}
          onChange={(e) => onNameChange(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              save();
            } else if (e.key === "Escape") {
              e.preventDefault();
              e.stopPropagation();
              onClose();
            }
          }}
        />
        <button type="button" className="btn btn--sm btn--accent" disabled={!canSave} onClick={save}>
          {replaces ? "Replace" : "Save"}
        </button>
        <button type="button" className="btn btn--sm btn--ghost" onClick={onClose}>
          Cancel
        </button>
      </div>
      {builtInName && <div className="rpanel__save-hint">A built-in template already uses that name.</div>}
    </div>
  );
}
