// The rail that switches the editor's left panel.
import { Icon, type IconName } from "../../controls/Icon";
import type { RailTab } from "../editorState";
import "./EditorRail.css";

export const RAIL_SECTIONS: readonly { id: RailTab; label: string; icon: IconName }[] = [
  { id: "media", label: "Media", icon: "media" },
  { id: "text", label: "Captions", icon: "text" },
  { id: "audio", label: "Audio", icon: "music" },
  { id: "translate", label: "Translate", icon: "translate" },
];

export interface EditorRailProps {
  active: RailTab;
  onChange: (tab: RailTab) => void;
  lockedTabs: readonly RailTab[];
}

export function EditorRail({ active, onChange, lockedTabs }: EditorRailProps) {
  return (
    <nav className="rail" aria-label="Editor sections">
      {RAIL_SECTIONS.map((s) => {
        const locked = lockedTabs.includes(s.id);
        const classes = ["rail__item"];
        if (s.id === active) classes.push("rail__item--active");
        if (locked) classes.push("rail__item--locked");
        return (
          <button
            type="button"
            key={s.id}
            className={classes.join(" ")}
            data-tab={s.id}
            aria-current={s.id === active ? "page" : undefined}
            title={locked ? `${s.label} — transcribe first` : s.label}
            onClick={() => onChange(s.id)}
          >
            <span className="rail__icon">
              <Icon name={s.icon} size={19} />
              {locked && (
                <span className="rail__lock">
                  <Icon name="lock" size={9} strokeWidth={2.4} />
                </span>
              )}
            </span>
            <span className="rail__label">{s.label}</span>
          </button>
        );
      })}
    </nav>
  );
}
