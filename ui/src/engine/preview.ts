// The preview's caption overlay: a transparent canvas over the video on
// which the caption of the current time is drawn, repainted only when the
// composed frame changes, re-measured when fonts arrive, and draggable.

import type { Word } from "../model/word";
import type { CaptionStyle } from "../style/captionStyle";
import { captionContext } from "./canvas2d";
import { onCaptionFontsChanged } from "./fontLoader";
import { frameKey, hasBackdropBlur } from "./frameKey";
import { union } from "./geometry";
import { hasExplicitXY, rowCentres } from "./layouts";
import { CaptionPainter, type BackdropSource } from "./painter";
import type { BackdropView, Box, CaptionFrame, Point } from "./types";

export interface DragState {
  pointer: number;
  group: number;
  startX: number;
  startY: number;
  fromX: number;
  fromY: number;
  x: number;
  y: number;
}

export type DropCallback = (xPercent: number, yPercent: number, group: number) => void;

/** Runs `work` after `ms` milliseconds (0: soon), off the frame that asked; gives a cancel. */
export type Later = (work: () => void, ms: number) => () => void;

const soon: Later = (work, ms) => {
  const id = setTimeout(work, ms);
  return () => clearTimeout(id);
};

/**
 * Captions are fitted ahead of the frames that show them, in slices of at
 * most `FIT_SLICE_MS` of work between frames: first the caption on screen,
 * then those of the next `FIT_AHEAD` seconds, then the `FIT_BEHIND` seconds
 * before the playhead.
 */
const FIT_SLICE_MS = 4;
const FIT_AHEAD = 8;
const FIT_BEHIND = 2;
/**
 * Fitting waits until the words, the style and a dragged caption have held
 * still this long: while a slider or a caption is dragged, every step would
 * throw the last step's fits away, and the pointer's next move would wait
 * behind them.
 */
const FIT_SETTLE_MS = 150;
/** Frames closer together than this are taken as playing. */
const FRAMES_FLOW_MS = 50;

export class PreviewRenderer {
  canvas: HTMLCanvasElement;
  ctx: CanvasRenderingContext2D;
  painter: CaptionPainter;
  _width: number;
  _height: number;
  _resolution: number;
  _hasStyle = false;
  idleCursor = "default";
  hasBackdrop = false;
  _destroyed = false;
  lastKey: string | null = null;
  lastTime = -1;
  /** Pictures the backdrop has shown since it was set: a frosted card repaints when it changes. */
  backdropFrames = 0;
  composed: CaptionFrame | null = null;
  /** The canvas pixels the last paint may have touched; the next paint clears them. */
  private painted: Box | null = null;
  _dragCallback: DropCallback | null = null;
  drag: DragState | null = null;
  private stopFontChanges: (() => void) | null = null;
  private stopBackdropWatch: (() => void) | null = null;
  /** Whether the backdrop reports its presented frames itself. */
  private watchesFrames = false;
  /** Without frame callbacks: the backdrop's media time when last painted. */
  private backdropTime = NaN;
  private fontsListening = false;
  private readonly later: Later;
  /** The cancel of the next slice of fitting, while one is waiting. */
  private fitSlice: (() => void) | null = null;
  /** The times whose captions are all fitted; null: the fits must be looked at again. */
  private fitted: { from: number; to: number } | null = null;
  /** When the words, the style or a dragged caption last changed (`performance.now()`). */
  private changedAt = -Infinity;
  /** When `update` last ran, and whether it ran a frame before that too. */
  private updatedAt = -Infinity;
  private framesFlow = false;
  /** A slice of fitting is wanted from the next frame. */
  private fitWanted = false;

  constructor({
    width,
    height,
    resolution,
    later = soon,
  }: {
    width: number;
    height: number;
    resolution?: number;
    /** How the fitting's slices are run (a test runs them when it chooses). */
    later?: Later;
  }) {
    this._width = width;
    this._height = height;
    this._resolution = resolution && resolution > 0 ? resolution : 1;
    this.later = later;
    this.canvas = document.createElement("canvas");
    const ctx = captionContext(this.canvas);
    if (!ctx) throw new Error("Canvas 2D is not available");
    this.ctx = ctx;
    // A frame never waits for its caption's fit: the fits are made ahead (`fitSome`).
    this.painter = new CaptionPainter(ctx, { fitAhead: true });
    this.canvas.style.pointerEvents = "none";
    this.sizeCanvas();
  }

  readonly onFontsLoaded = (): void => {
    if (this._destroyed) return;
    this.painter.invalidate();
    this.redraw();
  };

  async init(): Promise<HTMLCanvasElement> {
    if (!this._destroyed && !this.fontsListening) {
      this.fontsListening = true;
      document.fonts?.addEventListener?.("loadingdone", this.onFontsLoaded);
      // Adding an already loaded face fires no "loadingdone": the loader reports it itself.
      this.stopFontChanges = onCaptionFontsChanged(this.onFontsLoaded);
    }
    return this.canvas;
  }

  get isDestroyed(): boolean {
    return this._destroyed;
  }

  setWords(words: readonly Word[]): void {
    this.painter.setWords(words);
    this.changedAt = performance.now();
    this.redraw();
  }

  setStyle(style: CaptionStyle): void {
    this.painter.setStyle(style);
    this._hasStyle = true;
    this.changedAt = performance.now();
    this.redraw();
  }

  setBackdrop(source: BackdropSource | null, view: BackdropView | null = null): void {
    this.painter.setBackdrop(source, view);
    this.hasBackdrop = !!source;
    this.watchBackdrop(source);
    this.redraw();
  }

  /**
   * Counts the pictures a video backdrop presents (each new frame, a seek, new
   * data), so a frosted card follows the picture under it while it plays and
   * is left alone while it holds still. A frame callback is asked for only
   * while the video plays: one waiting keeps the page drawing every display
   * frame, even over a paused picture.
   */
  private watchBackdrop(source: BackdropSource | null): void {
    this.stopBackdropWatch?.();
    this.stopBackdropWatch = null;
    const video = source as (BackdropSource & Partial<HTMLVideoElement>) | null;
    if (!video || typeof video.addEventListener !== "function" || !("currentTime" in video)) return;
    const changed = () => this.backdropFrames++;
    const frames = typeof video.requestVideoFrameCallback === "function";
    let request = 0;
    let waiting = false;
    const onFrame = () => {
      waiting = false;
      changed();
      ask();
    };
    const ask = () => {
      if (!frames || waiting || video.paused === true || video.ended === true) return;
      waiting = true;
      request = video.requestVideoFrameCallback!(onFrame);
    };
    const stopAsking = () => {
      if (!waiting) return;
      waiting = false;
      video.cancelVideoFrameCallback?.(request);
    };
    const listeners: [string, () => void][] = [
      ["seeked", changed],
      ["loadeddata", changed],
      ["play", ask],
      ["pause", stopAsking],
      ["ended", stopAsking],
    ];
    for (const [type, listener] of listeners) video.addEventListener(type, listener);
    ask();
    this.watchesFrames = frames;
    this.stopBackdropWatch = () => {
      for (const [type, listener] of listeners) video.removeEventListener!(type, listener);
      stopAsking();
    };
  }

  /** Where frame callbacks are missing: a playing video's new time counts as a new picture. */
  private pollBackdrop(): void {
    if (this.watchesFrames) return;
    const video = this.painter.backdrop as Partial<HTMLVideoElement> | null;
    const time = video?.currentTime;
    if (typeof time === "number" && time !== this.backdropTime) {
      this.backdropTime = time;
      this.backdropFrames++;
    }
  }

  sizeCanvas(): void {
    this.canvas.width = Math.max(1, Math.round(this._width * this._resolution));
    this.canvas.height = Math.max(1, Math.round(this._height * this._resolution));
    // Sizing a canvas clears it.
    this.painted = null;
    this.lastKey = null;
  }

  resize(width: number, height: number): void {
    this._width = width;
    this._height = height;
    this.sizeCanvas();
    this.redraw();
  }

  update(t: number): void {
    if (this._destroyed) return;
    // While the stage's frames come one after another (playing), fitting goes one slice a frame, just after it.
    const now = performance.now();
    this.framesFlow = now - this.updatedAt < FRAMES_FLOW_MS;
    this.updatedAt = now;
    this.draw(t, true);
  }

  /** Composes the frame at t and paints it when it changed; `asked` when a frame of the stage's own. */
  private draw(t: number, asked: boolean): void {
    this.lastTime = t;
    const anchor: Point | null = this.drag ? { x: this.drag.x, y: this.drag.y } : null;
    const frame =
      this._hasStyle && t >= 0 ? this.painter.compose(t, { w: this._width, h: this._height }, anchor) : null;
    this.composed = frame;
    const fitted = this.fitted;
    if (this._hasStyle && t >= 0 && (this.fitWanted || !fitted || t < fitted.from || t + FIT_AHEAD / 2 > fitted.to))
      this.fitAhead(asked);
    // A frosted card shows the picture under it: the moving video changes its
    // pixels without changing the frame, so its picture counts in the key.
    let key = frameKey(frame);
    if (this.hasBackdrop && hasBackdropBlur(frame)) {
      this.pollBackdrop();
      key += `\u0000${this.backdropFrames}`;
      this.painter.showBackdropPicture(this.backdropFrames);
    }
    if (key === this.lastKey) return;
    this.lastKey = key;
    // Only what the last frame painted is cleared, and the new frame is kept
    // inside its own extent (as export keeps it): the canvas's changed part,
    // which the web view puts on screen again, is the caption, not the frame.
    const ctx = this.ctx;
    const rect = frame ? this.pixelRect(frame) : null;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    // What the old frame painted and where the new one goes: every pixel that can change.
    const changed = rect ? union(this.painted, rect) : this.painted;
    if (changed) ctx.clearRect(changed.x, changed.y, changed.w, changed.h);
    this.painted = rect;
    if (frame && rect) {
      ctx.beginPath();
      ctx.rect(rect.x, rect.y, rect.w, rect.h);
      ctx.clip();
      this.painter.paint(ctx, frame, this._resolution);
    }
    ctx.restore();
  }

  /** The frame's extent in whole canvas pixels, inside the canvas; null when it paints nothing there. */
  private pixelRect(frame: CaptionFrame): Box | null {
    const e = this.painter.extent(frame, this._resolution);
    if (!e) return null;
    const x = Math.max(0, Math.floor(e.x));
    const y = Math.max(0, Math.floor(e.y));
    const w = Math.min(this.canvas.width, Math.ceil(e.x + e.w)) - x;
    const h = Math.min(this.canvas.height, Math.ceil(e.y + e.h)) - y;
    return w > 0 && h > 0 ? { x, y, w, h } : null;
  }

  redraw(): void {
    this.lastKey = null;
    // Words, style, fonts, size or the drag changed: every fit is looked at again.
    this.fitted = null;
    if (this.lastTime !== -1 && !this._destroyed) this.draw(this.lastTime, false);
  }

  /**
   * Asks for the next slice of fitting, unless one is waiting, once the last
   * change has settled. While frames come one after another, the next slice
   * is left to the next frame (`fromFrame`), so fitting takes no more than a
   * slice of any frame's time.
   */
  private fitAhead(fromFrame = false): void {
    if (this.fitSlice || this._destroyed) return;
    this.fitWanted = !fromFrame && this.framesFlow && performance.now() - this.updatedAt < FRAMES_FLOW_MS;
    if (this.fitWanted) return;
    const wait = Math.max(0, this.changedAt + FIT_SETTLE_MS - performance.now());
    this.fitSlice = this.later(() => {
      this.fitSlice = null;
      if (this.changedAt + FIT_SETTLE_MS > performance.now()) this.fitAhead();
      else this.fitSome();
    }, wait);
  }

  /**
   * One slice of fitting: the caption on screen (where it is dragged to,
   * while dragged), then the captions around the playhead, until the slice's
   * time is up (then the next slice is asked for) or all are fitted. When the
   * caption on screen gets its fit, the frame is drawn again with it.
   */
  private fitSome(): void {
    const t = this.lastTime;
    if (this._destroyed || !this._hasStyle || t < 0) return;
    const painter = this.painter;
    const stage = { w: this._width, h: this._height };
    const deadline = performance.now() + FIT_SLICE_MS;
    const shown = this.composed?.group ?? -1;
    if (shown >= 0 && shown < painter.groups.length) {
      const d = this.drag;
      const at = d && d.group === shown ? { x: d.x, y: d.y } : undefined;
      if (!painter.isFitted(stage, shown, at)) {
        if (!painter.fitAhead(stage, shown, deadline, at)) return this.fitAhead();
        // Painted again only where the whole fit changes the frame.
        this.draw(t, false);
      }
    }
    const from = t - FIT_BEHIND;
    const to = t + FIT_AHEAD;
    const around: number[] = [];
    painter.groups.forEach((g, i) => {
      if (g.endTime >= from && g.startTime <= to) around.push(i);
    });
    // Those still to come first, in the order they show.
    const ahead = around.filter((i) => painter.groups[i].endTime >= t);
    const behind = around.filter((i) => painter.groups[i].endTime < t).reverse();
    for (const i of [...ahead, ...behind]) {
      if (!painter.fitAhead(stage, i, deadline)) return this.fitAhead();
    }
    this.fitted = { from, to };
  }

  stagePoint(e: { clientX: number; clientY: number }): Point {
    const r = this.canvas.getBoundingClientRect();
    const w = r.width || 1;
    const h = r.height || 1;
    return { x: ((e.clientX - r.left) * this._width) / w, y: ((e.clientY - r.top) * this._height) / h };
  }

  hitsCaption(x: number, y: number): boolean {
    const b = this.composed?.bounds;
    if (!b) return false;
    return x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h;
  }

  readonly onDragStart = (e: PointerEvent): void => {
    if (!this._dragCallback || this.drag) return;
    const p = this.stagePoint(e);
    if (!this.composed || !this.hitsCaption(p.x, p.y)) return;
    const group = this.composed.group;
    // From where the caption is drawn: one moved inward to keep its ink in
    // the frame follows the pointer from there, not from its stored anchor.
    const stage = { w: this._width, h: this._height };
    const from = this.painter.placedAt(stage, group, this.painter.targetPosition(stage, group), this.lastTime).at;
    this.drag = {
      pointer: e.pointerId,
      group,
      startX: p.x,
      startY: p.y,
      fromX: from.x,
      fromY: from.y,
      x: from.x,
      y: from.y,
    };
    e.preventDefault();
    try {
      this.canvas.setPointerCapture(e.pointerId);
    } catch {
      // a synthetic or already released pointer cannot be captured
    }
    this.canvas.style.cursor = "grabbing";
    this.redraw();
  };

  readonly onDragMove = (e: PointerEvent): void => {
    const d = this.drag;
    if (!d) {
      const p = this.stagePoint(e);
      this.canvas.style.cursor = this.hitsCaption(p.x, p.y) ? "grab" : this.idleCursor;
      return;
    }
    if (e.pointerId !== d.pointer) return;
    const p = this.stagePoint(e);
    d.x = d.fromX + (p.x - d.startX);
    d.y = d.fromY + (p.y - d.startY);
    this.changedAt = performance.now();
    this.redraw();
  };

  readonly onDragEnd = (e: PointerEvent): void => {
    const d = this.drag;
    if (!d || e.pointerId !== d.pointer) return;
    this.drag = null;
    this.canvas.style.cursor = "grab";
    try {
      if (this.canvas.hasPointerCapture(e.pointerId)) this.canvas.releasePointerCapture(e.pointerId);
    } catch {
      // already released
    }
    const callback = this._dragCallback;
    if (e.type === "pointerup" && callback) {
      // A stored position centres the block on it, while a caption placed at
      // the top or bottom hangs its rows from the anchor during the drag:
      // report the block's centre, so the dropped caption stays where it was let go.
      const y = d.y + this.dragCentreOffset(d.group);
      callback((d.x / this._width) * 100, (y / this._height) * 100, d.group);
    } else {
      this.redraw();
    }
  };

  /** How far below the drag anchor the block's centre lies, in stage units. */
  private dragCentreOffset(group: number): number {
    const { style, layout } = this.painter.fittedCaption({ w: this._width, h: this._height }, group);
    if (hasExplicitXY(style)) return 0;
    const sizes = layout.rowFontSizes;
    if (sizes.length < 2) return 0;
    const stack = rowCentres(sizes, style.font_size, style.line_gap, style.position, false);
    return stack.centres[0] - sizes[0] / 2 + stack.blockHeight / 2;
  }

  enableDrag(callback: DropCallback): void {
    if (this._destroyed) return;
    const listening = !!this._dragCallback;
    this._dragCallback = callback;
    if (!listening) {
      this.canvas.addEventListener("pointerdown", this.onDragStart);
      this.canvas.addEventListener("pointermove", this.onDragMove);
      this.canvas.addEventListener("pointerup", this.onDragEnd);
      this.canvas.addEventListener("pointercancel", this.onDragEnd);
    }
    this.canvas.style.pointerEvents = "auto";
  }

  disableDrag(): void {
    this._dragCallback = null;
    this.drag = null;
    this.canvas.removeEventListener("pointerdown", this.onDragStart);
    this.canvas.removeEventListener("pointermove", this.onDragMove);
    this.canvas.removeEventListener("pointerup", this.onDragEnd);
    this.canvas.removeEventListener("pointercancel", this.onDragEnd);
    this.canvas.style.pointerEvents = "none";
    this.canvas.style.cursor = "default";
  }

  setIdleCursor(cursor: string): void {
    this.idleCursor = cursor;
    if (!this.drag) this.canvas.style.cursor = cursor;
  }

  destroy(): void {
    if (this._destroyed) return;
    this._destroyed = true;
    this.disableDrag();
    document.fonts?.removeEventListener?.("loadingdone", this.onFontsLoaded);
    this.stopBackdropWatch?.();
    this.stopBackdropWatch = null;
    this.stopFontChanges?.();
    this.stopFontChanges = null;
    this.fitSlice?.();
    this.fitSlice = null;
    this.canvas.remove();
  }
}
