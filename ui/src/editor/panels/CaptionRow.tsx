// One line of the Captions tab's list: its number, times and "Own style" chip,
// then its words as chips with the gaps between them (a click breaks the line
// there) and the word being edited as a field.
import { memo } from "react";
import type { Caption } from "../../model/captions";
import { minutesClock } from "../../lib/clock";

export interface CaptionRowProps {
  index: number;
  caption: Caption;
  rtl: boolean;
  active: boolean;
  selected: boolean;
  /** The playhead, for the active row only (other rows do not redraw with time). */
  time: number;
  matches: ReadonlySet<number> | null;
  editing: { index: number; text: string } | null;
  onEditChange: (text: string) => void;
  onEditCommit: () => void;
  onEditCancel: () => void;
  onSelect: () => void;
  onWordClick: (word: number) => void;
  onWordEdit: (word: number) => void;
  onWordMenu: (word: number, x: number, y: number) => void;
  onRowBreak: (word: number) => void;
  onClearLineStyle: () => void;
}

export const CaptionRow = memo(
  function CaptionRow(p: CaptionRowProps) {
    const { caption } = p;
    const classes = ["caption-row"];
    if (p.active) classes.push("caption-row--active");
    if (p.selected) classes.push("caption-row--selected");
    return (
      <div className={classes.join(" ")} role="listitem" data-row={p.index} onClick={p.onSelect}>
        <div className="caption-row__meta" dir="ltr">
          <span className="caption-row__num">{p.index + 1}</span>
          <span className="caption-row__time">
            {minutesClock(caption.start)} → {minutesClock(caption.end)}
          </span>
          {caption.words[0]?.line_style && (
            <button
              type="button"
              className="chip caption-row__own"
              title="This line has its own template — click to remove it"
              onClick={(e) => {
                e.stopPropagation();
                p.onClearLineStyle();
              }}
            >
              Own style
            </button>
          )}
        </div>
        <div className="caption-row__words" dir={p.rtl ? "rtl" : "ltr"}>
          {caption.words.map((word, k) => {
            const w = caption.startIndex + k;
            const chips = [];
            if (k > 0) {
              chips.push(
                word.row_break ? (
                  <button
                    key={`b${w}`}
                    type="button"
                    tabIndex={-1}
                    className="caption-row__break"
                    title="Line break · click to remove"
                    aria-label={`Remove the line break before ${word.text}`}
                    onClick={(e) => {
                      e.stopPropagation();
                      p.onRowBreak(w);
                    }}
                  >
                    ↵
                  </button>
                ) : (
                  <button
                    key={`g${w}`}
                    type="button"
                    tabIndex={-1}
                    className="caption-row__gap"
                    title="Break the line here"
                    aria-label={`Break the line before ${word.text}`}
                    onClick={(e) => {
                      e.stopPropagation();
                      p.onRowBreak(w);
                    }}
                  />
                ),
              );
            }
            if (p.editing && p.editing.index === w) {
              chips.push(
                <input
                  key={`e${w}`}
                  className="caption-row__edit"
                  aria-label="Edit word"
                  autoFocus
                  value={p.editing.text}
                  size={Math.max(3, p.editing.text.length + 1)}
                  onClick={(e) => e.stopPropagation()}
                  onChange={(e) => p.onEditChange(e.target.value)}
                  onBlur={p.onEditCommit}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") {
                      e.preventDefault();
                      p.onEditCommit();
                    } else if (e.key === "Escape") {
                      e.preventDefault();
                      e.stopPropagation();
                      p.onEditCancel();
                    }
                  }}
                />,
              );
              return chips;
            }
            const wc = ["word-chip"];
            if (word.hero) wc.push("word-chip--hero");
            if (p.time >= word.start && p.time <= word.end) wc.push("word-chip--playing");
            if (p.matches?.has(w)) wc.push("word-chip--match");
            chips.push(
              <span
                key={`w${w}`}
                className={wc.join(" ")}
                data-word={w}
                title={
                  word.hero
                    ? "Hero word · click to seek · double-click to edit · right-click for more"
                    : "Click to seek · double-click to edit · right-click for more"
                }
                onClick={(e) => {
                  e.stopPropagation();
                  p.onWordClick(w);
                }}
                onDoubleClick={(e) => {
                  e.stopPropagation();
                  p.onWordEdit(w);
                }}
                onContextMenu={(e) => {
                  e.preventDefault();
                  e.stopPropagation();
                  p.onWordMenu(w, e.clientX, e.clientY);
                }}
              >
                {word.hero && <span className="word-chip__star">★</span>}
                {word.text}
              </span>,
            );
            return chips;
          })}
        </div>
      </div>
    );
  },
  // Callbacks are made afresh each draw; a row redraws only when what it shows changes.
  (a, b) =>
    a.caption === b.caption &&
    a.index === b.index &&
    a.rtl === b.rtl &&
    a.active === b.active &&
    a.selected === b.selected &&
    a.time === b.time &&
    a.matches === b.matches &&
    a.editing === b.editing,
);
