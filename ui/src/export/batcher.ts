// Turns an export's captions into caption batches for the backend: every
// output frame is composed, a frame that looks like the one before it becomes
// part of a Repeat run, an empty one part of a Blank run, and every other frame
// a Patch of just the rectangle its captions cover. The same code runs in the
// export worker and on the page, so both give the same bytes.

import { CaptionPainter, frameKey } from "../engine";
import type { Box, CaptionFrame, Ctx2D, Stage } from "../engine";
import type { Word } from "../model/word";
import type { CaptionStyle } from "../style/captionStyle";

/** One export's caption frames, as plain data that can be copied into a worker. */
export interface RenderJob {
  /** On the export timeline: already moved onto the cut timeline when the export has cuts. */
  words: Word[];
  style: CaptionStyle;
  /** The layout space of the captions (the display frame after reframing). */
  stageWidth: number;
  stageHeight: number;
  /** The output frame, pixels. */
  width: number;
  height: number;
  /** Output pixels per stage unit. */
  scale: number;
  fps: number;
  frames: number;
}

/** Whole output pixels, origin at the top left of the output frame. */
export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface BatchResult {
  from: number;
  /** One past the last frame of the batch. */
  to: number;
  bytes: Uint8Array;
  deflated: boolean;
}

/** What the batcher needs of the caption painter. */
export type BatchPainter = Pick<
  CaptionPainter,
  "setWords" | "setStyle" | "compose" | "extent" | "paint" | "releaseHalos"
>;

export const BLANK = 0;
export const REPEAT = 1;
export const PATCH = 2;
/** A batch stops taking frames once its records reach this many bytes. */
export const BATCH_LIMIT = 8 * 1024 * 1024;

function u32(view: DataView, at: number, v: number): void {
  view.setUint32(at, v, true);
}

function runRecord(kind: number, count: number): Uint8Array {
  const out = new Uint8Array(5);
  out[0] = kind;
  u32(new DataView(out.buffer), 1, count);
  return out;
}

function patchHeader(r: Rect): Uint8Array {
  const out = new Uint8Array(17);
  const view = new DataView(out.buffer);
  out[0] = PATCH;
  u32(view, 1, r.x);
  u32(view, 5, r.y);
  u32(view, 9, r.w);
  u32(view, 13, r.h);
  return out;
}

function intersect(a: Rect, b: Rect): Rect | null {
  const x = Math.max(a.x, b.x);
  const y = Math.max(a.y, b.y);
  const w = Math.min(a.x + a.w, b.x + b.w) - x;
  const h = Math.min(a.y + a.h, b.y + b.h) - y;
  return w > 0 && h > 0 ? { x, y, w, h } : null;
}

export function hasCompression(): boolean {
  return typeof CompressionStream !== "undefined";
}

/**
 * A raw DEFLATE stream that takes a batch's records as they are made, so a
 * patch's pixels are compressed and let go while the next frame is painted,
 * never held together in one joined buffer.
 */
class DeflateSink {
  private readonly writer: WritableStreamDefaultWriter<Uint8Array>;
  private readonly output: Promise<ArrayBuffer>;

  constructor() {
    const stream = new CompressionStream("deflate-raw");
    this.writer = stream.writable.getWriter();
    // Read from the start: the stream only takes more once its output is read.
    this.output = new Response(stream.readable).arrayBuffer();
    this.output.catch(() => {});
  }

  /** Queues the bytes once the stream has room; a failed write errors the stream, so the next write or `end` rejects. */
  async write(bytes: Uint8Array): Promise<void> {
    await this.writer.ready;
    this.writer.write(bytes as Uint8Array<ArrayBuffer>).catch(() => {});
  }

  async end(): Promise<Uint8Array> {
    await this.writer.close();
    return new Uint8Array(await this.output);
  }

  abort(): void {
    this.writer.abort().catch(() => {});
  }
}

export class FrameBatcher {
  readonly ctx: Ctx2D;
  readonly job: RenderJob;
  readonly painter: BatchPainter;
  band: Rect | null = null;
  lastKey = "";
  dirty: Rect | null = null;
  next = 0;
  /** The caption group of the last frame painted. */
  lastGroup = -1;

  constructor(ctx: Ctx2D, job: RenderJob, painter: BatchPainter = new CaptionPainter(ctx)) {
    this.ctx = ctx;
    this.job = job;
    this.painter = painter;
    painter.setWords(job.words);
    painter.setStyle(job.style);
  }

  get stage(): Stage {
    return { w: this.job.stageWidth, h: this.job.stageHeight };
  }

  get done(): boolean {
    return this.next >= this.job.frames;
  }

  private compose(t: number): CaptionFrame | null {
    return this.painter.compose(t, this.stage);
  }

  private rectOf(frame: CaptionFrame | null): Rect | null {
    const e: Box | null = frame ? this.painter.extent(frame, this.job.scale) : null;
    if (!e) return null;
    const x = Math.max(0, Math.floor(e.x));
    const y = Math.max(0, Math.floor(e.y));
    const w = Math.min(this.job.width, Math.ceil(e.x + e.w)) - x;
    const h = Math.min(this.job.height, Math.ceil(e.y + e.h)) - y;
    return w > 0 && h > 0 ? { x, y, w, h } : null;
  }

  /** The output rectangle the captions of a moment cover, clipped to the frame. */
  pixelRect(t: number): Rect | null {
    return this.rectOf(this.compose(t));
  }

  /** The union of every frame's rectangle, widened to even edges; null when no frame has captions. */
  findBand(): Rect | null {
    let left = Infinity;
    let top = Infinity;
    let right = -Infinity;
    let bottom = -Infinity;
    for (let i = 0; i < this.job.frames; i++) {
      const r = this.pixelRect(i / this.job.fps);
      if (!r) continue;
      left = Math.min(left, r.x);
      top = Math.min(top, r.y);
      right = Math.max(right, r.x + r.w);
      bottom = Math.max(bottom, r.y + r.h);
    }
    if (left === Infinity) {
      this.band = null;
      return null;
    }
    const x = Math.floor(left / 2) * 2;
    const y = Math.floor(top / 2) * 2;
    const w = Math.min(this.job.width - x, Math.ceil((right - x) / 2) * 2);
    const h = Math.min(this.job.height - y, Math.ceil((bottom - y) / 2) * 2);
    this.band = { x, y, w, h };
    return this.band;
  }

  private paintPatch(frame: CaptionFrame, r: Rect): Uint8Array {
    const ctx = this.ctx;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    if (this.dirty) ctx.clearRect(this.dirty.x, this.dirty.y, this.dirty.w, this.dirty.h);
    ctx.clearRect(r.x, r.y, r.w, r.h);
    ctx.save();
    try {
      ctx.beginPath();
      ctx.rect(r.x, r.y, r.w, r.h);
      ctx.clip();
      this.painter.paint(ctx, frame, this.job.scale);
    } finally {
      ctx.restore();
    }
    this.dirty = r;
    const data = ctx.getImageData(r.x, r.y, r.w, r.h).data;
    return new Uint8Array(data.buffer, data.byteOffset, r.w * r.h * 4);
  }

  /** Renders frames from `next` up to `upTo` (or fewer once the batch holds 8 MiB) into one batch. */
  async batch(upTo: number): Promise<BatchResult> {
    const end = Math.min(upTo, this.job.frames);
    const from = this.next;
    const sink = hasCompression() ? new DeflateSink() : null;
    // Without compression every record waits here to be joined; with it only
    // the small records made since the last patch.
    const pieces: Uint8Array[] = [];
    let size = 0;
    let runKind = -1;
    let runCount = 0;
    const put = (piece: Uint8Array) => {
      pieces.push(piece);
      size += piece.length;
    };
    const flush = async () => {
      if (sink) for (const piece of pieces.splice(0)) await sink.write(piece);
    };
    const closeRun = () => {
      if (runCount > 0) put(runRecord(runKind, runCount));
      runKind = -1;
      runCount = 0;
    };
    const addRun = (kind: number) => {
      if (runKind === kind) {
        runCount++;
        return;
      }
      closeRun();
      runKind = kind;
      runCount = 1;
    };

    try {
      while (this.next < end && size < BATCH_LIMIT) {
        const t = this.next / this.job.fps;
        this.next++;
        const frame = this.compose(t);
        const key = frameKey(frame);
        if (!frame) {
          this.lastKey = "";
          addRun(BLANK);
          continue;
        }
        if (key === this.lastKey) {
          addRun(REPEAT);
          continue;
        }
        let r = this.rectOf(frame);
        if (r && this.band) r = intersect(r, this.band);
        if (!r) {
          this.lastKey = "";
          addRun(BLANK);
          continue;
        }
        closeRun();
        this.lastKey = key;
        // The frames only move forward: a caption gone never comes back, nor
        // do the shadows and glow kept for it (an export's memory stays flat).
        if (frame.group !== this.lastGroup) {
          this.lastGroup = frame.group;
          this.painter.releaseHalos();
        }
        put(patchHeader(r));
        put(this.paintPatch(frame, r));
        await flush();
      }
      closeRun();
      if (sink) {
        await flush();
        return { from, to: this.next, bytes: await sink.end(), deflated: true };
      }
    } catch (e) {
      sink?.abort();
      throw e;
    }

    const bytes = new Uint8Array(size);
    let at = 0;
    for (const p of pieces) {
      bytes.set(p, at);
      at += p.length;
    }
    return { from, to: this.next, bytes, deflated: false };
  }
}
