// The frame batcher on the web view's own canvas and compression stream, with
// a stand-in painter that fills one opaque rectangle per frame, so the bytes
// are known exactly. Installs `window.batcherHarness`.

import { FrameBatcher } from "../../src/export/batcher";
import { defaultCaptionStyle } from "../../src/style/captionStyle";
import { stageJob, standInPainter } from "../../test/batcherFakes";

interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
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
  const script = (i: number) => (boxes[i] ? { box: boxes[i]! } : null);
  return new FrameBatcher(ctx, stageJob(width, height, boxes.length), standInPainter(script));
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
