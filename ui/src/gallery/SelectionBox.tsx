// The box above the grid that says what a template applies to: every
// caption, or the selected line with its own template and position, and the
// switch between the two.
import { IconButton } from "../controls/IconButton";
import { SegmentedControl } from "../controls/SegmentedControl";
import type { TemplateGalleryProps } from "./sections/gallerySections";
import { keyCap } from "../shell/shortcuts";

const TARGETS = [
  { value: "all" as const, label: "All captions" },
  { value: "line" as const, label: "This line only" },
];

function LineNote({ text, action, onAction }: { text: string; action: string; onAction: () => void }) {
  return (
    <div className="rpanel__note">
      <span>{text}</span>
      <button type="button" className="btn btn--sm btn--soft" onClick={onAction}>
        {action}
      </button>
    </div>
  );
}

export function SelectionBox(p: TemplateGalleryProps) {
  const { selectedCaption: index, selectedLine: line, target } = p;
  if (index === null || !line) {
    return (
      <div className="rpanel__applies">
        <p className="rpanel__applies-text">
          Applies to <b>all captions</b>. Click a line on the timeline to style just that line.
        </p>
        {target === "line" && (
          <LineNote
            text="Dragging moves one line at a time"
            action="Move all"
            onAction={() => p.onTargetChange("all")}
          />
        )}
      </div>
    );
  }
  const first = line.words[0];
  return (
    <div className="rpanel__applies rpanel__applies--line">
      <div className="rpanel__line-head">
        <span className="rpanel__line-no">Line {index + 1}</span>
        <span className="rpanel__line-text" title={line.text}>
          “{line.text}”
        </span>
        <IconButton
          icon="close"
          size={13}
          className="rpanel__icon-btn"
          title={`Deselect the line (${keyCap("clear-selection")})`}
          aria-label="Deselect the line"
          onClick={() => p.onDeselect()}
        />
      </div>
      <SegmentedControl value={target} options={TARGETS} onChange={p.onTargetChange} stretch />
      {first?.line_style && (
        <LineNote text="◆ This line has its own template" action="Clear" onAction={() => p.onClearLineStyle(index)} />
      )}
      {first?.line_pos && (
        <LineNote
          text="◆ This line has its own position"
          action="Reset"
          onAction={() => p.onResetLinePosition(index)}
        />
      )}
      {target === "line" && !first?.line_pos && (
        <div className="rpanel__hint">Drag it in the preview to move this line only</div>
      )}
    </div>
  );
}
