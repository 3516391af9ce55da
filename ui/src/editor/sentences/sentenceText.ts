// The two rewriting windows' texts, their Escape key and the Caption
// editor's list arithmetic.
import { useEffect, useRef } from "react";

/** Shown when a save or a sentence commit finds its word list replaced (by a transcription, translation or romanisation). */
export const CHANGED_WHILE_OPEN =
  "The captions changed while this window was open, so nothing was applied. Close it and open it again to edit the new captions.";

export const CAPTION_ROW_HEIGHT = 44;
/** Rows drawn above the first visible one. */
const ROWS_BEFORE = 6;
/** Rows drawn besides the visible ones. */
const ROWS_EXTRA = 12;
/** Rows drawn before the list has been measured. */
const FIRST_ROWS = 41;

/** The rows of the Caption editor's list that are drawn: [first, end). Null height: not measured yet. */
export function captionRowsInView(scrollTop: number, height: number | null, count: number): { first: number; end: number } {
  if (height === null) return { first: 0, end: Math.min(count, FIRST_ROWS) };
  const first = Math.min(count, Math.max(0, Math.floor(scrollTop / CAPTION_ROW_HEIGHT) - ROWS_BEFORE));
  const end = Math.min(count, first + Math.ceil(height / CAPTION_ROW_HEIGHT) + ROWS_EXTRA);
  return { first, end };
}

/** The scroll offset that centres row `index` in a list of `height`. */
export function centredOffset(index: number, height: number): number {
  return Math.max(0, index * CAPTION_ROW_HEIGHT + CAPTION_ROW_HEIGHT / 2 - height / 2);
}

export const lines = (n: number) => `${n} ${n === 1 ? "line" : "lines"}`;

/**
 * Escape anywhere while the window is open, also when the focus has left it
 * (a closed edit box, a pressed button that went away). A field that uses
 * Escape itself stops it from going further.
 */
export function useEscape(handler: () => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      e.preventDefault();
      latest.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

/** Keys typed inside a window go no further, except Escape, which closes it. */
export function keepKeysInside(e: { key: string; stopPropagation: () => void }): void {
  if (e.key !== "Escape") e.stopPropagation();
}
