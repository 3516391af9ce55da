import type { FontInfo } from "../engine";
import { defaultCaptionStyle } from "../style/captionStyle";
import type { RenderJob } from "./batcher";
import { exportFonts, startExportWorker, type WorkerLike, type WorkerReply, type WorkerRequest } from "./frameSources";

class FakeWorker implements WorkerLike {
  posted: WorkerRequest[] = [];
  terminated = 0;
  onmessage: ((event: MessageEvent<WorkerReply>) => void) | null = null;
  onerror: ((event: ErrorEvent | Event) => void) | null = null;
  postMessage(m: WorkerRequest) {
    this.posted.push(m);
  }
  terminate() {
    this.terminated++;
  }
  reply(m: WorkerReply) {
    this.onmessage?.({ data: m } as MessageEvent<WorkerReply>);
  }
  crash(message?: string) {
    this.onerror?.({ message, preventDefault() {} } as unknown as ErrorEvent);
  }
}

const job = { width: 64, height: 32, frames: 90 } as RenderJob;
const BAND = { x: 0, y: 10, w: 64, h: 12 };

async function started() {
  const worker = new FakeWorker();
  const start = startExportWorker(job, [{ family: "Anton", url: "u" }], () => worker);
  worker.reply({ type: "ready", band: BAND });
  return { worker, source: await start };
}

describe("startExportWorker", () => {
  it("sends init, hands out the band, and answers each pull with its batch", async () => {
    const { worker, source } = await started();
    expect(worker.posted[0]).toEqual({ type: "init", job, fonts: [{ family: "Anton", url: "u" }] });
    expect(source.band).toEqual(BAND);
    const pending = source.batch(60);
    expect(worker.posted[1]).toEqual({ type: "pull", upTo: 60 });
    const bytes = new Uint8Array([1, 2]);
    worker.reply({ type: "batch", from: 0, to: 60, bytes, deflated: true });
    await expect(pending).resolves.toEqual({ from: 0, to: 60, bytes, deflated: true });
  });

  it.each([
    ["a script that fails to load", (w: FakeWorker) => w.crash("SyntaxError: bad token"), "SyntaxError: bad token"],
    ["an error event without a message", (w: FakeWorker) => w.crash(), "The caption renderer stopped."],
    [
      "an error message",
      (w: FakeWorker) => w.reply({ type: "error", message: "font table broken" }),
      "font table broken",
    ],
  ])("rejects the start on %s and terminates the worker", async (_, failWith, message) => {
    const worker = new FakeWorker();
    const start = startExportWorker(job, [], () => worker);
    failWith(worker);
    await expect(start).rejects.toThrow(message);
    expect(worker.terminated).toBe(1);
  });

  it("closing while a batch is pending rejects it as a cancel, and every later call too", async () => {
    const { worker, source } = await started();
    const pending = source.batch(60);
    source.close();
    await expect(pending).rejects.toThrow("Export cancelled");
    await expect(source.batch(120)).rejects.toThrow("Export cancelled");
    expect(worker.terminated).toBeGreaterThan(0);
    source.close();
  });

  it("a render failure rejects the pending batch with its text", async () => {
    const { worker, source } = await started();
    const pending = source.batch(60);
    worker.reply({ type: "error", message: "Cannot read properties of undefined" });
    await expect(pending).rejects.toThrow("Cannot read properties of undefined");
  });

  it("a failure while nothing is pending is kept for the next batch, not turned into a cancel", async () => {
    const { worker, source } = await started();
    worker.crash();
    await expect(source.batch(60)).rejects.toThrow("The caption renderer stopped.");
    await expect(source.batch(120)).rejects.toThrow("The caption renderer stopped.");
    expect(worker.terminated).toBe(1);
  });
});

describe("exportFonts", () => {
  const list: FontInfo[] = [
    { name: "Anton", path: "/f/Anton.ttf", family_name: "Anton", custom: false },
    { name: "Mine", path: "/u/it's (mine).otf", family_name: "My Font", custom: true },
    { name: "Other", path: "/f/Other.ttf", family_name: "Other", custom: false },
  ];
  const urlOf = (p: string) => `url:${p}`;

  it("keeps the listed files of every family the style or a line style names", async () => {
    const style = { ...defaultCaptionStyle(), font_name: "Anton", hero_font: "Missing" };
    const words = [
      { text: "a", start: 0, end: 1, confidence: 1 },
      { text: "b", start: 1, end: 2, confidence: 1, line_style: { accent_font: "My Font" } },
    ];
    await expect(exportFonts(style, words, async () => list, urlOf)).resolves.toEqual([
      { family: "Anton", url: "url:/f/Anton.ttf" },
      { family: "My Font", url: "url:/u/it's (mine).otf" },
    ]);
  });

  it("gives none when no named family is listed, or the list fails", async () => {
    const style = { ...defaultCaptionStyle(), font_name: "Nowhere" };
    await expect(exportFonts(style, [], async () => list, urlOf)).resolves.toEqual([]);
    await expect(exportFonts(defaultCaptionStyle(), [], () => Promise.reject("no fonts"), urlOf)).resolves.toEqual([]);
  });

  it("adds the listed fonts that captions fall back to, whatever the style names", async () => {
    const withFallback = [
      ...list,
      { name: "Noto Sans", path: "/f/NotoSans.ttf", family_name: "Noto Sans", custom: false },
    ];
    const style = { ...defaultCaptionStyle(), font_name: "Anton" };
    await expect(exportFonts(style, [], async () => withFallback, urlOf)).resolves.toEqual([
      { family: "Anton", url: "url:/f/Anton.ttf" },
      { family: "Noto Sans", url: "url:/f/NotoSans.ttf" },
    ]);
  });
});
