// How every canvas a caption is drawn on is made: the preview's, the export's
// and the painter's own layers.
//
// They are all drawn by the processor (`willReadFrequently`). A caption is a
// little text and a few shapes, which the processor draws in well under a
// millisecond; left to itself, WebKit moves a much-drawn canvas to
// accelerated drawing, which on a machine without a GPU is GL in software:
// several times slower to draw, and every read of its pixels (export reads
// every frame) and every copy between it and a layer made otherwise waits for
// GL to finish. On a machine with a GPU the accelerated canvas draws quickly
// but still stalls on each read; a processor canvas only has its changed part
// uploaded when it is put on screen, which a GPU does at no cost worth
// counting. One kind for all of them also keeps the preview's pixels the
// export's: both are drawn by the same rasteriser.

export const CAPTION_CANVAS: CanvasRenderingContext2DSettings = { willReadFrequently: true };

/** Either kind of 2D context a caption is drawn on: the page's canvas or an offscreen one (export worker, layers). */
export type Ctx2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

/** A 2D context for a caption canvas or layer, made as CAPTION_CANVAS says. */
export function captionContext(canvas: HTMLCanvasElement): CanvasRenderingContext2D | null;
export function captionContext(canvas: OffscreenCanvas): OffscreenCanvasRenderingContext2D | null;
export function captionContext(canvas: HTMLCanvasElement | OffscreenCanvas): Ctx2D | null {
  return canvas.getContext("2d", CAPTION_CANVAS) as Ctx2D | null;
}
