// The export worker: its own copy of the caption engine and the frame batcher,
// started by the page for one export. "init" loads the fonts, builds the
// batcher and finds the band; each "pull" answers with one batch, its bytes
// transferred.

import { createFontFace, fontSource } from "../engine";
import { FrameBatcher } from "./batcher";
import type { ExportFont, WorkerReply, WorkerRequest } from "./frameSources";

interface WorkerScope {
  fonts?: FontFaceSet;
  postMessage(message: WorkerReply, transfer?: Transferable[]): void;
  onmessage: ((event: MessageEvent<WorkerRequest>) => void) | null;
}

const scope = globalThis as unknown as WorkerScope;
let batcher: FrameBatcher | null = null;

/**
 * A face from its url() source, as the page makes it; WebKit's workers load no
 * cross-origin url() source (the local-file server is one), so then from the
 * file's bytes, fetched under the same family name.
 */
async function loadFace(f: ExportFont): Promise<FontFace> {
  try {
    const face = createFontFace(f.family, fontSource(f.url));
    await face.load();
    return face;
  } catch {
    const response = await fetch(f.url);
    if (!response.ok) throw new Error(`${f.url}: ${response.status}`);
    const face = createFontFace(f.family, await response.arrayBuffer());
    await face.load();
    return face;
  }
}

/** Loads every font at once; one that fails is left out. */
async function loadFonts(fonts: readonly ExportFont[]): Promise<void> {
  const faces = await Promise.allSettled(fonts.map(loadFace));
  for (const r of faces) if (r.status === "fulfilled") scope.fonts?.add(r.value);
}

async function handle(m: WorkerRequest): Promise<void> {
  if (m.type === "init") {
    await loadFonts(m.fonts ?? []);
    const canvas = new OffscreenCanvas(m.job.width, m.job.height);
    const ctx = canvas.getContext("2d", { willReadFrequently: true });
    if (!ctx) throw new Error("Canvas 2D is not available");
    batcher = new FrameBatcher(ctx, m.job);
    scope.postMessage({ type: "ready", band: batcher.findBand() });
  } else if (m.type === "pull" && batcher) {
    const b = await batcher.batch(m.upTo);
    scope.postMessage({ type: "batch", from: b.from, to: b.to, bytes: b.bytes, deflated: b.deflated }, [b.bytes.buffer]);
  }
}

scope.onmessage = (event) => {
  const m = event.data;
  if (!m || typeof m !== "object") return;
  handle(m).catch((e: unknown) => {
    scope.postMessage({ type: "error", message: e instanceof Error ? e.message : String(e) });
  });
};
