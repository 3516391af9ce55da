// The timeline's pure rules: the scale, the ruler, the clock, the menus'
// places and the caption drags.
import { clamp } from "../../lib/clamp";
import { twoDigits } from "../../lib/clock";
import { captionReach } from "../../model/captions";
import type { Word } from "../../model/word";

export const MIN_PPS = 8;
export const MAX_PPS = 400;

/** Pixels per second that show the whole media in the scroll area. */
export function fittedPps(areaWidth: number | null | undefined, duration: number): number {
  const width = areaWidth && areaWidth > 0 ? areaWidth : 900;
  return clamp((width - 24) / duration, MIN_PPS, MAX_PPS);
}

/** Ctrl+wheel zoom: down zooms out, up zooms in. */
export function wheelZoom(pps: number, deltaY: number): number {
  return clamp(pps * (deltaY > 0 ? 0.88 : 1.14), MIN_PPS, MAX_PPS);
}

const MAJOR_STEPS = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600];

export interface RulerTicks {
  major: number;
  minor: number | null;
  majors: number[];
  minors: number[];
}

/**
 * The ruler's ticks: majors at least 64 pixels apart, minors at a fifth when
 * 7 pixels or wider; only those from `from` to `to` seconds (the stretch
 * drawn), so a long media file zoomed in lays out a view's worth, not hours.
 */
export function rulerTicks(pps: number, duration: number, from = 0, to = Infinity): RulerTicks {
  const major = MAJOR_STEPS.find((s) => s * pps >= 64) ?? 600;
  const last = Math.min(duration, to) + 1e-9;
  const majors: number[] = [];
  for (let i = Math.max(0, Math.ceil(from / major - 1e-9)); i * major <= last; i++) majors.push(i * major);
  const step = major / 5;
  const minors: number[] = [];
  const minorShown = step * pps >= 7;
  if (minorShown) {
    for (let i = Math.max(1, Math.ceil(from / step - 1e-9)); i * step <= last; i++) {
      const t = i * step;
      const r = t / major;
      if (Math.abs(r - Math.round(r)) * major > 1e-6) minors.push(t);
    }
  }
  return { major, minor: minorShown ? step : null, majors, minors };
}

/** mm:ss of a ruler label. */
export function rulerLabel(t: number): string {
  const whole = Math.floor(Math.max(0, t) + 1e-9);
  return `${twoDigits(Math.floor(whole / 60))}:${twoDigits(whole % 60)}`;
}

/** mm:ss.t with the tenths cut off, never rounded up; negative times read 0. */
export function clockText(t: number): string {
  const tenths = Math.floor(Math.max(0, t) * 10 + 1e-6);
  const seconds = Math.floor(tenths / 10);
  return `${twoDigits(Math.floor(seconds / 60))}:${twoDigits(seconds % 60)}.${tenths % 10}`;
}

export type DragMode = "move" | "trim-start" | "trim-end";

/**
 * The caption's words after a drag of `delta` seconds, from the copy taken at
 * the press. A move stops with the first word at 0; a trim keeps each end
 * word at least 0.1 s long, and the first word's start never passes the
 * second word's, so the words stay in time order.
 */
export function draggedWords(mode: DragMode, base: readonly Word[], delta: number): Word[] {
  const out = base.map((w) => ({ ...w }));
  if (!out.length) return out;
  const first = base[0];
  const last = base[base.length - 1];
  if (mode === "move") {
    const shift = Math.max(delta, -first.start);
    for (const w of out) {
      w.start += shift;
      w.end += shift;
    }
  } else if (mode === "trim-start") {
    let s = clamp(first.start + delta, 0, last.end - 0.1);
    if (base.length > 1) s = Math.min(s, base[1].start);
    out[0].start = s;
    out[0].end = Math.max(first.end, s + 0.1);
  } else {
    out[out.length - 1].end = Math.max(last.start + 0.1, last.end + delta);
  }
  return out;
}

/** The word list with the caption's words from `startIndex` replaced. */
export function replaceWordsAt(words: readonly Word[], startIndex: number, next: readonly Word[]): Word[] {
  const out = words.slice();
  for (let i = 0; i < next.length; i++) out[startIndex + i] = next[i];
  return out;
}

/**
 * How the clips and ticks are placed on the track: by their share of the
 * media's length when it has one, so that a zoom changes the track's width
 * alone and places no clip or tick again (each still lands at its time ×
 * pixels a second); in pixels at `pps` without a length.
 */
export type TrackScale = { readonly duration: number } | { readonly pps: number };

/** The left edge of a mark at `t` seconds. */
export function trackLeft(t: number, scale: TrackScale): string {
  return "duration" in scale ? `${(100 * t) / scale.duration}%` : `${t * scale.pps}px`;
}

/** The width of a mark `length` seconds long, never under `min` pixels. */
export function trackWidth(length: number, min: number, scale: TrackScale): string {
  return "duration" in scale
    ? `max(${min}px, ${(100 * length) / scale.duration}%)`
    : `${Math.max(min, length * scale.pps)}px`;
}

/** The stretch of the track, in pixels, whose clips and ticks are drawn. */
export interface DrawnSpan {
  from: number;
  to: number;
}

/** Nothing drawn: before the zoom is fitted. */
export const NOTHING_DRAWN: DrawnSpan = { from: 0, to: -1 };

/**
 * The stretch of the track drawn around the view: the view and at least a
 * quarter of its width on each side, in steps of a quarter width, so that
 * scrolling redraws the clips only when it crosses a step, and a zoom lays out
 * under two views' worth of clips and ticks. Everything while the view's width
 * is unknown.
 */
export function drawnSpan(scrollLeft: number, viewWidth: number): DrawnSpan {
  if (viewWidth <= 0) return { from: -Infinity, to: Infinity };
  const step = viewWidth / 4;
  return {
    from: (Math.floor(scrollLeft / step) - 1) * step,
    to: (Math.ceil((scrollLeft + viewWidth) / step) + 1) * step,
  };
}

/**
 * The captions drawn for the stretch `from` … `to` pixels at `pps`: those
 * with end × pps ≥ from and start × pps ≤ to, in their order. Two searches
 * bound them (the first caption whose reach gets to the stretch, the first
 * that starts after it) and only the captions between are tested, so a long
 * list costs a view's worth; out of order it tests on to the list's end.
 */
export function drawnCaptions(
  captions: readonly { start: number; end: number }[],
  pps: number,
  from: number,
  to: number,
): number[] {
  const { reach, ordered } = captionReach(captions);
  let lo = 0;
  for (let hi = captions.length; lo < hi;) {
    const mid = (lo + hi) >> 1;
    if (reach[mid] * pps < from) lo = mid + 1;
    else hi = mid;
  }
  let end = captions.length;
  if (ordered) {
    for (let a = lo; a < end;) {
      const mid = (a + end) >> 1;
      if (captions[mid].start * pps <= to) a = mid + 1;
      else end = mid;
    }
  }
  const out: number[] = [];
  for (let i = lo; i < end; i++) {
    const c = captions[i];
    if (c.end * pps >= from && c.start * pps <= to) out.push(i);
  }
  return out;
}

export interface FooterTarget {
  label: string;
  /** Split has a caption to act on. */
  hasTarget: boolean;
  /** A caption is selected: Delete acts on it, and the label is highlighted. */
  canDelete: boolean;
}

/** The footer's label and which of its tools may act, from where the caption tools point (`captionTargetOf`). */
export function footerTarget(count: number, selected: number | null, target: number | null): FooterTarget {
  const inList = (i: number | null): i is number => i !== null && i >= 0 && i < count;
  const canDelete = inList(selected);
  const label = canDelete
    ? `Caption ${selected + 1}`
    : inList(target)
      ? `At playhead · ${target + 1}`
      : "No caption here";
  return { label, hasTarget: inList(target), canDelete };
}
