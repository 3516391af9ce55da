// The Captions tab's find and replace bar: the find field with its match-case
// and whole-word switches, the replacement with "Replace all", and the count
// with the steps to the previous and next matching line. The panel keeps the
// texts and options (the list marks the matches too); the bar shows them.
import { useEffect, useRef, type KeyboardEvent as ReactKeyboardEvent } from "react";
import type { FindOptions, FindSummary } from "../../model/editing";
import { IconButton } from "../../controls/IconButton";
import { findStatus } from "./captionsList";
import { keyCap } from "../../shell/shortcuts";

export interface FindBarProps {
  found: FindSummary;
  findText: string;
  replacement: string;
  options: FindOptions;
  onFindTextChange: (text: string) => void;
  onReplacementChange: (text: string) => void;
  onOptionsChange: (options: FindOptions) => void;
  onStep: (direction: 1 | -1) => void;
  onReplace: () => void;
  onClose: () => void;
}

export function FindBar({
  found,
  findText,
  replacement,
  options,
  onFindTextChange,
  onReplacementChange,
  onOptionsChange,
  onStep,
  onReplace,
  onClose,
}: FindBarProps) {
  const findRef = useRef<HTMLInputElement>(null);
  // The bar opens with the find field focused.
  useEffect(() => findRef.current?.focus(), []);

  const findKeys = (e: ReactKeyboardEvent) => {
    if (e.key === "Escape") {
      e.stopPropagation();
      e.nativeEvent.stopImmediatePropagation();
      onClose();
    }
  };

  return (
    <div className="find-bar" onKeyDown={findKeys}>
      <div className="find-bar__row">
        <input
          ref={findRef}
          className="input find-bar__field"
          aria-label="Find"
          placeholder="Find"
          value={findText}
          onChange={(e) => onFindTextChange(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              onStep(e.shiftKey ? -1 : 1);
            }
          }}
        />
        <button
          type="button"
          className={options.matchCase ? "find-bar__opt is-on" : "find-bar__opt"}
          title="Match case"
          aria-pressed={Boolean(options.matchCase)}
          onClick={() => onOptionsChange({ ...options, matchCase: !options.matchCase })}
        >
          Aa
        </button>
        <button
          type="button"
          className={options.wholeWord ? "find-bar__opt is-on" : "find-bar__opt"}
          title="Whole word"
          aria-pressed={Boolean(options.wholeWord)}
          onClick={() => onOptionsChange({ ...options, wholeWord: !options.wholeWord })}
        >
          <u>ab</u>
        </button>
      </div>
      <div className="find-bar__row">
        <input
          className="input find-bar__field"
          aria-label="Replace with"
          placeholder="Replace with"
          value={replacement}
          onChange={(e) => onReplacementChange(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && e.ctrlKey) {
              e.preventDefault();
              onReplace();
            }
          }}
        />
        <button
          type="button"
          className="btn btn--sm btn--accent"
          title={`Replace every match (${keyCap("ctrl", "enter")}). One ${keyCap("undo")} undoes it.`}
          disabled={found.count === 0}
          onClick={onReplace}
        >
          Replace all
        </button>
      </div>
      <div className="find-bar__row find-bar__status">
        <span className="find-bar__count">{findStatus(findText, found.count, found.captions.length)}</span>
        <IconButton
          icon="back"
          size={14}
          className="btn btn--sm btn--ghost"
          title={`Previous line (${keyCap("shift", "enter")})`}
          disabled={found.count === 0}
          onClick={() => onStep(-1)}
        />
        <IconButton
          icon="back"
          size={14}
          className="btn btn--sm btn--ghost find-bar__next"
          title={`Next line (${keyCap("enter")})`}
          disabled={found.count === 0}
          onClick={() => onStep(1)}
        />
        <IconButton
          icon="close"
          size={14}
          className="btn btn--sm btn--ghost"
          title={`Close (${keyCap("escape")})`}
          onClick={onClose}
        />
      </div>
    </div>
  );
}
