import { inflateRawSync } from "node:zlib";
import { stageJob, standInPainter, type Shot } from "../../test/batcherFakes";
import type { Box, Ctx2D } from "../engine";
import { FrameBatcher } from "./batcher";

/** A pixel canvas with just what the batcher and the stand-in painter use: rectangles, one clip, rgba() or #rrggbb fills. */
class PixelCtx {
  data: Uint8ClampedArray;
  clipRect: Box | null = null;
  saved: (Box | null)[] = [];
  pending: Box | null = null;
  fillStyle = "#000000";
  constructor(
    readonly width: number,
    readonly height: number,
  ) {
    this.data = new Uint8ClampedArray(width * height * 4);
  }
  setTransform() {}
  save() {
    this.saved.push(this.clipRect);
  }
  restore() {
    this.clipRect = this.saved.pop() ?? null;
  }
  beginPath() {}
  rect(x: number, y: number, w: number, h: number) {
    this.pending = { x, y, w, h };
  }
  clip() {
    this.clipRect = this.pending;
  }
  private fill(x: number, y: number, w: number, h: number, rgba: number[] | null, clipped: boolean) {
    let x0 = Math.max(0, x);
    let y0 = Math.max(0, y);
    let x1 = Math.min(this.width, x + w);
    let y1 = Math.min(this.height, y + h);
    const c = clipped ? this.clipRect : null;
    if (c) {
      x0 = Math.max(x0, c.x);
      y0 = Math.max(y0, c.y);
      x1 = Math.min(x1, c.x + c.w);
      y1 = Math.min(y1, c.y + c.h);
    }
    if (x1 <= x0) return;
    const row = new Uint8ClampedArray((x1 - x0) * 4);
    if (rgba) for (let i = 0; i < row.length; i += 4) row.set(rgba, i);
    for (let yy = y0; yy < y1; yy++) this.data.set(row, (yy * this.width + x0) * 4);
  }
  clearRect(x: number, y: number, w: number, h: number) {
    this.fill(x, y, w, h, null, false);
  }
  fillRect(x: number, y: number, w: number, h: number) {
    const hex = /^#(..)(..)(..)$/.exec(this.fillStyle);
    const fn = /^rgba\((\d+), *(\d+), *(\d+), *([\d.]+)\)$/.exec(this.fillStyle);
    const rgba = hex
      ? [...hex.slice(1).map((c) => parseInt(c, 16)), 255]
      : [Number(fn![1]), Number(fn![2]), Number(fn![3]), Math.round(Number(fn![4]) * 255)];
    this.fill(x, y, w, h, rgba, true);
  }
  getImageData(x: number, y: number, w: number, h: number) {
    const out = new Uint8ClampedArray(w * h * 4);
    for (let row = 0; row < h; row++) {
      const at = ((y + row) * this.width + x) * 4;
      out.set(this.data.subarray(at, at + w * 4), row * w * 4);
    }
    return { data: out };
  }
}

function batcherFor(frames: number, script: (frame: number) => Shot | null, width = 1920, height = 1080) {
  const ctx = new PixelCtx(width, height);
  const released = { count: 0 };
  return {
    batcher: new FrameBatcher(
      ctx as unknown as Ctx2D,
      stageJob(width, height, frames),
      standInPainter(script, 30, released),
    ),
    ctx,
    released,
  };
}

/** The records of a plain batch: ["B", n], ["R", n], ["P", x, y, w, h]. */
function records(bytes: Uint8Array): (string | number)[][] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out: (string | number)[][] = [];
  let at = 0;
  while (at < bytes.length) {
    const kind = bytes[at];
    if (kind === 2) {
      const [x, y, w, h] = [1, 5, 9, 13].map((o) => view.getUint32(at + o, true));
      out.push(["P", x, y, w, h]);
      at += 17 + w * h * 4;
    } else {
      out.push([kind === 0 ? "B" : "R", view.getUint32(at + 1, true)]);
      at += 5;
    }
  }
  expect(at).toBe(bytes.length);
  return out;
}

const still: Shot = { box: { x: 100, y: 900, w: 4, h: 2 } };

describe("FrameBatcher without compression", () => {
  beforeEach(() => vi.stubGlobal("CompressionStream", undefined));
  afterEach(() => vi.unstubAllGlobals());

  it("writes three blanks, a 4×2 patch and five repeats as the 59 documented bytes", async () => {
    const { batcher } = batcherFor(9, (i) => (i < 3 ? null : still));
    const out = await batcher.batch(60);
    const expected = [
      0x00,
      0x03,
      0x00,
      0x00,
      0x00,
      0x02,
      0x64,
      0x00,
      0x00,
      0x00,
      0x84,
      0x03,
      0x00,
      0x00,
      0x04,
      0x00,
      0x00,
      0x00,
      0x02,
      0x00,
      0x00,
      0x00,
      ...Array.from({ length: 8 }, () => [255, 0, 0, 255]).flat(),
      0x01,
      0x05,
      0x00,
      0x00,
      0x00,
    ];
    expect(out.deflated).toBe(false);
    expect([out.from, out.to]).toEqual([0, 9]);
    expect(Array.from(out.bytes)).toEqual(expected);
    expect(batcher.done).toBe(true);
  });

  it("paints the first captioned frame after a blank, even when it looks like the last one", async () => {
    const { batcher } = batcherFor(9, (i) => (i === 3 || i === 4 ? null : still));
    expect(records((await batcher.batch(60)).bytes)).toEqual([
      ["P", 100, 900, 4, 2],
      ["R", 2],
      ["B", 2],
      ["P", 100, 900, 4, 2],
      ["R", 3],
    ]);
  });

  it("closes its runs at the end of a batch; the next one opens with a Repeat of the still caption", async () => {
    const { batcher } = batcherFor(150, (i) => (i < 10 ? null : still));
    const a = await batcher.batch(60);
    const b = await batcher.batch(a.to + 60);
    const c = await batcher.batch(b.to + 60);
    expect(records(a.bytes)).toEqual([
      ["B", 10],
      ["P", 100, 900, 4, 2],
      ["R", 49],
    ]);
    expect(records(b.bytes)).toEqual([["R", 60]]);
    expect([c.from, c.to]).toEqual([120, 150]);
    expect(records(c.bytes)).toEqual([["R", 30]]);
  });

  it("patches each changed look; a stretch without captions is one Blank", async () => {
    const moving = (i: number): Shot | null =>
      i < 4 ? { box: { x: 10 + i, y: 20, w: 3, h: 2 }, look: i, colour: "rgba(0, 0, 255, 0.5)" } : null;
    const { batcher } = batcherFor(10, moving, 64, 32);
    const out = await batcher.batch(60);
    expect(records(out.bytes)).toEqual([
      ["P", 10, 20, 3, 2],
      ["P", 11, 20, 3, 2],
      ["P", 12, 20, 3, 2],
      ["P", 13, 20, 3, 2],
      ["B", 6],
    ]);
    // Straight alpha, the pixels exactly as the canvas holds them.
    expect(Array.from(out.bytes.subarray(17, 21))).toEqual([0, 0, 255, 128]);
  });

  it("lets the kept halos go once for each new caption painted, not for its other looks", async () => {
    // Caption 0 moves over frames 0–4 and holds still to 9, a gap, caption 1 moves over 14–19, caption 0's look again at 20.
    const script = (i: number): Shot | null => {
      if (i < 10) return { box: { x: 10 + Math.min(i, 4), y: 20, w: 3, h: 2 }, look: Math.min(i, 4), group: 0 };
      if (i < 14) return null;
      if (i < 20) return { box: { x: 30 + i - 14, y: 20, w: 3, h: 2 }, look: 100 + i, group: 1 };
      return { box: { x: 10, y: 20, w: 3, h: 2 }, look: 0, group: 0 };
    };
    const { batcher, released } = batcherFor(24, script, 64, 32);
    const a = await batcher.batch(12);
    expect(released.count).toBe(1);
    await batcher.batch(60);
    expect(released.count).toBe(3);
    expect(records(a.bytes).filter((r) => r[0] === "P")).toHaveLength(5);
  });

  it("stops at the last frame when asked for more", async () => {
    const { batcher } = batcherFor(10, () => null);
    const out = await batcher.batch(1000);
    expect([out.from, out.to, batcher.done]).toEqual([0, 10, true]);
    expect(records(out.bytes)).toEqual([["B", 10]]);
  });

  it("sends a patch above 8 MiB whole and ends its batch right after it", async () => {
    const full = (i: number): Shot => ({ box: { x: 0, y: 0, w: 3840, h: 2160 }, look: i });
    const { batcher } = batcherFor(3, full, 3840, 2160);
    const a = await batcher.batch(60);
    expect([a.from, a.to, a.bytes.length]).toEqual([0, 1, 17 + 3840 * 2160 * 4]);
    const b = await batcher.batch(60);
    expect([b.from, b.to]).toEqual([1, 2]);
  });
});

describe("FrameBatcher geometry", () => {
  it.each([
    ["inside", { x: 10.2, y: 5.7, w: 4, h: 2 }, { x: 10, y: 5, w: 5, h: 3 }],
    ["past the top left", { x: -5.5, y: -3, w: 20, h: 10 }, { x: 0, y: 0, w: 15, h: 7 }],
    ["past the bottom right", { x: 90.5, y: 45, w: 20, h: 10 }, { x: 90, y: 45, w: 10, h: 5 }],
    ["wholly outside", { x: 120, y: 10, w: 20, h: 10 }, null],
  ])("clips a caption %s to the frame", (_, box, rect) => {
    const { batcher } = batcherFor(1, () => ({ box }), 100, 50);
    expect(batcher.pixelRect(0)).toEqual(rect);
  });

  it.each([
    [
      "odd edges widen to even",
      1920,
      [
        { x: 101, y: 57, w: 100, h: 20 },
        { x: 150, y: 190, w: 150, h: 13 },
      ],
      { x: 100, y: 56, w: 200, h: 148 },
    ],
    ["an odd frame width limits the band", 1081, [{ x: 0, y: 10, w: 1081, h: 10 }], { x: 0, y: 10, w: 1081, h: 10 }],
    ["no captions at all", 1920, [], null],
  ])("finds the band: %s", (_, width, boxes, band) => {
    const { batcher } = batcherFor(
      boxes.length + 2,
      (i) => (boxes[i] ? { box: boxes[i], look: i } : null),
      width,
      1080,
    );
    expect(batcher.findBand()).toEqual(band);
    expect(batcher.band).toEqual(band);
  });
});

it("compresses a batch as raw DEFLATE where the compression stream exists", async () => {
  const { batcher } = batcherFor(9, (i) => (i < 3 ? null : still));
  const out = await batcher.batch(60);
  expect(out.deflated).toBe(true);
  const plain = inflateRawSync(out.bytes);
  expect(plain.length).toBe(59);
  expect(records(new Uint8Array(plain))).toEqual([
    ["B", 3],
    ["P", 100, 900, 4, 2],
    ["R", 5],
  ]);
});

it("streams patches, runs and an 8 MiB cut into the compression: each batch inflates to the plain batch", async () => {
  // Moving patches of 1 MiB, a still stretch and a gap: the 8 MiB limit cuts the first batch.
  const script = (i: number): Shot | null =>
    i >= 20 && i < 24
      ? null
      : {
          box: { x: i < 12 ? i : 12, y: 10, w: 512, h: 512 },
          look: i < 12 ? i : 12,
          colour: `rgba(${i * 9}, 40, 200, 0.5)`,
        };
  const run = async () => {
    const { batcher } = batcherFor(30, script, 1024, 600);
    batcher.findBand();
    const out = [];
    for (let upTo = 60; !batcher.done;) {
      const b = await batcher.batch(upTo);
      out.push(b);
      upTo = b.to + 60;
    }
    return out;
  };
  const packed = await run();
  vi.stubGlobal("CompressionStream", undefined);
  const plain = await run().finally(() => vi.unstubAllGlobals());
  expect(packed.map((b) => [b.from, b.to, b.deflated])).toEqual([
    [0, 8, true],
    [8, 30, true],
  ]);
  expect(packed.map((b) => [b.from, b.to])).toEqual(plain.map((b) => [b.from, b.to]));
  for (const [i, b] of packed.entries()) expect(Buffer.compare(inflateRawSync(b.bytes), plain[i].bytes)).toBe(0);
  const patch = (x: number) => ["P", x, 10, 512, 512];
  expect(records(plain[1].bytes)).toEqual([
    patch(8),
    patch(9),
    patch(10),
    patch(11),
    patch(12),
    ["R", 7],
    ["B", 4],
    patch(12),
    ["R", 5],
  ]);
});
