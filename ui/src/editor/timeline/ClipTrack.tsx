// The caption track (T1): one clip per caption, drawn only near the view, and
// the caption's text field and menus. A press drags or trims the caption and a
// click selects and seeks, both through the timeline controller.
import {
  memo,
  type KeyboardEvent,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
  type RefObject,
} from "react";
import { useLatest } from "../../lib/useLatest";
import type { Caption } from "../../model/captions";
import type { CaptionStyle } from "../../style/captionStyle";
import { keyCap } from "../../shell/shortcuts";
import { WordMenu } from "../panels/WordMenu";
import { CaptionMenu } from "./CaptionMenu";
import type { TimelineController } from "./timelineController";
import { drawnCaptions, trackLeft, trackWidth, type DragMode, type TrackScale } from "./timelineMath";
import { useClipEditing, useClipMenu, type ClipMenu } from "./useClipTrack";

/** The menu actions, as the timeline was last given them. */
export interface ClipMenuActions {
  onHeroWord: (caption: number, word: number | null, add?: boolean) => void;
  onRowBreak: (caption: number, word: number) => void;
  onMergeCaption: (caption: number) => void;
  onDeleteCaption: (caption: number) => void;
}

export interface ClipTrackProps {
  captions: Caption[];
  style: Pick<CaptionStyle, "words_per_caption" | "rtl">;
  pps: number;
  /** How the clips are placed: the same while a zoom changes only `pps`. */
  scale: TrackScale;
  activeIndex: number;
  selected: number | null;
  /** The stretch of the track, in pixels, whose clips are drawn. */
  drawnFrom: number;
  drawnTo: number;
  controller: TimelineController;
  menus: { current: ClipMenuActions };
}

export const ClipTrack = memo(function ClipTrack({
  captions,
  style,
  pps,
  scale,
  activeIndex,
  selected,
  drawnFrom,
  drawnTo,
  controller,
  menus,
}: ClipTrackProps) {
  const edit = useClipEditing(controller, captions);
  const menu = useClipMenu(controller, captions);
  const captionsRef = useLatest(captions);

  // What the clips call, stable across renders: a clip redraws only when what it shows changes.
  const act = useLatest<ClipActions>({
    press: (e, index, mode) => {
      if (!edit.editing) controller.press(e, index, captionsRef.current[index], mode, e.currentTarget);
    },
    menu: menu.open,
    edit: edit.start,
    pick: (index, at) => controller.pick(index, at ?? captionsRef.current[index]?.start ?? 0),
    typed: edit.typed,
    fieldKey: edit.fieldKey,
    save: edit.save,
  });

  const open = menu.menu;
  const openCaption = menu.caption;
  const editing = edit.editing;
  const dragged = controller.draggedIndex;
  // Far from the view a clip is not drawn, unless it is being edited, dragged or is selected.
  const drawn = drawnCaptions(captions, pps, drawnFrom, drawnTo);
  let added = false;
  for (const kept of [editing?.index, selected, dragged]) {
    if (kept === undefined || kept === null || kept < 0 || kept >= captions.length || drawn.includes(kept)) continue;
    drawn.push(kept);
    added = true;
  }
  // In the list's order, as the clips overlap.
  if (added) drawn.sort((a, b) => a - b);
  return (
    <div
      className="timeline__track timeline__track--clips"
      onPointerDown={(e) => {
        if (e.target === e.currentTarget) controller.select(null);
      }}
    >
      {captions.length === 0 && <span className="clips__empty">No captions on this track yet</span>}
      {drawn.map((i) => {
        const c = captions[i];
        const isEditing = editing?.index === i;
        return (
          <Clip
            key={c.startIndex}
            caption={c}
            index={i}
            scale={scale}
            selected={i === selected}
            active={i === activeIndex}
            editText={isEditing ? editing.text : null}
            rtl={!!style.rtl}
            act={act}
            fieldRef={edit.fieldRef}
          />
        );
      })}
      {open && openCaption && open.kind === "word" && (
        <WordMenu
          x={open.x}
          y={open.y}
          hero={!!openCaption.words[open.word - openCaption.startIndex]?.hero}
          captionHasHero={openCaption.words.some((w) => w.hero)}
          rowBreak={!!openCaption.words[open.word - openCaption.startIndex]?.row_break}
          first={open.word === openCaption.startIndex}
          onMakeHero={() => menus.current.onHeroWord(open.caption, open.word)}
          onAddHero={() => menus.current.onHeroWord(open.caption, open.word, true)}
          onClearHero={() => menus.current.onHeroWord(open.caption, null)}
          onToggleRowBreak={() => menus.current.onRowBreak(open.caption, open.word)}
          onEdit={() => edit.start(open.caption)}
          editLabel="Edit caption text"
          onClose={menu.close}
        />
      )}
      {open && openCaption && open.kind === "caption" && (
        <CaptionMenu
          x={open.x}
          y={open.y}
          caption={openCaption}
          index={open.caption}
          isLast={open.caption === captions.length - 1}
          rtl={!!style.rtl}
          onEdit={() => edit.start(open.caption)}
          onMerge={() => menus.current.onMergeCaption(open.caption)}
          onDelete={() => menus.current.onDeleteCaption(open.caption)}
          onChip={(k) => {
            const w = openCaption.words[k];
            const hasHero = openCaption.words.some((x) => x.hero);
            if (w?.hero) menus.current.onHeroWord(open.caption, null);
            else menus.current.onHeroWord(open.caption, openCaption.startIndex + k, hasHero);
          }}
          onChipMenu={(k, x, y) =>
            menu.set({ kind: "word", x, y, caption: open.caption, word: openCaption.startIndex + k })
          }
          onClose={menu.close}
        />
      )}
    </div>
  );
});

interface ClipActions {
  press: (e: ReactPointerEvent<HTMLElement>, index: number, mode: DragMode) => void;
  menu: (e: ReactMouseEvent, m: ClipMenu) => void;
  edit: (index: number) => void;
  /** Selects the caption and seeks to `at`, or to its start. */
  pick: (index: number, at?: number) => void;
  typed: (index: number, text: string) => void;
  fieldKey: (e: KeyboardEvent<HTMLInputElement>) => void;
  save: () => void;
}

interface ClipProps {
  caption: Caption;
  index: number;
  scale: TrackScale;
  selected: boolean;
  active: boolean;
  /** The field's text while this clip is retyped. */
  editText: string | null;
  rtl: boolean;
  act: { current: ClipActions };
  fieldRef: RefObject<HTMLInputElement | null>;
}

/**
 * One caption's clip. The grouping keeps a caption's record while its words
 * stay, so a drag, a trim or the playhead's move redraws only the clips whose
 * caption, place or state changed, not every clip in view; a zoom redraws
 * none (the track's width alone changes).
 */
const Clip = memo(function Clip({
  caption: c,
  index: i,
  scale,
  selected,
  active,
  editText,
  rtl,
  act,
  fieldRef,
}: ClipProps) {
  const isEditing = editText !== null;
  const classes = ["clip"];
  if (selected) classes.push("clip--selected");
  if (active) classes.push("clip--active");
  if (isEditing) classes.push("clip--editing");
  return (
    <div
      className={classes.join(" ")}
      data-caption={i}
      style={{ left: trackLeft(c.start, scale), width: trackWidth(c.end - c.start, 6, scale) }}
      title={isEditing ? undefined : `${c.text}\n\nDouble-click to edit · right-click a word for hero and line breaks`}
      onPointerDown={(e) => act.current.press(e, i, "move")}
      onClick={() => {
        if (isEditing) return;
        act.current.pick(i);
      }}
      onDoubleClick={() => !isEditing && act.current.edit(i)}
      onContextMenu={(e) =>
        !isEditing && act.current.menu(e, { kind: "caption", x: e.clientX, y: e.clientY, caption: i })
      }
    >
      {isEditing ? (
        <input
          ref={fieldRef}
          className="clip__field"
          dir={rtl ? "rtl" : "ltr"}
          value={editText}
          title={`${keyCap("enter")} saves · ${keyCap("alt", "enter")} breaks the line · ${keyCap("escape")} cancels`}
          onChange={(e) => act.current.typed(i, e.target.value)}
          onKeyDown={(e) => act.current.fieldKey(e)}
          onBlur={() => act.current.save()}
          onPointerDown={(e) => e.stopPropagation()}
          onClick={(e) => e.stopPropagation()}
          onDoubleClick={(e) => e.stopPropagation()}
        />
      ) : (
        <>
          <span className="clip__grip clip__grip--start" onPointerDown={(e) => act.current.press(e, i, "trim-start")} />
          <span className="clip__text" dir={rtl ? "rtl" : "ltr"}>
            {c.words.map((w, k) => (
              <span key={k}>
                {k > 0 &&
                  (w.row_break ? (
                    <span className="clip__break" aria-label="line break">
                      {" "}
                      ↵{" "}
                    </span>
                  ) : (
                    " "
                  ))}
                <span
                  className={w.hero ? "clip__word clip__word--hero" : "clip__word"}
                  data-word={c.startIndex + k}
                  onClick={(e) => {
                    e.stopPropagation();
                    act.current.pick(i, w.start);
                  }}
                  onContextMenu={(e) =>
                    act.current.menu(e, {
                      kind: "word",
                      x: e.clientX,
                      y: e.clientY,
                      caption: i,
                      word: c.startIndex + k,
                    })
                  }
                >
                  {w.text}
                </span>
              </span>
            ))}
          </span>
          <span className="clip__grip clip__grip--end" onPointerDown={(e) => act.current.press(e, i, "trim-end")} />
        </>
      )}
    </div>
  );
});
