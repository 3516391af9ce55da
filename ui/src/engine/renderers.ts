// Highlight and entry renderer tables. Each highlight renderer changes one
// unit's state for one frame; each entry renderer changes the caption block.
// Ids missing from a table fall back: "text_color" for highlights, no entry
// animation for entries.

import type { CaptionStyle } from "../style/captionStyle";
import {
  clamp,
  ENTRY_TRACKS,
  sampleTracks,
  TRACK_FPS,
  trackDuration,
  WORD_ANIMATIONS,
  type EntryAnimation,
  type WordAnimation,
} from "./curves";
import { ownEntries } from "./entries";
import { ownHighlightRenderers } from "./highlights";
import type { BlockState, EntryRenderer, HighlightContext, HighlightRenderer, UnitState } from "./types";

const DEG = Math.PI / 180;

/** A key-frame word animation applied to one unit (clock from the word's start). */
export function wordAnimationRenderer(
  anim: WordAnimation,
  state: UnitState,
  style: CaptionStyle,
  active: boolean,
  past: boolean,
  t: number,
  wordStart: number | undefined,
): void {
  state.fill = active || past ? style.highlight_color : style.font_color;
  if (!active && !past) {
    if (anim.mode === "reveal") state.alpha = 0;
    return;
  }
  if (past && anim.mode === "replay") return;
  const s = style.font_size;
  // Without a context the tracks show their first frame.
  const v = sampleTracks(anim.tracks, wordStart === undefined ? 0 : (t - wordStart) * TRACK_FPS);
  state.alpha = clamp(v.opacity, 0, 1);
  state.xOffset = v.x * s;
  state.yOffset = v.y * s;
  state.scaleX = v.scale;
  state.scaleY = v.scale;
  state.rotation = v.rotate * DEG;
  state.blur = Math.max(0, v.blur * s);
}

/** A key-frame entry animation applied to the caption block. */
export function entryTrackRenderer(
  anim: EntryAnimation,
  block: BlockState,
  progress: number,
  style: CaptionStyle,
  anchorX: number,
  anchorY: number,
): void {
  const s = style.font_size;
  const v = sampleTracks(anim.tracks, clamp(progress, 0, 1) * trackDuration(anim.tracks) * TRACK_FPS);
  block.alpha = clamp(v.opacity, 0, 1);
  block.scaleX = v.scale;
  block.scaleY = v.scale;
  block.x = anchorX + v.x * s;
  block.y = anchorY + v.y * s;
  block.rotation = v.rotate * DEG;
  block.blur = Math.max(0, v.blur * s);
}

function buildHighlightRenderers(): Record<string, HighlightRenderer> {
  const table: Record<string, HighlightRenderer> = {};
  for (const [id, renderer] of ownHighlightRenderers) table[id] = renderer;
  for (const [id, anim] of Object.entries(WORD_ANIMATIONS)) {
    table[id] = (state, _p, R, active, t, past, ctx?: HighlightContext) =>
      wordAnimationRenderer(anim, state, R, active, past, t, ctx?.wordStart);
  }
  return table;
}

export const highlightRenderers: Readonly<Record<string, HighlightRenderer>> = Object.freeze(buildHighlightRenderers());

export function highlightRendererFor(id: string | undefined): HighlightRenderer {
  return (
    (id !== undefined && Object.prototype.hasOwnProperty.call(highlightRenderers, id) && highlightRenderers[id]) ||
    highlightRenderers.text_color
  );
}

function buildEntries(): { renderers: Record<string, EntryRenderer>; durations: Record<string, number> } {
  const renderers: Record<string, EntryRenderer> = {};
  const durations: Record<string, number> = {};
  for (const e of ownEntries) {
    renderers[e.id] = e.renderer;
    durations[e.id] = e.duration;
  }
  for (const [id, anim] of Object.entries(ENTRY_TRACKS)) {
    renderers[id] = (block, p, style, x, y) => entryTrackRenderer(anim, block, p, style, x, y);
    durations[id] = trackDuration(anim.tracks);
  }
  return { renderers, durations };
}

const entries = buildEntries();
export const entryRenderers: Readonly<Record<string, EntryRenderer>> = Object.freeze(entries.renderers);
export const entryDurations: Readonly<Record<string, number>> = Object.freeze(entries.durations);

/** Entry duration of an id; 0 (no animation) for an id not in the table. */
export function entryDurationOf(id: string | undefined): number {
  if (id === undefined || !Object.prototype.hasOwnProperty.call(entryDurations, id)) return 0;
  return entryDurations[id];
}

/** Styles that draw words not being spoken slightly blurred. */
export const softFocusStyles: ReadonlySet<string> = new Set(["spotlight", "blur_focus"]);
export const dimBlur = 1.5;

/** Styles that split words into letters (whole words under right-to-left). */
export const perLetterStyles: ReadonlySet<string> = new Set(["type_on", "char_snap", "typewriter"]);
