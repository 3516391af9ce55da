// A stand-in caption painter for the frame batcher: each frame is one filled
// rectangle from a script, so a batch's bytes are known exactly. Used by the
// batcher's unit tests and by its real-canvas check.
import type { Box, CaptionFrame, Ctx2D } from "../src/engine";
import type { BatchPainter, RenderJob } from "../src/export/batcher";
import { defaultCaptionStyle } from "../src/style/captionStyle";

export interface Shot {
  /** The extent the painter reports, output pixels (fractions allowed). */
  box: Box;
  /** What the frame key tells apart. */
  look?: number;
  /** The caption the frame belongs to; its look when absent. */
  group?: number;
  /** A CSS colour; opaque red when absent. */
  colour?: string;
}

/**
 * Composes the scripted shot of each frame index (t × fps) and paints it as
 * one filled rectangle. `released` counts the calls that let the kept halos go.
 */
export function standInPainter(
  script: (frame: number) => Shot | null,
  fps = 30,
  released: { count: number } = { count: 0 },
): BatchPainter {
  const shots = new Map<CaptionFrame, Shot>();
  return {
    setWords() {},
    setStyle() {},
    releaseHalos() {
      released.count++;
    },
    compose(t: number) {
      const shot = script(Math.round(t * fps));
      if (!shot) return null;
      const frame = {
        group: shot.group ?? shot.look ?? 0,
        block: { x: shot.box.x, y: shot.box.y, scaleX: shot.box.w, scaleY: shot.box.h, rotation: 0, alpha: 1, blur: 0 },
        units: [],
        shapes: [],
        bounds: shot.box,
      } as unknown as CaptionFrame;
      shots.set(frame, shot);
      return frame;
    },
    extent: (frame: CaptionFrame | null) => (frame ? shots.get(frame)!.box : null),
    paint(ctx: Ctx2D, frame: CaptionFrame) {
      const { box, colour } = shots.get(frame)!;
      ctx.fillStyle = colour ?? "#ff0000";
      ctx.fillRect(box.x, box.y, box.w, box.h);
    },
  } as unknown as BatchPainter;
}

/** A job whose stage is its output frame, at 30 frames a second. */
export function stageJob(width: number, height: number, frames: number): RenderJob {
  return {
    words: [],
    style: defaultCaptionStyle(),
    stageWidth: width,
    stageHeight: height,
    width,
    height,
    scale: 1,
    fps: 30,
    frames,
  };
}
