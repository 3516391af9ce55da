// The caption menu of a clip: edit, merge, the hero chips and delete, drawn
// over the whole page above a scrim that closes it; nothing pressed, clicked
// or typed inside it reaches the track.
import { useEffect, useRef } from "react";
import { createPortal } from "react-dom";
import { Icon } from "../../controls/Icon";
import type { Caption } from "../../model/captions";
import { keyCap } from "../shortcuts";
import { menuPlace } from "./timelineMath";

interface CaptionMenuProps {
  x: number;
  y: number;
  caption: Caption;
  index: number;
  isLast: boolean;
  rtl: boolean;
  onEdit: () => void;
  onMerge: () => void;
  onDelete: () => void;
  /** `word` is the chip's place in the caption. */
  onChip: (word: number) => void;
  onChipMenu: (word: number, x: number, y: number) => void;
  onClose: () => void;
}

export function CaptionMenu(props: CaptionMenuProps) {
  const { caption, onClose } = props;
  const firstRef = useRef<HTMLButtonElement>(null);
  useEffect(() => firstRef.current?.focus(), []);
  const place = menuPlace(props.x, props.y, 260, 250, window.innerWidth, window.innerHeight);
  const run = (action: () => void) => () => {
    action();
    onClose();
  };
  const hasHero = caption.words.some((w) => w.hero);
  const stop = (e: { stopPropagation: () => void }) => e.stopPropagation();
  return createPortal(
    <div
      className="caption-menu-layer"
      onPointerDown={stop}
      onMouseDown={stop}
      onClick={stop}
      onDoubleClick={stop}
      onKeyDown={stop}
    >
      <div
        className="caption-menu__scrim"
        onClick={onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          onClose();
        }}
      />
      <div
        className="caption-menu"
        role="menu"
        style={place}
        onContextMenu={(e) => e.preventDefault()}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            onClose();
          }
        }}
      >
        <button ref={firstRef} type="button" role="menuitem" className="word-menu__item" onClick={run(props.onEdit)}>
          Edit caption text
        </button>
        <button
          type="button"
          role="menuitem"
          className="word-menu__item"
          disabled={props.isLast}
          onClick={run(props.onMerge)}
        >
          Merge with next<kbd>{keyCap("merge")}</kbd>
        </button>
        <div className="word-menu__sep" role="separator" />
        <div className="caption-menu__heading">Hero · click words to star them</div>
        <div className="caption-menu__chips" dir={props.rtl ? "rtl" : "ltr"}>
          {caption.words.map((w, k) => (
            <button
              key={k}
              type="button"
              className={w.hero ? "caption-menu__chip caption-menu__chip--hero" : "caption-menu__chip"}
              title={
                w.hero
                  ? "Click to clear the hero"
                  : hasHero
                    ? "Click to add to the hero · right-click for more"
                    : "Click to make the hero · right-click for more"
              }
              onClick={() => props.onChip(k)}
              onContextMenu={(e) => {
                e.preventDefault();
                props.onChipMenu(k, e.clientX, e.clientY);
              }}
            >
              {k > 0 && w.row_break && <Icon name="line-break" size={11} />}
              {w.hero && <Icon name="star" size={11} filled />}
              {w.text}
            </button>
          ))}
        </div>
        <div className="word-menu__sep" role="separator" />
        <button
          type="button"
          role="menuitem"
          className="word-menu__item word-menu__item--danger"
          onClick={run(props.onDelete)}
        >
          Delete caption<kbd>{keyCap("delete")}</kbd>
        </button>
      </div>
    </div>,
    document.body,
  );
}
