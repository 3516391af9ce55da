// The Caption editor: every caption as one editable line ("↵" stands for a
// row break), saved all at once. The drafts are filled once, when the window
// opens, from the captions it was given; the list is virtual, so a long
// transcript opens as fast as a short one.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { highlightedCaptionIndex } from "../../model/captionAt";
import { captionEditText, insertLineBreakMarker, type Caption } from "../../model/captions";
import { minutesClock } from "../../lib/clock";
import { plural } from "../../lib/plural";
import { keyCap } from "../../shell/shortcuts";
import type { EditOutcome } from "../types";
import { CAPTION_ROW_HEIGHT, CHANGED_WHILE_OPEN, captionRowsInView, centredOffset } from "./sentenceText";
import type { CaptionStyle } from "../../style/captionStyle";
import { RewriteWindow } from "./RewriteWindow";

export interface CaptionEditorProps {
  captions: readonly Caption[];
  rtl: boolean;
  /** The whole-video style, which tells the caption the preview draws at `currentTime`. */
  style: CaptionStyle;
  currentTime: number;
  onSeek: (time: number) => void;
  /** One text per caption; "stale" keeps the window open. */
  onApply: (texts: string[]) => EditOutcome;
  onClose: () => void;
}

export function CaptionEditor(props: CaptionEditorProps) {
  const { captions } = props;
  const [drafts, setDrafts] = useState<string[]>(() => captions.map(captionEditText));
  const originals = useMemo(() => captions.map((c) => captionEditText(c).trim()), [captions]);
  const edited = drafts.reduce((n, d, i) => (d.trim() !== originals[i] ? n + 1 : n), 0);
  const [asking, setAsking] = useState(false);
  const [stale, setStale] = useState(false);
  const [view, setView] = useState<{ top: number; height: number | null }>({ top: 0, height: null });
  const [focusNext, setFocusNext] = useState<{ row: number; caret?: number } | null>(null);
  const list = useRef<HTMLDivElement>(null);
  const fields = useRef(new Map<number, HTMLInputElement>());
  const { first, end } = captionRowsInView(view.top, view.height, captions.length);

  const measure = useCallback(() => {
    const box = list.current;
    if (box) setView({ top: box.scrollTop, height: box.clientHeight });
  }, []);

  const scrollToCentre = useCallback((row: number) => {
    const box = list.current;
    if (!box) return;
    box.scrollTop = centredOffset(row, box.clientHeight);
    setView({ top: box.scrollTop, height: box.clientHeight });
  }, []);

  // Opening: the caption under the playhead is centred and its field focused.
  useLayoutEffect(() => {
    const at = highlightedCaptionIndex(captions, props.currentTime, props.style);
    if (at > 0) scrollToCentre(at);
    else measure();
    setFocusNext({ row: Math.max(0, at) });
    // Only when the window opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (!focusNext) return;
    const field = fields.current.get(focusNext.row);
    if (!field) return;
    field.focus();
    if (focusNext.caret !== undefined) field.setSelectionRange(focusNext.caret, focusNext.caret);
    setFocusNext(null);
  }, [focusNext, first, end]);

  const moveTo = (row: number) => {
    if (row < 0 || row >= captions.length) return;
    const box = list.current;
    if (box) {
      const top = row * CAPTION_ROW_HEIGHT;
      if (top < box.scrollTop || top + CAPTION_ROW_HEIGHT > box.scrollTop + box.clientHeight) scrollToCentre(row);
    }
    setFocusNext({ row });
  };

  const askToClose = () => {
    if (edited === 0) props.onClose();
    else setAsking(true);
  };

  const save = () => {
    if (edited === 0) return;
    if (props.onApply(drafts) === "stale") {
      setStale(true);
      return;
    }
    props.onClose();
  };

  const setDraft = (row: number, text: string) =>
    setDrafts((all) => {
      const next = all.slice();
      next[row] = text;
      return next;
    });

  const onFieldKey = (row: number, e: KeyboardEvent<HTMLInputElement>) => {
    const ctrl = e.ctrlKey || e.metaKey;
    if (e.key === "Enter" && e.altKey) {
      e.preventDefault();
      const field = e.currentTarget;
      const { text, caret } = insertLineBreakMarker(
        field.value,
        field.selectionStart ?? field.value.length,
        field.selectionEnd ?? field.value.length,
      );
      setDraft(row, text);
      setFocusNext({ row, caret });
    } else if (e.key === "Enter") {
      e.preventDefault();
      moveTo(e.shiftKey ? row - 1 : row + 1);
    } else if (ctrl && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
      e.preventDefault();
      moveTo(e.key === "ArrowDown" ? row + 1 : row - 1);
    }
  };

  const rows = [];
  for (let i = first; i < end; i++) {
    const caption = captions[i];
    const changed = drafts[i].trim() !== originals[i];
    rows.push(
      <div key={i} className={changed ? "caption-line caption-line--edited" : "caption-line"} data-row={i} role="row">
        <span className="caption-line__num">{i + 1}</span>
        <button
          type="button"
          className="caption-line__time"
          title="Play from here"
          onClick={() => props.onSeek(caption.start)}
        >
          {minutesClock(caption.start)}
        </button>
        <input
          ref={(el) => {
            if (el) fields.current.set(i, el);
            else fields.current.delete(i);
          }}
          className="input caption-line__field"
          aria-label={`Caption line ${i + 1}`}
          dir={props.rtl ? "rtl" : undefined}
          spellCheck={false}
          value={drafts[i]}
          onChange={(e) => setDraft(i, e.target.value)}
          onFocus={() => setAsking(false)}
          onKeyDown={(e) => onFieldKey(i, e)}
        />
      </div>,
    );
  }

  return (
    <RewriteWindow
      icon="pencil"
      title="Caption editor"
      meta={plural(captions.length, "line") + (edited > 0 ? ` · ${edited} edited` : "")}
      className="caption-modal"
      onDismiss={askToClose}
      onEscape={askToClose}
    >
      <div className="caption-cols" role="row">
        <span>#</span>
        <span>Time</span>
        <span>Caption text</span>
      </div>
      <div className="caption-list-edit" ref={list} onScroll={measure} role="table">
        <div style={{ height: first * CAPTION_ROW_HEIGHT }} aria-hidden="true" />
        {rows}
        <div style={{ height: (captions.length - end) * CAPTION_ROW_HEIGHT }} aria-hidden="true" />
      </div>
      {stale && (
        <p className="note note--warning caption-modal__stale" role="alert">
          {CHANGED_WHILE_OPEN}
        </p>
      )}
      <div className="caption-modal__foot">
        {asking ? (
          <>
            <span className="caption-modal__question">{`Close without keeping ${plural(edited, "edited line")}?`}</span>
            <button type="button" className="btn btn--soft" onClick={() => setAsking(false)}>
              Keep editing
            </button>
            <button type="button" className="btn btn--danger" onClick={props.onClose}>
              Discard
            </button>
          </>
        ) : (
          <>
            <span className="caption-modal__hint">
              <kbd>{keyCap("enter")}</kbd> next line · <kbd>{keyCap("alt")}</kbd> + <kbd>{keyCap("enter")}</kbd> line
              break (↵) · <kbd>{keyCap("escape")}</kbd> close · a line left blank is kept as it was
            </span>
            <button type="button" className="btn btn--soft" onClick={askToClose}>
              Cancel
            </button>
            <button type="button" className="btn btn--accent" disabled={edited === 0} onClick={save}>
              {edited === 0 ? "Save" : `Save ${plural(edited, "line")}`}
            </button>
          </>
        )}
      </div>
    </RewriteWindow>
  );
}
