// The caption menu of a clip: edit, merge, the hero chips and delete, in the
// context-menu shell. A chip stars its word and leaves the menu open.
import { ContextMenu, MenuItem, MenuSeparator } from "../../controls/ContextMenu";
import { Icon } from "../../controls/Icon";
import type { Caption } from "../../model/captions";
import { keyCap } from "../../shell/shortcuts";
import "./CaptionMenu.css";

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
  const { caption } = props;
  const hasHero = caption.words.some((w) => w.hero);
  return (
    <ContextMenu x={props.x} y={props.y} width={260} height={250} className="caption-menu" onClose={props.onClose}>
      <MenuItem onSelect={props.onEdit}>Edit caption text</MenuItem>
      <MenuItem onSelect={props.onMerge} disabled={props.isLast} keys={keyCap("merge")}>
        Merge with next
      </MenuItem>
      <MenuSeparator />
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
      <MenuSeparator />
      <MenuItem onSelect={props.onDelete} danger keys={keyCap("delete")}>
        Delete caption
      </MenuItem>
    </ContextMenu>
  );
}
