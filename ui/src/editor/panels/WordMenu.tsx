// The context menu of one word: hero marks, the line break before it and its
// edit item, in the context-menu shell.
import type { ReactNode } from "react";
import { ContextMenu, MenuItem, MenuSeparator } from "../../controls/ContextMenu";
import { keyCap } from "../../shell/shortcuts";
import "./WordMenu.css";

export interface WordMenuProps {
  x: number;
  y: number;
  hero: boolean;
  captionHasHero: boolean;
  rowBreak: boolean;
  first: boolean;
  onMakeHero: () => void;
  onAddHero: () => void;
  onClearHero: () => void;
  onToggleRowBreak: () => void;
  onEdit: () => void;
  editLabel?: string;
  extra?: ReactNode;
  foot?: ReactNode;
  onClose: () => void;
}

const MENU_SIZE = 230;

export function WordMenu(props: WordMenuProps) {
  return (
    <ContextMenu
      x={props.x}
      y={props.y}
      width={MENU_SIZE}
      height={MENU_SIZE}
      className="word-menu"
      onClose={props.onClose}
    >
      {props.hero ? (
        <MenuItem onSelect={props.onClearHero}>Clear hero</MenuItem>
      ) : (
        <MenuItem onSelect={props.onMakeHero} keys={keyCap("hero")}>
          Make hero word
        </MenuItem>
      )}
      {!props.hero && props.captionHasHero && (
        <MenuItem
          onSelect={props.onAddHero}
          // A menu's hint marks Shift with its sign, as menus do: "⇧H".
          keys={`⇧${keyCap("hero")}`}
          title="Joins this word to the hero, with any words between, so they render big together"
        >
          Add to hero
        </MenuItem>
      )}
      {!props.first && (
        <MenuItem onSelect={props.onToggleRowBreak} keys={keyCap("line-break")}>
          {props.rowBreak ? "Remove line break" : "Break line before this word"}
        </MenuItem>
      )}
      <MenuItem onSelect={props.onEdit}>{props.editLabel ?? "Edit word"}</MenuItem>
      {props.extra && (
        <>
          <MenuSeparator />
          {props.extra}
        </>
      )}
      {props.foot && <div className="word-menu__foot">{props.foot}</div>}
    </ContextMenu>
  );
}
