// The clip track's own view state, one named hook per concern: the text field
// of the caption being retyped, and the one open menu. What a save or a drag
// does is the timeline controller's.
import { useEffect, useRef, useState, type KeyboardEvent, type RefObject } from "react";
import { useLatest } from "../../lib/useLatest";
import { captionEditText, insertLineBreakMarker, type Caption } from "../../model/captions";
import type { TimelineController } from "./timelineController";

/** A word menu's `word` is the word's index in the whole list, as the edit commands take it. */
export type ClipMenu =
  | { kind: "caption"; x: number; y: number; caption: number }
  | { kind: "word"; x: number; y: number; caption: number; word: number };

export interface ClipEditing {
  /** The caption being retyped and its field's text. */
  editing: { index: number; text: string } | null;
  fieldRef: RefObject<HTMLInputElement | null>;
  /** Selects the caption and opens its field with its editing text. */
  start: (index: number) => void;
  typed: (index: number, text: string) => void;
  /** Enter saves, Alt+Enter breaks the line at the caret, Escape cancels; no key reaches the editor's shortcuts. */
  fieldKey: (e: KeyboardEvent<HTMLInputElement>) => void;
  /** Ends the editing, saving unless Escape ended it. */
  save: () => void;
}

/** The text field of one caption at a time, focused once when it opens. */
export function useClipEditing(controller: TimelineController, captions: Caption[]): ClipEditing {
  const [editing, setEditing] = useState<{ index: number; text: string } | null>(null);
  const cancelled = useRef(false);
  const fieldRef = useRef<HTMLInputElement>(null);
  const captionsRef = useLatest(captions);

  useEffect(() => {
    if (editing) fieldRef.current?.focus();
    // Focus once when the field opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editing?.index]);

  const start = (index: number) => {
    const c = captionsRef.current[index];
    if (!c) return;
    controller.select(index);
    cancelled.current = false;
    setEditing({ index, text: captionEditText(c) });
  };

  const save = () => {
    const e = editing;
    if (!e) return;
    setEditing(null);
    if (cancelled.current) return;
    controller.saveText(captionsRef.current[e.index], e.text);
  };

  const fieldKey = (e: KeyboardEvent<HTMLInputElement>) => {
    e.stopPropagation();
    if (e.key === "Enter" && e.altKey) {
      e.preventDefault();
      const el = e.currentTarget;
      const len = el.value.length;
      const out = insertLineBreakMarker(el.value, el.selectionStart ?? len, el.selectionEnd ?? len);
      setEditing((cur) => (cur ? { ...cur, text: out.text } : cur));
      requestAnimationFrame(() => fieldRef.current?.setSelectionRange(out.caret, out.caret));
    } else if (e.key === "Enter") {
      e.preventDefault();
      save();
    } else if (e.key === "Escape") {
      e.preventDefault();
      cancelled.current = true;
      setEditing(null);
    }
  };

  return { editing, fieldRef, start, typed: (index, text) => setEditing({ index, text }), fieldKey, save };
}

/** The one open menu; it closes when its caption no longer exists. */
export function useClipMenu(controller: TimelineController, captions: Caption[]) {
  const [menu, setMenu] = useState<ClipMenu | null>(null);
  const caption = menu ? captions[menu.caption] : undefined;
  useEffect(() => {
    if (menu && !caption) setMenu(null);
  }, [menu, caption]);
  const open = (e: { preventDefault(): void; stopPropagation(): void }, m: ClipMenu) => {
    e.preventDefault();
    e.stopPropagation();
    controller.select(m.caption);
    setMenu(m);
  };
  return { menu, caption, open, set: setMenu, close: () => setMenu(null) };
}
