// The preview stage's pure rules: fit, zoom steps, the media identity and the
// pan of a reframed picture.
import { clamp } from "../../lib/clamp";
import type { MediaInfo } from "../../model/media";
import { isReframed } from "../../model/media";

export const ZOOM_LEVELS: readonly number[] = Object.freeze([25, 50, 75, 100, 125, 150, 200]);

/** The zoom one step in (+1) or out (−1) from `zoom`, held to the list. */
export function zoomStep(zoom: number, step: number): number {
  let i = ZOOM_LEVELS.findIndex((level) => level >= zoom);
  if (i < 0) i = ZOOM_LEVELS.length - 1;
  return ZOOM_LEVELS[clamp(i + step, 0, ZOOM_LEVELS.length - 1)];
}

/** The scale that fits the frame in the picture area with 24 pixels to spare on each side. */
export function fitScale(areaWidth: number, areaHeight: number, frameWidth: number, frameHeight: number): number {
  return Math.max(0.05, Math.min((areaWidth - 48) / frameWidth, (areaHeight - 48) / frameHeight));
}

/** One text per media file, frame size and kind: the caption overlay is rebuilt when it changes. */
export function mediaIdentity(info: MediaInfo | null | undefined): string {
  if (!info) return "";
  return [info.path, info.width, info.height, info.audio_only ? "audio" : "video"].join("|");
}

export interface PanStart {
  horizontal: boolean;
  slack: number;
}

/** The axis and the slack of a pan, or null when the picture cannot be panned. */
export function panStart(info: MediaInfo | null | undefined): PanStart | null {
  if (!info?.reframe || !info.crop || !isReframed(info)) return null;
  const sw = info.source_width ?? info.crop.w;
  const sh = info.source_height ?? info.crop.h;
  const horizontal = info.crop.w < sw;
  const slack = horizontal ? sw - info.crop.w : sh - info.crop.h;
  return slack > 0 ? { horizontal, slack } : null;
}

/**
 * The pan after the pointer moved `moved` screen pixels along the pan's axis,
 * or null when it differs from `current` by 0.0005 or less. Moving right or
 * down lowers the pan, so the picture follows the pointer.
 */
export function panAfter(
  startPan: number,
  moved: number,
  scale: number,
  slack: number,
  current: number,
): number | null {
  const next = clamp(startPan - moved / scale / slack, 0, 1);
  return Math.abs(next - current) > 0.0005 ? next : null;
}
