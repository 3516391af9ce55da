import { deferred } from "../../test/editorFakes";
import { keptRanges, totalLength, type TimeRange } from "../model/cuts";
import type { CommandCall, ExportProgress } from "../lib/commands";
import type { MediaInfo } from "../model/media";
import type { Word } from "../model/word";
import { defaultCaptionStyle, type CaptionStyle } from "../style/captionStyle";
import type { BatchResult, Rect, RenderJob } from "./batcher";
import {
  exportFrameCount,
  VideoExporter,
  type ExporterDeps,
  type ExportOptions,
  type FrameSource,
} from "./videoExporter";

const video: MediaInfo = {
  path: "/m/clip.mp4",
  filename: "clip.mp4",
  width: 1920,
  height: 1080,
  duration: 10,
  file_size_mb: 1,
  fps: 30,
  codec: "h264",
  audio_only: false,
  has_audio: true,
};
const words: Word[] = [
  { text: "one", start: 1, end: 1.5, confidence: 1 },
  { text: "two", start: 6, end: 6.5, confidence: 1 },
];
const BAND: Rect = { x: 0, y: 800, w: 1920, h: 200 };

interface Call {
  cmd: string;
  args: unknown;
  headers?: Record<string, string>;
}

/** A stand-in backend and frame source; each hook may be replaced by a test. */
function rig(opts: { band?: Rect | null; short?: Record<number, number> } = {}) {
  const calls: Call[] = [];
  const pulls: number[] = [];
  const events = { emit: (_: Partial<ExportProgress> & { percent: number }) => {} };
  let job: RenderJob | null = null;
  const closed: number[] = [];
  const hooks: Record<string, (args: unknown) => Promise<unknown>> = {
    export_stream_start: async () => "job-1",
    export_stream_frames: async () => null,
    export_stream_finish: async () => "/out/final.mp4",
    export_stream_cancel: async () => null,
  };
  const source: FrameSource = {
    band: opts.band === undefined ? BAND : opts.band,
    batch: async (upTo) => {
      pulls.push(upTo);
      const from = pulls.length === 1 ? 0 : lastTo;
      const to = opts.short?.[from] ?? Math.min(upTo, job!.frames);
      lastTo = to;
      return { from, to, bytes: new Uint8Array([from & 255]), deflated: from % 120 === 0 } satisfies BatchResult;
    },
    close: () => closed.push(1),
  };
  let lastTo = 0;
  let openSource = async (_: RenderJob) => source;
  const call = async (cmd: string, args: unknown, options?: { headers?: Record<string, string> }) => {
    calls.push({ cmd, args, headers: options?.headers });
    return hooks[cmd](args);
  };
  const deps: ExporterDeps = {
    call: call as CommandCall,
    listen: async (handler) => {
      events.emit = (p) => handler(p as ExportProgress);
      return () => {
        events.emit = () => {};
      };
    },
    openSource: (j) => {
      job = j;
      return openSource(j);
    },
  };
  const progress: number[] = [];
  const exporter = new VideoExporter(deps);
  const run = (over: Partial<ExportOptions> = {}) =>
    exporter.export({
      videoInfo: video,
      words,
      style: defaultCaptionStyle(),
      outputPath: "/out/final.mp4",
      onProgress: (p) => progress.push(p.percent),
      ...over,
    });
  return {
    calls,
    pulls,
    events,
    hooks,
    closed,
    progress,
    exporter,
    run,
    source,
    get job() {
      return job!;
    },
    setOpenSource: (f: typeof openSource) => (openSource = f),
    names: () => calls.map((c) => c.cmd),
    startArgs: () => calls.find((c) => c.cmd === "export_stream_start")!.args as Record<string, unknown>,
  };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("export_stream_start arguments", () => {
  it.each([
    ["source size, video, mp4", {}, {}, null],
    ["a transparent format", {}, { format: "webm" }, [1920, 1080]],
    ["another resolution", {}, { quality: "720" }, [1280, 720]],
    ["a reframed video", { crop: { x: 0, y: 0, w: 608, h: 1080 }, width: 608 }, {}, [608, 1080]],
    ["an audio file", { audio_only: true, background: "#112233" }, {}, [1920, 1080]],
  ])("frame size with %s", async (_, info, over, size) => {
    const r = rig();
    await r.run({ videoInfo: { ...video, ...info }, ...(over as Partial<ExportOptions>) });
    const a = r.startArgs();
    expect(a.outWidth === null ? null : [a.outWidth, a.outHeight]).toEqual(size);
  });

  it("passes the rest as the backend names it", async () => {
    const r = rig();
    await r.run({ audioFile: "/c/clean.flac", bleeps: [{ start: 2, end: 2.5 }], cuts: [{ start: 3, end: 4 }] });
    expect(r.startArgs()).toEqual({
      videoPath: "/m/clip.mp4",
      outputPath: "/out/final.mp4",
      fps: 30,
      outWidth: null,
      outHeight: null,
      band: BAND,
      background: null,
      glass: null,
      crop: null,
      format: "mp4",
      keep: [
        [0, 3],
        [4, 10],
      ],
      audioFile: "/c/clean.flac",
      bleeps: [[2, 2.5]],
    });
  });

  const blurred = (over: Partial<CaptionStyle>): CaptionStyle => ({
    ...defaultCaptionStyle(),
    caption_bg_blur: 0.2,
    font_size: 60,
    caption_bg_opacity: 0.8,
    ...over,
  });
  it.each([
    ["a blurred box", {}, {}, {}, { sigma: 12, opacity: 0.8 }],
    ["an almost clear box", { caption_bg_opacity: 0.01 }, {}, {}, null],
    ["half the scale", {}, {}, { quality: "720" }, { sigma: 12 * (720 / 1080), opacity: 0.8 }],
    ["an audio file", {}, { audio_only: true }, {}, null],
    ["a transparent format", {}, {}, { format: "prores" }, null],
  ])("glass for %s", async (_, styleOver, info, over, glass) => {
    const r = rig();
    await r.run({ style: blurred(styleOver), videoInfo: { ...video, ...info }, ...(over as Partial<ExportOptions>) });
    const g = r.startArgs().glass as { sigma: number; opacity: number } | null;
    expect(g && { sigma: Number(g.sigma.toFixed(9)), opacity: g.opacity }).toEqual(
      glass && { sigma: Number(glass.sigma.toFixed(9)), opacity: glass.opacity },
    );
  });

  it("glass takes the strongest line style's blur at the faintest opacity", async () => {
    const r = rig();
    const styled: Word[] = [words[0], { ...words[1], line_style: { caption_bg_blur: 0.5, caption_bg_opacity: 0.4 } }];
    await r.run({ words: styled, style: blurred({}) });
    expect(r.startArgs().glass).toEqual({ sigma: 0.5 * defaultCaptionStyle().font_size, opacity: 0.4 });
  });

  it("sends an audio file's background", async () => {
    const r = rig();
    await r.run({ videoInfo: { ...video, audio_only: true, background: "#112233" } });
    expect(r.startArgs().background).toBe("#112233");
  });
});

describe("streaming", () => {
  it("asks for 60 frames at a time, rendering the next batch while it sends one", async () => {
    const r = rig();
    const pullsWhenSent: number[] = [];
    r.hooks.export_stream_frames = async () => {
      pullsWhenSent.push(r.pulls.length);
      return null;
    };
    await expect(r.run()).resolves.toBe("/out/final.mp4");
    expect(r.job.frames).toBe(300);
    expect(r.pulls).toEqual([60, 120, 180, 240, 300]);
    // While batch n is sent, batch n + 1 has been asked for; the last has nothing after it.
    expect(pullsWhenSent).toEqual([2, 3, 4, 5, 5]);
    const frames = r.calls.filter((c) => c.cmd === "export_stream_frames");
    expect(frames.map((c) => [(c.args as Uint8Array)[0], c.headers])).toEqual([
      [0, { "x-job": "job-1", "x-enc": "deflate" }],
      [60, { "x-job": "job-1" }],
      [120, { "x-job": "job-1", "x-enc": "deflate" }],
      [180, { "x-job": "job-1" }],
      [240 & 255, { "x-job": "job-1", "x-enc": "deflate" }],
    ]);
    expect(r.names().slice(-1)).toEqual(["export_stream_finish"]);
    expect(r.closed.length).toBeGreaterThan(0);
  });

  it("asks past the last delivered frame after a batch the size limit ended early", async () => {
    const r = rig({ short: { 0: 45 } });
    await r.run();
    expect(r.pulls.slice(0, 3)).toEqual([60, 105, 165]);
  });

  it("sends no frames when no frame has captions", async () => {
    const r = rig({ band: null });
    await r.run();
    expect(r.startArgs().band).toBeNull();
    expect(r.names()).toEqual(["export_stream_start", "export_stream_finish"]);
  });

  it("moves the words onto the cut timeline and keeps the ranges on the source timeline", async () => {
    const r = rig();
    await r.run({
      cuts: [
        { start: 2, end: 4 },
        { start: 7, end: 9 },
      ],
    });
    expect(r.job.frames).toBe(180);
    expect(r.job.words.map((w) => [w.text, w.start, w.end])).toEqual([
      ["one", 1, 1.5],
      ["two", 4, 4.5],
    ]);
    expect(r.startArgs().keep).toEqual([
      [0, 2],
      [4, 7],
      [9, 10],
    ]);
  });

  it("refuses cuts that leave nothing before anything starts", async () => {
    const r = rig();
    await expect(r.run({ cuts: [{ start: 0, end: 10 }] })).rejects.toThrow("The cuts leave nothing to export.");
    expect(r.calls).toEqual([]);
  });
});

describe("frame count", () => {
  it.each([
    // [cuts, duration, fps]
    [
      [
        { start: 1.1, end: 2.3 },
        { start: 4.7, end: 5.9 },
      ],
      10,
      30,
    ],
    [[{ start: 0.5, end: 0.9 }], 6.1, 30],
    [
      [
        { start: 1, end: 2 },
        { start: 3.3, end: 3.7 },
        { start: 8.1, end: 8.2 },
      ],
      12,
      29.97,
    ],
    [[{ start: 2.04, end: 3.48 }], 7.2, 25],
    [[{ start: 0, end: 1 }], 5.55, 24],
  ] as [TimeRange[], number, number][])("counts whole frames for cuts %j", (cuts, duration, fps) => {
    const kept = keptRanges(cuts, duration, fps);
    let inside = 0;
    for (let i = 0; i < Math.ceil(duration * fps) + 2; i++) {
      const t = (i + 0.5) / fps;
      if (kept.some((r) => t > r.start && t < r.end)) inside++;
    }
    expect(exportFrameCount(totalLength(kept), fps, kept)).toBe(inside);
  });

  it("does not round a sum that lands a hair above a frame up to one more", () => {
    let overshoots = 0;
    for (let a = 1; a < 60; a++) {
      const kept = keptRanges([{ start: a / 10, end: a / 10 + 0.7 }], 9, 30);
      const exact = exportFrameCount(totalLength(kept), 30, kept);
      expect(exact).toBe(270 - 21);
      if (Math.ceil(totalLength(kept) * 30) !== exact) overshoots++;
    }
    // The plain ceiling really is wrong for some of these; the count is not.
    expect(overshoots).toBeGreaterThan(0);
  });

  it("uses the ceiling without cuts", () => {
    expect(exportFrameCount(4.01, 30, null)).toBe(121);
    expect(exportFrameCount(4, 0, null)).toBe(0);
  });
});

describe("cancel and failure", () => {
  it("before the job starts: the source is closed and no job is made", async () => {
    const r = rig();
    const opening = deferred<FrameSource>();
    r.setOpenSource(() => opening.promise);
    const run = r.run();
    await tick();
    r.exporter.cancel();
    opening.resolve(r.source);
    await expect(run).rejects.toThrow("Export cancelled");
    expect(r.calls).toEqual([]);
    expect(r.closed.length).toBeGreaterThan(0);
  });

  it("while the start is outstanding: the new job is cancelled right after it is made", async () => {
    const r = rig();
    const starting = deferred<string>();
    r.hooks.export_stream_start = () => starting.promise;
    const run = r.run();
    await vi.waitFor(() => expect(r.names()).toEqual(["export_stream_start"]));
    r.exporter.cancel();
    starting.resolve("job-9");
    await expect(run).rejects.toThrow("Export cancelled");
    expect(r.calls.slice(1)).toEqual([{ cmd: "export_stream_cancel", args: { job: "job-9" }, headers: undefined }]);
  });

  it("while streaming: cancels at once and again on the way out", async () => {
    const r = rig();
    const sending = deferred();
    r.hooks.export_stream_frames = () => sending.promise;
    r.hooks.export_stream_cancel = async () => {
      sending.reject("This export has stopped taking frames.");
      return null;
    };
    const run = r.run();
    await vi.waitFor(() => expect(r.names()).toContain("export_stream_frames"));
    r.exporter.cancel();
    await expect(run).rejects.toThrow("Export cancelled");
    expect(r.names().filter((n) => n === "export_stream_cancel")).toHaveLength(2);
    expect(r.names()).not.toContain("export_stream_finish");
    expect([r.exporter.job, r.exporter.source]).toEqual([null, null]);
  });

  it("rejects only once the first cancel has answered, so the partial output is gone", async () => {
    const r = rig();
    const sending = deferred();
    const firstCancel = deferred<null>();
    r.hooks.export_stream_frames = () => sending.promise;
    let cancels = 0;
    r.hooks.export_stream_cancel = () => (++cancels === 1 ? firstCancel.promise : Promise.resolve(null));
    const run = r.run();
    let settled = false;
    run.catch(() => {}).finally(() => (settled = true));
    await vi.waitFor(() => expect(r.names()).toContain("export_stream_frames"));
    r.exporter.cancel();
    sending.reject("This export has stopped taking frames.");
    await vi.waitFor(() => expect(cancels).toBe(2));
    await tick();
    expect(settled).toBe(false);
    firstCancel.resolve(null);
    await expect(run).rejects.toThrow("Export cancelled");
  });

  it.each([
    ["the backend finished it first", true, "resolves"],
    ["the cancel reached the backend first", false, "rejects"],
  ])("during the finish, when %s", async (_, finishedFirst, outcome) => {
    const r = rig();
    const finishing = deferred<string>();
    r.hooks.export_stream_finish = () => finishing.promise;
    const run = r.run();
    await vi.waitFor(() => expect(r.names()).toContain("export_stream_finish"));
    r.exporter.cancel();
    if (finishedFirst) finishing.resolve("/out/final.mp4");
    else finishing.reject("Export cancelled");
    if (outcome === "resolves") await expect(run).resolves.toBe("/out/final.mp4");
    else await expect(run).rejects.toThrow("Export cancelled");
  });

  it("a failed batch keeps the backend's text, after the job is cancelled", async () => {
    const r = rig();
    r.hooks.export_stream_frames = async () => {
      throw "FFmpeg stopped reading frames.";
    };
    await expect(r.run()).rejects.toBe("FFmpeg stopped reading frames.");
    expect(r.names()).toEqual(["export_stream_start", "export_stream_frames", "export_stream_cancel"]);
    // The batch asked for ahead was dropped with the source, without an unhandled rejection.
    expect(r.pulls).toEqual([60, 120]);
  });

  it("a source that fails to open rejects with its message and starts nothing", async () => {
    const r = rig();
    r.setOpenSource(async () => {
      throw new Error("The caption renderer stopped.");
    });
    await expect(r.run()).rejects.toThrow("The caption renderer stopped.");
    expect(r.calls).toEqual([]);
  });
});

describe("progress", () => {
  it("reports whole percents of its own job and untagged events, ending with 100", async () => {
    const r = rig();
    r.hooks.export_stream_frames = async () => {
      r.events.emit({ percent: 12.4, job: "job-1" });
      r.events.emit({ percent: 50, job: "job-other" });
      r.events.emit({ percent: 33.5 });
      return null;
    };
    await r.run();
    expect(new Set(r.progress)).toEqual(new Set([12, 34, 100]));
    expect(r.progress[r.progress.length - 1]).toBe(100);
    r.events.emit({ percent: 70 });
    expect(r.progress).not.toContain(70);
  });
});
