// The caption shown at a time, as every reader asks it: the painter for the
// frame it draws, the editor's tools and lists for the caption they name.
// One search serves them all, so where captions overlap, nest or clean away
// to nothing, each names the caption the preview shows.
import { captionStyleFor, type CaptionStyle } from "../style/captionStyle";
import { captionReach, closeGapEnd, firstReaching, type Caption } from "./captions";
import { cleanWordText, textCleanupOptions } from "./textCleanup";
import type { Word } from "./word";

/** What a search by time reads of a caption: its times, and its words to tell whether it draws anything. */
export interface TimedCaption {
  start: number;
  end: number;
  words?: readonly Word[];
}

/**
 * The caption under the playhead, which the editor's caption tools act on:
 * the last in list order with start ≤ t < end, passing over a caption that
 * draws nothing under `style` (see `keepsNoWord`), or -1. Where two captions
 * hold t (one dragged into or over another) this is the one the preview
 * draws; a caption that ends at t has given way to the one starting there,
 * and a close-gaps pause holds no caption for the tools, though the preview
 * goes on drawing the one before it. Without a style no caption is passed over.
 */
export function captionIndexAt(captions: readonly TimedCaption[], t: number, style?: CaptionStyle): number {
  return lastCaptionAt(captions, t, { withEnd: false, closeGaps: false }, style && drawsNothingUnder(captions, style));
}

/** The spoken word at t: the last word of the caption at t whose start ≤ t. */
export function wordAtTime(
  captions: readonly Caption[],
  t: number,
  style?: CaptionStyle,
): { captionIndex: number; wordIndex: number } | undefined {
  const captionIndex = captionIndexAt(captions, t, style);
  if (captionIndex < 0) return undefined;
  const caption = captions[captionIndex];
  let found = -1;
  caption.words.forEach((w, i) => {
    if (w.start <= t) found = i;
  });
  if (found < 0) return undefined;
  return { captionIndex, wordIndex: caption.startIndex + found };
}

/**
 * The caption a list view marks as current (the captions list, the caption
 * editor): the caption under the playhead (`captionIndexAt`), so at a shared
 * boundary the row that starts there is marked, and where captions overlap
 * the one the preview draws; else the last with start ≤ t ≤ end, so a
 * caption stays marked at its very end when nothing follows it; else -1.
 * Either way a caption that draws nothing under `style` is passed over.
 */
export function highlightedCaptionIndex(captions: readonly TimedCaption[], t: number, style?: CaptionStyle): number {
  const passOver = style && drawsNothingUnder(captions, style);
  const at = lastCaptionAt(captions, t, { withEnd: false, closeGaps: false }, passOver);
  return at >= 0 ? at : lastCaptionAt(captions, t, { withEnd: true, closeGaps: false }, passOver);
}

/**
 * Whether a caption keeps none of its words once the clean-ups of `style`,
 * the caption's own effective style, have run: it draws nothing, in the
 * preview, the export or a subtitle file, and hides nothing beneath it.
 */
export function keepsNoWord(words: readonly Word[], style: CaptionStyle): boolean {
  const options = textCleanupOptions(style);
  return !words.some((w) => cleanWordText(String(w.text ?? ""), options) !== "");
}

/** Which captions of a list draw nothing, each judged with its own style under the whole-video `style`. */
export function drawsNothingUnder(captions: readonly TimedCaption[], style: CaptionStyle): (index: number) => boolean {
  return (i) => {
    const words = captions[i]?.words ?? [];
    return keepsNoWord(words, captionStyleFor(style, words[0]));
  };
}

/** How a search by time reads a caption's time. */
export interface TimeRule {
  /** A caption's end counts as inside it (the preview), or has given way to what starts there (the tools). */
  withEnd: boolean;
  /** Each end held across a short gap to the next caption of the list (`closeGapEnd`). */
  closeGaps: boolean;
}

/** Close-gaps never moves an end this far or further. */
const CLOSE_GAP_REACH = 2;

/**
 * The caption shown at t, the one rule the preview and the editor's tools
 * share: the last in list order whose time holds t by `rule`, passing over
 * those `passOver` names, or -1. Searched back from the last caption starting
 * by t (while the starts are in order) to the first that reaches t, so the
 * playhead late in a long project does not walk the whole list on every tick
 * or frame.
 */
export function lastCaptionAt(
  captions: readonly { start: number; end: number }[],
  t: number,
  rule: TimeRule,
  passOver?: (index: number) => boolean,
): number {
  const { reach, ordered } = captionReach(captions);
  const from = firstReaching(reach, rule.closeGaps ? t - CLOSE_GAP_REACH : t);
  for (let i = ordered ? lastStartingBy(captions, t) : captions.length - 1; i >= from; i--) {
    const c = captions[i];
    if (!(c.start <= t)) continue;
    const end = rule.closeGaps ? closeGapEnd(c.end, captions[i + 1]?.start) : c.end;
    if (!(t < end || (rule.withEnd && t === end))) continue;
    if (passOver?.(i)) continue;
    return i;
  }
  return -1;
}

/** The last caption with start ≤ t in a list whose starts are in order, or -1. */
function lastStartingBy(captions: readonly { start: number }[], t: number): number {
  let lo = 0;
  for (let hi = captions.length; lo < hi;) {
    const mid = (lo + hi) >> 1;
    if (captions[mid].start <= t) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

/**
 * The caption the painter draws: the last with start ≤ t ≤ end, its end held
 * across a short gap with close-gaps on, passing over those `passOver` names.
 */
export function paintedCaptionIndex(
  captions: readonly { start: number; end: number }[],
  t: number,
  closeGaps: boolean,
  passOver?: (index: number) => boolean,
): number {
  return lastCaptionAt(captions, t, { withEnd: true, closeGaps }, passOver);
}
