// The export worker: its own copy of the caption engine and the frame batcher,
// started by the page for one export. "init" loads the fonts, builds the
// batcher and finds the band; each "pull" answers with one batch, its bytes
// transferred.

import { captionContext } from "../engine";
import { FrameBatcher } from "./batcher";
import type { WorkerReply, WorkerRequest } from "./frameSources";
import { loadExportFonts } from "./workerFonts";

interface WorkerScope {
  fonts?: FontFaceSet;
  postMessage(message: WorkerReply, transfer?: Transferable[]): void;
  onmessage: ((event: MessageEvent<WorkerRequest>) => void) | null;
}

const scope = globalThis as unknown as WorkerScope;
let batcher: FrameBatcher | null = null;

async function handle(m: WorkerRequest): Promise<void> {
  if (m.type === "init") {
    await loadExportFonts(m.fonts ?? [], scope.fonts);
    const canvas = new OffscreenCanvas(m.job.width, m.job.height);
    const ctx = captionContext(canvas);
    if (!ctx) throw new Error("Canvas 2D is not available");
    batcher = new FrameBatcher(ctx, m.job);
    scope.postMessage({ type: "ready", band: batcher.findBand() });
  } else if (m.type === "pull" && batcher) {
    const b = await batcher.batch(m.upTo);
    scope.postMessage({ type: "batch", from: b.from, to: b.to, bytes: b.bytes, deflated: b.deflated }, [
      b.bytes.buffer,
    ]);
  }
}

scope.onmessage = (event) => {
  const m = event.data;
  if (!m || typeof m !== "object") return;
  handle(m).catch((e: unknown) => {
    scope.postMessage({ type: "error", message: e instanceof Error ? e.message : String(e) });
  });
};
