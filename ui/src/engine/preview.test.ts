// @vitest-environment jsdom
import type { Word } from "../model/word";
import { defaultCaptionStyle, type CaptionStyle } from "../style/captionStyle";
import { captionFontChanges } from "./fontLoader";
import { CaptionPainter } from "./painter";
import { PreviewRenderer } from "./preview";
import { FakeContext } from "../../test/canvasFakes";

const word = (text: string, start: number, end: number): Word => ({ text, start, end, confidence: 1 });

let contexts: FakeContext[] = [];
beforeEach(() => {
  contexts = [];
  HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement) {
    const ctx = new FakeContext();
    ctx.canvas = this as unknown as { width: number; height: number };
    contexts.push(ctx);
    return ctx as unknown as CanvasRenderingContext2D;
  } as unknown as HTMLCanvasElement["getContext"];
  HTMLCanvasElement.prototype.setPointerCapture = () => {};
  HTMLCanvasElement.prototype.hasPointerCapture = () => false;
});

function renderer() {
  const r = new PreviewRenderer({ width: 1920, height: 1080 });
  r.setWords([word("hello", 0, 1), word("world", 1, 2)]);
  r.setStyle({ ...defaultCaptionStyle(), highlight_current_word: false });
  const ctx = contexts[0];
  return { r, ctx };
}

function pointer(type: string, x: number, y: number, id = 1) {
  const e = new Event(type, { cancelable: true }) as PointerEvent;
  Object.assign(e, { clientX: x, clientY: y, pointerId: id });
  return e;
}

/** A video element's stand-in: a picture source that presents frames, seeks and plays when told. */
class FakeVideo extends EventTarget {
  currentTime = 0;
  paused = false;
  ended = false;
  videoWidth = 1920;
  videoHeight = 1080;
  private callbacks = new Map<number, () => void>();
  private next = 1;
  constructor(readonly frameCallbacks: boolean) {
    super();
    if (!frameCallbacks) (this as { requestVideoFrameCallback?: unknown }).requestVideoFrameCallback = undefined;
  }
  requestVideoFrameCallback(cb: () => void): number {
    const id = this.next++;
    this.callbacks.set(id, cb);
    return id;
  }
  cancelVideoFrameCallback(id: number) {
    this.callbacks.delete(id);
  }
  /** A new picture: frame callbacks run once each, as a browser runs them. */
  present(time: number) {
    this.currentTime = time;
    const due = [...this.callbacks.values()];
    this.callbacks.clear();
    for (const cb of due) cb();
  }
  get waiting() {
    return this.callbacks.size;
  }
}

describe("PreviewRenderer over a video, with a frosted card", () => {
  const plain: CaptionStyle = { ...defaultCaptionStyle(), highlight_current_word: false, caption_bg_opacity: 0.3 };
  const glass: CaptionStyle = { ...plain, caption_bg_blur: 0.3 };
  const setUp = (frameCallbacks: boolean, style = glass) => {
    const r = new PreviewRenderer({ width: 1920, height: 1080 });
    r.setWords([word("hello", 0, 1), word("world", 1, 2)]);
    r.setStyle(style);
    const video = new FakeVideo(frameCallbacks);
    r.setBackdrop(video as unknown as HTMLVideoElement);
    // Every paint starts by clearing the overlay.
    const clears = vi.spyOn(contexts[0], "clearRect");
    return { r, video, paints: () => clears.mock.calls.length };
  };

  it.each([
    ["frame callbacks", true],
    ["media time alone", false],
  ])("repaints for each new picture while playing, never while paused or hidden (%s)", (_name, frameCallbacks) => {
    const { r, video, paints } = setUp(frameCallbacks);
    r.update(0.5);
    const first = paints();
    // Paused: the same time on every animation frame, no new picture.
    for (let i = 0; i < 20; i++) r.update(0.5);
    expect(paints()).toBe(first);
    // Playing at half the animation frame rate: one paint per presented picture.
    let t = 0.5;
    for (let i = 0; i < 10; i++) {
      t += 1 / 30;
      video.present(t);
      r.update(t);
      r.update(t);
    }
    expect(paints()).toBe(first + 10);
    // A seek while paused shows a new picture once.
    video.currentTime = 0.2;
    video.dispatchEvent(new Event("seeked"));
    r.update(0.2);
    r.update(0.2);
    expect(paints()).toBe(first + 11);
    // Hidden captions: cleared once, then nothing while the video plays on.
    r.update(-1);
    for (let i = 0; i < 5; i++) {
      video.present(0.3 + i / 30);
      r.update(-1);
    }
    expect(paints()).toBe(first + 12);
  });

  it("reads each picture once: a caption that changes over the same picture draws the card from the kept copy", () => {
    const { r, video } = setUp(true, { ...glass, highlight_current_word: true });
    const reads = () => contexts.flatMap((c) => c.records).filter((rec) => rec.source === video).length;
    // The card's picture on the overlay: a drawImage from a layer the video was read into.
    const cardDraws = () => {
      const layers = new Set(
        contexts.filter((c) => c.records.some((rec) => rec.source === video)).map((c) => c.canvas),
      );
      return contexts[0].records.filter(
        (rec) => rec.op === "drawImage" && layers.has(rec.source as FakeContext["canvas"]),
      );
    };
    const cards = () => cardDraws().length;
    r.update(0.5);
    expect(reads()).toBe(1);
    expect(cards()).toBe(1);
    // The next word lights up over the same picture: a new paint, no new read.
    r.update(1.5);
    expect(cards()).toBe(2);
    expect(reads()).toBe(1);
    // The card is drawn from the same small copy, at the same place, as the first paint drew it.
    const drawn = cardDraws();
    expect(drawn[1].source).toBe(drawn[0].source);
    expect(drawn[1].box).toEqual(drawn[0].box);
    // A new picture is read again, once, however often the caption repaints over it.
    video.present(1.6);
    r.update(1.6);
    r.redraw();
    expect(reads()).toBe(2);
    // A new backdrop forgets the kept copies.
    const other = new FakeVideo(true);
    r.setBackdrop(other as unknown as HTMLVideoElement);
    r.update(1.6);
    expect(contexts.flatMap((c) => c.records).filter((rec) => rec.source === other).length).toBe(1);
    r.destroy();
  });

  it("a picture that cannot be read yet is not kept: the next paint of it reads again", () => {
    const { r, video } = setUp(true, { ...glass, highlight_current_word: true });
    const real = FakeContext.prototype.drawImage;
    let refuse = true;
    let reads = 0;
    const spy = vi.spyOn(FakeContext.prototype, "drawImage").mockImplementation(function (
      this: FakeContext,
      src,
      ...a
    ) {
      if (src === video) {
        reads++;
        if (refuse) throw new DOMException("no frame decoded yet", "InvalidStateError");
      }
      return real.call(this, src, ...a);
    });
    r.update(0.5);
    refuse = false;
    r.update(1.5);
    r.update(1.6);
    spy.mockRestore();
    expect(reads).toBe(2);
    r.destroy();
  });

  it("asks for frame callbacks only while the video plays: a paused or ended picture keeps none waiting", () => {
    const video = new FakeVideo(true);
    video.paused = true;
    const r = new PreviewRenderer({ width: 1920, height: 1080 });
    r.setBackdrop(video as unknown as HTMLVideoElement);
    expect(video.waiting).toBe(0);
    video.paused = false;
    video.dispatchEvent(new Event("play"));
    video.dispatchEvent(new Event("play"));
    expect(video.waiting).toBe(1);
    video.present(0.1);
    expect(video.waiting).toBe(1);
    video.paused = true;
    video.dispatchEvent(new Event("pause"));
    expect(video.waiting).toBe(0);
    video.paused = false;
    video.dispatchEvent(new Event("play"));
    video.ended = true;
    video.dispatchEvent(new Event("ended"));
    expect(video.waiting).toBe(0);
    r.destroy();
  });

  it("a caption without a frosted card ignores the pictures; a new backdrop or destroy stops watching the old", () => {
    const { r, video, paints } = setUp(true, plain);
    r.update(0.5);
    const first = paints();
    for (let i = 0; i < 5; i++) {
      video.present(0.5);
      r.update(0.5);
    }
    expect(paints()).toBe(first);
    expect(video.waiting).toBe(1);
    r.setBackdrop(null);
    expect(video.waiting).toBe(0);
    const other = new FakeVideo(true);
    r.setBackdrop(other as unknown as HTMLVideoElement);
    r.destroy();
    expect(other.waiting).toBe(0);
  });
});

describe("PreviewRenderer", () => {
  it("paints once while paused and clears once when the caption ends", () => {
    const { r, ctx } = renderer();
    r.update(0.5);
    const painted = ctx.records.length;
    expect(painted).toBeGreaterThan(0);
    r.update(0.5);
    r.update(0.5);
    expect(ctx.records.length).toBe(painted);
    r.update(5);
    r.update(6);
    expect(ctx.records.length).toBe(painted);
    expect(r.lastKey).toBe("");
    r.redraw();
    expect(r.lastKey).toBe("");
  });

  it("clears only the caption's own pixels, which hold everything it painted", () => {
    const { r, ctx } = renderer();
    const clears = vi.spyOn(ctx, "clearRect");
    r.update(0.5);
    r.update(5);
    // The caption's extent, cleared before it is painted and again when it ends.
    expect(clears.mock.calls.length).toBe(2);
    const [x, y, w, h] = clears.mock.calls[0] as unknown as number[];
    expect(clears.mock.calls[1]).toEqual([x, y, w, h]);
    expect(w * h).toBeLessThan((1920 * 1080) / 4);
    for (const { box } of ctx.records) {
      if (!box) continue;
      expect(box.x).toBeGreaterThanOrEqual(x);
      expect(box.y).toBeGreaterThanOrEqual(y);
      expect(box.x + box.w).toBeLessThanOrEqual(x + w);
      expect(box.y + box.h).toBeLessThanOrEqual(y + h);
    }
  });

  it("re-measures and repaints when the font loader reports a change", () => {
    const { r, ctx } = renderer();
    void r.init();
    r.update(0.5);
    const before = ctx.records.length;
    ctx.fontSets = [];
    for (const l of captionFontChanges) l();
    expect(ctx.records.length).toBeGreaterThan(before);
    expect(ctx.fontSets[0]).toBe("1px monospace");
    r.destroy();
    expect(captionFontChanges.size).toBe(0);
  });

  it("drags a caption and reports the drop in percent", () => {
    const { r } = renderer();
    r.canvas.getBoundingClientRect = () => ({ left: 0, top: 0, width: 1920, height: 1080 }) as DOMRect;
    const drops: number[][] = [];
    r.enableDrag((x, y, g) => drops.push([x, y, g]));
    r.update(0.5);
    // outside every caption: no drag, default left alone
    const miss = pointer("pointerdown", 10, 10);
    r.canvas.dispatchEvent(miss);
    expect(r.drag).toBeNull();
    expect(miss.defaultPrevented).toBe(false);
    const down = pointer("pointerdown", 960, 1010);
    r.canvas.dispatchEvent(down);
    expect(down.defaultPrevented).toBe(true);
    expect(r.canvas.style.cursor).toBe("grabbing");
    r.canvas.dispatchEvent(pointer("pointermove", 1060, 1010, 2)); // another pointer: ignored
    r.canvas.dispatchEvent(pointer("pointermove", 1060, 1010));
    expect(r.composed!.block.x).toBe(1060);
    r.canvas.dispatchEvent(pointer("pointerup", 1060, 1010));
    expect(drops).toHaveLength(1);
    expect(drops[0][0]).toBeCloseTo(55.208333, 5);
    expect(drops[0][1]).toBeCloseTo(93.518518, 5);
    expect(drops[0][2]).toBe(0);
    expect(r.canvas.style.cursor).toBe("grab");
  });

  it("a dropped caption stays where it was let go, whatever its stacking, and shows where it lands while dragged", () => {
    const stacks = [
      { caption_layout: "hero_stack", position: "bottom" },
      { caption_layout: "hero_stack", position: "top" },
      { caption_layout: "single_line", position: "bottom" },
    ] as const;
    // Up into the frame, and down past its bottom edge, where the caption is held inside.
    const moves = [
      { dx: 40, dy: -300 },
      { dx: -20, dy: 2500 },
    ];
    for (const [stack, move] of stacks.flatMap((s) => moves.map((m) => [s, m] as const))) {
      const r = new PreviewRenderer({ width: 1080, height: 1920 });
      r.canvas.getBoundingClientRect = () => ({ left: 0, top: 0, width: 1080, height: 1920 }) as DOMRect;
      const style = {
        ...defaultCaptionStyle(),
        highlight_current_word: false,
        caption_animation: "none",
        font_size: 70,
        ...stack,
      };
      r.setWords([word("big", 0, 1), word("hero", 1, 2), word("words", 2, 3)]);
      r.setStyle(style);
      r.update(1.5);
      let drop: number[] = [];
      r.enableDrag((x, y, g) => (drop = [x, y, g]));
      const b = r.composed!.bounds;
      const at = { x: b.x + b.w / 2, y: b.y + b.h / 2 };
      r.canvas.dispatchEvent(pointer("pointerdown", at.x, at.y));
      r.canvas.dispatchEvent(pointer("pointermove", at.x + move.dx, at.y + move.dy));
      const dragged = { ...r.composed!.bounds };
      expect(dragged.y + dragged.h).toBeLessThanOrEqual(1920);
      r.canvas.dispatchEvent(pointer("pointerup", at.x + move.dx, at.y + move.dy));
      r.setStyle({ ...style, x: drop[0], y: drop[1] });
      r.update(1.5);
      const after = r.composed!.bounds;
      expect(
        [after.x, after.y, after.w, after.h].map((v) => +v.toFixed(6)),
        stack.caption_layout + " " + stack.position,
      ).toEqual([dragged.x, dragged.y, dragged.w, dragged.h].map((v) => +v.toFixed(6)));
    }
  });

  it("destroy is idempotent and stops updates", () => {
    const { r, ctx } = renderer();
    document.body.appendChild(r.canvas);
    r.destroy();
    r.destroy();
    expect(r.isDestroyed).toBe(true);
    expect(r.canvas.isConnected).toBe(false);
    r.update(0.5);
    expect(ctx.records).toHaveLength(0);
  });
});

describe("PreviewRenderer fitting captions ahead", () => {
  const small = { w: 640, h: 360 };
  // The spoken word's pop takes these past a small frame's edges unless the whole caption is fitted for it.
  const words = [
    ...[word("blue", 0, 0.5), word("talking", 0.5, 1.2), word("moon", 1.2, 1.7)],
    ...[word("keeps", 3, 3.5), word("shining", 3.5, 4.2), word("tonight", 4.2, 4.7)],
    ...[word("later", 30, 30.5), word("gigantic", 30.5, 31.2), word("words", 31.2, 31.7)],
  ];
  const style: CaptionStyle = { ...defaultCaptionStyle(), words_per_caption: 3, caption_animation: "none" };
  const setUp = () => {
    // The page's clock, moved on by the slices' waits alone.
    let clock = 1000;
    vi.spyOn(performance, "now").mockImplementation(() => clock);
    const queue: { work: () => void; due: number }[] = [];
    const r = new PreviewRenderer({
      width: small.w,
      height: small.h,
      later: (work, ms) => {
        const slice = { work, due: clock + ms };
        queue.push(slice);
        return () => queue.splice(queue.indexOf(slice), 1);
      },
    });
    r.setWords(words);
    r.setStyle(style);
    const exported = new CaptionPainter(new FakeContext());
    exported.setWords(words);
    exported.setStyle(style);
    /** Runs the next slice due by `until`, the clock moved on to its time; false when none is. */
    const runNext = (until: number) => {
      const next = queue.reduce((a: (typeof queue)[number] | null, q) => (a && a.due <= q.due ? a : q), null);
      if (!next || next.due > until) return false;
      queue.splice(queue.indexOf(next), 1);
      clock = Math.max(clock, next.due);
      next.work();
      return true;
    };
    const runSlices = () => {
      for (let n = 0; runNext(Infinity); n++) expect(n).toBeLessThan(1000);
    };
    /** Moves the clock on by `ms`, running the slices that come due meanwhile. */
    const advance = (ms: number) => {
      const until = clock + ms;
      let ran = 0;
      while (runNext(until)) ran++;
      clock = Math.max(clock, until);
      return ran;
    };
    const tick = (ms: number) => (clock += ms);
    return { r, queue, exported, runSlices, advance, tick, clears: vi.spyOn(contexts[0], "clearRect") };
  };
  afterEach(() => vi.restoreAllMocks());

  it("draws at once, fits the caption on screen off the frame, then paints it once more as the export draws it", () => {
    const { r, queue, exported, runSlices, clears } = setUp();
    r.update(0.6);
    // Drawn without waiting for the fit, which is left to a slice of its own.
    expect(clears).toHaveBeenCalledTimes(1);
    expect(queue).toHaveLength(1);
    expect(r.painter.isFitted(small, 0)).toBe(false);
    const first = JSON.stringify(r.composed);
    runSlices();
    expect(r.painter.isFitted(small, 0)).toBe(true);
    expect(JSON.stringify(r.composed)).toBe(JSON.stringify(exported.compose(0.6, small)));
    expect(JSON.stringify(r.composed)).not.toBe(first);
    expect(clears).toHaveBeenCalledTimes(2);
    // Nothing left to do: later frames of the same stretch ask for no slice.
    r.update(0.7);
    expect(queue).toHaveLength(0);
  });

  it("fits the captions of the next seconds ahead: their first frames compose no moment; those far ahead wait", () => {
    const { r, queue, exported, runSlices } = setUp();
    r.update(0.2);
    runSlices();
    expect([0, 1, 2].map((g) => r.painter.isFitted(small, g))).toEqual([true, true, false]);
    const moments = vi.spyOn(r.painter, "composeAt");
    r.update(3.6);
    expect(moments).not.toHaveBeenCalled();
    expect(JSON.stringify(r.composed)).toBe(JSON.stringify(exported.compose(3.6, small)));
    // Nearing the far caption, it is fitted before it shows.
    r.update(25);
    expect(queue).toHaveLength(1);
    runSlices();
    expect(r.painter.isFitted(small, 2)).toBe(true);
    moments.mockClear();
    r.update(30.6);
    expect(moments).not.toHaveBeenCalled();
  });

  it("while a slider drag changes the style every display frame, each step is painted and no fitting runs until it stops", () => {
    const { r, queue, exported, runSlices, clears, advance } = setUp();
    r.update(0.6);
    runSlices();
    const fitting = vi.spyOn(r.painter, "fitAhead");
    let size = style.font_size;
    for (let step = 0; step < 20; step++) {
      const painted = clears.mock.calls.length;
      r.setStyle({ ...style, font_size: (size += 2) });
      expect(clears.mock.calls.length).toBe(painted + 1);
      // A display frame later: whatever slice is due runs, and finds the style still moving.
      advance(16);
    }
    expect(fitting).not.toHaveBeenCalled();
    runSlices();
    exported.setStyle({ ...style, font_size: size });
    expect(JSON.stringify(r.composed)).toBe(JSON.stringify(exported.compose(0.6, small)));
    expect(queue).toHaveLength(0);
  });

  it("while playing, fitting takes one slice after each frame, and the captions ahead are fitted before they show", () => {
    const { r, exported, advance, tick } = setUp();
    // Each moment the fit looks at takes a while, so a caption's fit takes many slices.
    const moments = vi.spyOn(r.painter, "composeAt");
    moments.mockImplementation(function (this: CaptionPainter, ...a) {
      tick(0.05);
      return CaptionPainter.prototype.composeAt.apply(this, a);
    });
    let t = 0;
    let slices = 0;
    for (let frame = 0; frame < 150; frame++) {
      r.update((t += 1 / 60));
      // What the frame left to do: at most one slice, run before the next frame.
      const ran = advance(16);
      expect(ran).toBeLessThanOrEqual(1);
      slices += ran;
    }
    expect(slices).toBeGreaterThan(10);
    expect([0, 1].map((g) => r.painter.isFitted(small, g))).toEqual([true, true]);
    moments.mockClear();
    r.update(3.6);
    expect(moments).not.toHaveBeenCalled();
    expect(JSON.stringify(r.composed)).toBe(JSON.stringify(exported.compose(3.6, small)));
  });

  it("a new style is fitted again; a destroyed renderer's waiting slice is cancelled", () => {
    const { r, queue, exported, runSlices } = setUp();
    r.update(0.6);
    runSlices();
    const bigger = { ...style, font_size: 90 };
    r.setStyle(bigger);
    expect(r.painter.isFitted(small, 0)).toBe(false);
    runSlices();
    exported.setStyle(bigger);
    expect(JSON.stringify(r.composed)).toBe(JSON.stringify(exported.compose(0.6, small)));
    r.setStyle(style);
    expect(queue).toHaveLength(1);
    r.destroy();
    expect(queue).toHaveLength(0);
  });
});
