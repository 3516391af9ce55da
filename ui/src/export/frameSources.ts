// Where an export's caption frames are rendered: in the export worker, with
// its own copy of the caption engine, where the web view has OffscreenCanvas;
// otherwise on the page, one batch per turn of the event loop.

import { captionContext, fontFamiliesFor, type FontInfo } from "../engine";
import type { Word } from "../model/word";
import type { CaptionStyle } from "../style/captionStyle";
import { FrameBatcher, type BatchResult, type Rect, type RenderJob } from "./batcher";
import { EXPORT_CANCELLED, type FrameSource } from "./videoExporter";

/** A font family and the URL of its file, for the worker to load under that name. */
export interface ExportFont {
  family: string;
  url: string;
}

export type WorkerRequest = { type: "init"; job: RenderJob; fonts: ExportFont[] } | { type: "pull"; upTo: number };

export type WorkerReply =
  { type: "ready"; band: Rect | null } | ({ type: "batch" } & BatchResult) | { type: "error"; message: string };

export const RENDERER_STOPPED = "The caption renderer stopped.";

/** What the page needs of a worker; a real Worker has it. */
export interface WorkerLike {
  postMessage(message: WorkerRequest): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<WorkerReply>) => void) | null;
  onerror: ((event: ErrorEvent | Event) => void) | null;
}

/** The export worker, bundled from the engine's own source and served as its own asset. */
export function createExportWorker(): WorkerLike {
  return new Worker(new URL("./exportWorker.ts", import.meta.url), {
    type: "module",
    name: "exportWorker",
  }) as WorkerLike;
}

const FONT_KEYS = ["font_name", "hero_font", "accent_font"] as const;

/**
 * The listed fonts whose family the style or a line style names, and those the
 * captions fall back to (the page has every listed font loaded, so the worker
 * needs these to draw the same letters); none when the list cannot be had.
 */
export async function exportFonts(
  style: CaptionStyle,
  words: readonly Word[],
  getFonts: () => Promise<FontInfo[]>,
  urlOf: (path: string) => string,
): Promise<ExportFont[]> {
  const families = new Set<string>();
  const collect = (s: Partial<CaptionStyle> | undefined) => {
    for (const key of FONT_KEYS) {
      const v = s?.[key];
      if (v) families.add(v);
    }
  };
  collect(style);
  for (const w of words) if (w.line_style) collect(w.line_style);
  const wanted = fontFamiliesFor(families);
  try {
    const list = await getFonts();
    return (Array.isArray(list) ? list : [])
      .filter((f) => wanted.has(f.family_name))
      .map((f) => ({ family: f.family_name, url: urlOf(f.path) }));
  } catch {
    return [];
  }
}

/** Starts the export worker on a job; resolves once its fonts are loaded and the band is found. */
export function startExportWorker(
  job: RenderJob,
  fonts: ExportFont[],
  create: () => WorkerLike = createExportWorker,
): Promise<FrameSource> {
  return new Promise<FrameSource>((resolveStart, rejectStart) => {
    let worker: WorkerLike;
    try {
      worker = create();
    } catch (e) {
      rejectStart(e);
      return;
    }
    let pending: { resolve: (b: BatchResult) => void; reject: (e: unknown) => void } | null = null;
    let closed = false;
    let ready = false;
    // A failure that found no request to reject is kept for the next one, so it is never taken for a cancel.
    let failure: Error | null = null;

    const close = () => {
      closed = true;
      worker.terminate();
      const p = pending;
      pending = null;
      p?.reject(new Error(EXPORT_CANCELLED));
    };

    const fail = (message: string) => {
      if (closed) return;
      const error = new Error(message);
      const p = pending;
      pending = null;
      if (p) p.reject(error);
      else if (!ready) rejectStart(error);
      else failure = error;
      close();
    };

    const batch = (upTo: number): Promise<BatchResult> => {
      if (failure) return Promise.reject(failure);
      if (closed) return Promise.reject(new Error(EXPORT_CANCELLED));
      return new Promise<BatchResult>((resolve, reject) => {
        pending = { resolve, reject };
        worker.postMessage({ type: "pull", upTo });
      });
    };

    worker.onmessage = (event) => {
      const m = event.data;
      if (closed || !m || typeof m !== "object") return;
      if (m.type === "ready") {
        ready = true;
        resolveStart({ band: m.band, batch, close });
      } else if (m.type === "batch") {
        const p = pending;
        pending = null;
        p?.resolve({ from: m.from, to: m.to, bytes: m.bytes, deflated: m.deflated });
      } else if (m.type === "error") {
        fail(m.message);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      const message = (event as ErrorEvent).message;
      fail(typeof message === "string" && message ? message : RENDERER_STOPPED);
    };
    worker.postMessage({ type: "init", job, fonts });
  });
}

/** Renders on the page: the band is found at once, and each batch waits for one turn of the event loop. */
export function canvasFrameSource(job: RenderJob): FrameSource {
  const canvas = document.createElement("canvas");
  canvas.width = job.width;
  canvas.height = job.height;
  const ctx = captionContext(canvas);
  if (!ctx) throw new Error("Canvas 2D is not available");
  const batcher = new FrameBatcher(ctx, job);
  const band = batcher.findBand();
  return {
    band,
    batch: async (upTo) => {
      await new Promise((resolve) => setTimeout(resolve, 0));
      return batcher.batch(upTo);
    },
    close: () => {
      canvas.width = 0;
      canvas.height = 0;
    },
  };
}

export interface SourceDeps {
  getFonts: () => Promise<FontInfo[]>;
  urlOf: (path: string) => string;
}

/** The worker where the web view has OffscreenCanvas, else the page. */
export async function openFrameSource(job: RenderJob, deps: SourceDeps): Promise<FrameSource> {
  if (typeof OffscreenCanvas !== "undefined") {
    const fonts = await exportFonts(job.style, job.words, deps.getFonts, deps.urlOf);
    return startExportWorker(job, fonts);
  }
  return canvasFrameSource(job);
}
