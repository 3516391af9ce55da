// The frame batcher on the web view's own canvas and compression stream, with
// a stand-in painter that fills one opaque rectangle per frame, so the bytes
// are known exactly. Installs `window.batcherHarness`.

import type { CaptionFrame, Ctx2D } from "../../src/engine";
import { FrameBatcher, type BatchPainter, type RenderJob } from "../../src/export/batcher";
import { defaultCaptionStyle } from "../../src/style/captionStyle";

interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

function standIn(boxes: (Box | null)[], fps: number): BatchPainter {
  const frames = new Map<CaptionFrame, Box>();
  return {
    setWords() {},
    setStyle() {},
    compose(t: number) {
      const box = boxes[Math.round(t * fps)] ?? null;
      if (!box) return null;
      const frame = {
        group: 0,
        block: { x: box.x, y: box.y, scaleX: box.w, scaleY: box.h, rotation: 0, alpha: 1, blur: 0 },
        units: [],
        shapes: [],
        bounds: box,
      } as unknown as CaptionFrame;
      frames.set(frame, box);
      return frame;
    },
    extent: (frame: CaptionFrame | null) => (frame ? frames.get(frame)! : null),
    paint(ctx: Ctx2D, frame: CaptionFrame) {
      const b = frames.get(frame)!;
      ctx.fillStyle = "#ff0000";
      ctx.fillRect(b.x, b.y, b.w, b.h);
    },
  } as unknown as BatchPainter;
}

function base64(bytes: Uint8Array): string {
  let bin = "";
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(bin);
}

function batcher(boxes: (Box | null)[], width: number, height: number): FrameBatcher {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d", { willReadFrequently: true })!;
  const job: RenderJob = {
    words: [],
    style: defaultCaptionStyle(),
    stageWidth: width,
    stageHeight: height,
    width,
    height,
    scale: 1,
    fps: 30,
    frames: boxes.length,
  };
  return new FrameBatcher(ctx, job, standIn(boxes, 30));
}

(globalThis as unknown as { batcherHarness: unknown }).batcherHarness = {
  /** One batch of the frames (null: no caption), compressed or, with `plain`, as the bare records. */
  async batch(boxes: (Box | null)[], width: number, height: number, plain: boolean) {
    const b = batcher(boxes, width, height);
    const saved = globalThis.CompressionStream;
    if (plain) (globalThis as { CompressionStream?: unknown }).CompressionStream = undefined;
    try {
      const out = await b.batch(1000);
      return { from: out.from, to: out.to, deflated: out.deflated, bytes: base64(out.bytes) };
    } finally {
      globalThis.CompressionStream = saved;
    }
  },
  band(boxes: (Box | null)[], width: number, height: number) {
    return batcher(boxes, width, height).findBand();
  },
};

(globalThis as unknown as { exportStyle: unknown }).exportStyle = (partial: Record<string, unknown>) => ({
  ...defaultCaptionStyle(),
  ...partial,
});
