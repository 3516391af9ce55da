import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ExportOptions } from "../../export";
import { exportFrameCount } from "../../export/videoExporter";
import { keptRanges, totalLength } from "../../model/cuts";
import { reframeMedia, type MediaInfo } from "../../model/media";
import type { Settings } from "../../settings/settings";
import {
  deferred,
  fakeBackend,
  openEditor,
  probe,
  settle,
  storedProject,
  words,
  type FakeBackend,
} from "../../../test/editorFakes";
import type { Exporter, ExportIO, SaveDialogRequest } from "../services";
import { decideClose, STOP_AND_CLOSE } from "../../shell/windowClose";
import { ExportStart, FOLDER_TAKEN, SOURCE_REFUSED } from "./exportStart";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const MEDIA = "/media/My.Trip.mov";

/**
 * An editor on a stored project over fake dialogs, files and exporters, and an
 * export start of its own over the same.
 */
async function rig(settings: Partial<Settings> = {}, over: Parameters<typeof storedProject>[0] = {}, media = MEDIA) {
  const b: FakeBackend = fakeBackend(settings);
  const info = probe(media, { duration: 10, width: 1920, height: 1080 });
  b.answers.set("get_video_info", info);
  b.answers.set("record_export", null);
  const dialogs: SaveDialogRequest[] = [];
  const runs: { options: ExportOptions; cancelled: boolean }[] = [];
  const written: [string, string][] = [];
  const io = {
    dialogAnswer: null as string | null | Error,
    existing: new Set<string>(),
    existsFails: false,
    outcome: () => Promise.resolve("/final") as Promise<string>,
    counted: 0,
  };
  const port: ExportIO = {
    saveDialog: async (o) => {
      dialogs.push(o);
      if (io.dialogAnswer instanceof Error) throw io.dialogAnswer;
      return io.dialogAnswer;
    },
    pathExists: async (p) => {
      if (io.existsFails) throw "no access";
      return io.existing.has(p);
    },
    writeTextToFile: async (p, text) => void written.push([p, text]),
    setExportFolder: (folder) => (b.settings.settings = { ...b.settings.settings, exportFolder: folder }),
    newExporter: (): Exporter => {
      const run = { options: null as unknown as ExportOptions, cancelled: false };
      runs.push(run);
      let reject: (e: unknown) => void = () => {};
      return {
        export: (options) => {
          run.options = options;
          return new Promise((res, rej) => {
            reject = rej;
            io.outcome().then(res, rej);
          });
        },
        cancel: () => {
          run.cancelled = true;
          reject(new Error("Export cancelled"));
        },
      };
    },
  };
  // The pages' usage figures are read again once an export is counted.
  b.services.usageChanged = () => void io.counted++;
  b.services.exportIO = port;
  const editor = openEditor(
    storedProject({ videoPath: media, videoInfo: info, words: words("one", "two"), ...over }),
    b,
  );
  await settle();
  return { b, editor, start: new ExportStart(editor.store, port), dialogs, runs, written, io };
}

const errors = (b: FakeBackend) => b.toasts.filter((t) => t.type === "error").map((t) => t.message);

describe("choosing the output path", () => {
  it.each([
    // [typed, format, path exported to]
    ["/out/holiday", "mp4", "/out/holiday.mp4"],
    ["/out/holiday.MP4", "mp4", "/out/holiday.MP4"],
    ["/out/holiday.Mov", "prores", "/out/holiday.Mov"],
    ["/out/holiday.mp4", "webm", "/out/holiday.mp4.webm"],
    ["/out/frames", "png", "/out/frames"],
  ])("%s as %s exports to %s", async (typed, format, expected) => {
    const r = await rig({ exportFormat: format });
    r.io.dialogAnswer = typed;
    await r.start.onExport();
    expect(r.runs[0].options.outputPath).toBe(expected);
    expect(r.runs[0].options.format).toBe(format);
  });

  it("proposes the default name beside the source, then in the folder last exported to", async () => {
    const r = await rig({ exportQuality: "1440", exportFormat: "prores" });
    r.io.dialogAnswer = "/elsewhere/cut.mov";
    await r.start.onExport();
    expect(r.dialogs[0]).toEqual({
      title: "Export ProRes 4444",
      defaultPath: "/media/My.Trip_captions_2K.mov",
      filters: [{ name: "ProRes 4444", extensions: ["mov"] }],
    });
    expect(r.b.settings.settings.exportFolder).toBe("/elsewhere");
    await r.start.onExport();
    expect(r.dialogs[1].defaultPath).toBe("/elsewhere/My.Trip_captions_2K.mov");
  });

  it("keeps a stored folder with the default's separator", async () => {
    const r = await rig({ exportFolder: "D:\\exports" }, {}, "C:\\clips\\a.b\\take.mp4");
    await r.start.onExport();
    expect(r.dialogs[0].defaultPath).toBe("D:\\exports\\take_subtitled.mp4");
  });

  it("names, records and sends an unknown stored format as MP4", async () => {
    const r = await rig({ exportFormat: "gif" });
    r.io.dialogAnswer = "/out/x";
    await r.start.onExport();
    expect(r.dialogs[0].title).toBe("Export MP4 video");
    expect(r.runs[0].options.format).toBe("mp4");
    expect(r.editor.store.state.job).toMatchObject({ format: "mp4", outputPath: "/out/x.mp4" });
  });

  it("asks before replacing a file the appended extension names, and stops silently when declined", async () => {
    const r = await rig();
    r.io.dialogAnswer = "/out/holiday";
    r.io.existing.add("/out/holiday.mp4");
    r.b.confirmAnswer.value = false;
    await r.start.onExport();
    expect(r.b.confirms).toHaveLength(1);
    expect(r.runs).toHaveLength(0);
    expect(r.b.toasts).toEqual([]);
    r.b.confirmAnswer.value = true;
    await r.start.onExport();
    expect(r.runs[0].options.outputPath).toBe("/out/holiday.mp4");
    // A check that fails asks too; a name typed with its extension was asked about by the dialog itself.
    r.io.existsFails = true;
    await r.start.onExport();
    r.io.dialogAnswer = "/out/holiday.mp4";
    await r.start.onExport();
    expect(r.b.confirms).toHaveLength(3);
  });

  it.each([
    ["the source itself", "/media/My.Trip.mov", "prores", SOURCE_REFUSED],
    ["the source in other letter case", "/MEDIA/my.trip.MOV", "prores", SOURCE_REFUSED],
    ["a taken frames folder", "/out/taken", "png", FOLDER_TAKEN],
  ])("refuses %s", async (_, typed, format, message) => {
    const r = await rig({ exportFormat: format });
    r.io.existing.add("/out/taken");
    r.io.dialogAnswer = typed;
    await r.start.onExport();
    expect(errors(r.b)).toEqual([message]);
    expect(r.runs).toHaveLength(0);
  });

  it("a dialog that fails is a toast; no choice is silent", async () => {
    const r = await rig();
    r.io.dialogAnswer = new Error("portal gone");
    await r.start.onExport();
    r.io.dialogAnswer = null;
    await r.start.onExport();
    expect(errors(r.b)).toEqual(["Could not open the save dialog: portal gone"]);
    expect(r.runs).toHaveLength(0);
  });
});

describe("running the export", () => {
  it("passes the project, stamps and counts the full duration under cuts, and shows done", async () => {
    const cuts = [
      { start: 1, end: 2 },
      { start: 5, end: 6 },
    ];
    const r = await rig(
      { exportQuality: "720" },
      {
        cuts,
        audio: { enhance: false, strength: "medium", hum: "off", boost: false, loudness: false, bleep: true },
        words: words("fuck", "fine"),
      },
    );
    r.io.dialogAnswer = "/out/clip.mp4";
    const nonce = r.editor.store.state.saveNonce;
    await r.start.onExport();
    const o = r.runs[0].options;
    expect(o).toMatchObject({ quality: "720", cuts, audioFile: null, outputPath: "/out/clip.mp4" });
    expect(o.bleeps).toEqual([{ start: 0, end: 0.44 }]);
    const s = r.editor.store.state;
    expect(s.job).toMatchObject({ phase: "done", outputPath: "/out/clip.mp4", format: "mp4" });
    expect([s.isExporting, s.exportProgress, s.saveNonce]).toEqual([false, 100, nonce + 1]);
    expect(s.currentMeta.exportedAt).not.toBeNull();
    expect(r.b.callsOf("record_export")).toEqual([{ durationSecs: 10 }]);
  });

  it("cancel closes the dialog without a message; a failure shows its text and retries to the same path", async () => {
    const r = await rig();
    const hold = deferred<string>();
    r.io.outcome = () => hold.promise;
    r.io.dialogAnswer = "/out/a.mp4";
    const running = r.start.onExport();
    await settle();
    expect(r.editor.store.state).toMatchObject({ isExporting: true, job: { phase: "rendering" } });
    r.start.cancel();
    await running;
    expect(r.runs[0].cancelled).toBe(true);
    expect(r.editor.store.state.job).toBeNull();
    expect(r.b.toasts).toEqual([]);

    r.io.outcome = () => Promise.reject("FFmpeg failed:\nno space left");
    await r.start.onExport();
    expect(r.editor.store.state.job).toMatchObject({ phase: "error", message: "FFmpeg failed:\nno space left" });
    r.io.outcome = () => Promise.resolve("/out/a.mp4");
    await r.start.retry();
    expect(r.dialogs).toHaveLength(2);
    expect(r.runs[2].options.outputPath).toBe("/out/a.mp4");
    expect(r.editor.store.state.job).toMatchObject({ phase: "done" });
  });

  it("stop (the window closing) cancels the run and resolves once it has ended; with none it resolves at once", async () => {
    const r = await rig();
    await r.start.stop();
    r.io.outcome = () => new Promise<string>(() => {});
    r.io.dialogAnswer = "/out/a.mp4";
    void r.start.onExport();
    await settle();
    expect(r.editor.store.state.isExporting).toBe(true);
    await r.start.stop();
    expect(r.runs[0].cancelled).toBe(true);
    expect(r.editor.store.state).toMatchObject({ isExporting: false, job: null });
  });

  it("a finished export can be closed at once, while it is still being counted", async () => {
    const r = await rig();
    const counting = deferred<null>();
    r.b.answers.set("record_export", () => counting.promise);
    r.io.dialogAnswer = "/out/a.mp4";
    const running = r.start.onExport();
    await settle();
    expect(r.editor.store.state).toMatchObject({ isExporting: false, job: { phase: "done" } });
    r.start.close();
    expect(r.editor.store.state.job).toBeNull();
    // The usage figures are read again only once the backend has counted it.
    expect(r.io.counted).toBe(0);
    counting.resolve(null);
    await running;
    expect(r.io.counted).toBe(1);
  });

  it("waits for the cleaned sound before it starts", async () => {
    const r = await rig(
      {},
      { audio: { enhance: true, strength: "medium", hum: "off", boost: false, loudness: false, bleep: false } },
    );
    r.editor.store.set({ previewClean: null, enhanceError: null });
    await r.start.runExport("/out/a.mp4", "mp4");
    r.editor.store.set({ enhanceError: "model missing" });
    await r.start.runExport("/out/a.mp4", "mp4");
    expect(r.b.toasts.map((t) => t.type + ": " + t.message)).toEqual([
      "warning: The sound is still being cleaned in the Audio tab. Export when it finishes.",
      "warning: Cleaning the sound failed. Try it again in the Audio tab, or switch the cleanup off to export.",
    ]);
    expect(r.runs).toHaveLength(0);
  });
});

describe("subtitles", () => {
  it("are timed to the cut video and named after the media without its last extension", async () => {
    const r = await rig({}, { cuts: [{ start: 0, end: 0.5 }] });
    r.io.dialogAnswer = "/out/t.txt";
    await r.start.saveSubtitles("txt");
    expect(r.dialogs[0]).toEqual({
      defaultPath: "My.Trip_transcript.txt",
      filters: [{ name: "Plain text", extensions: ["txt"] }],
    });
    // "one" lay inside the cut.
    expect(r.written).toEqual([["/out/t.txt", "two\n"]]);
    r.io.dialogAnswer = "/out/s.srt";
    await r.start.saveSubtitles("srt");
    // "two" was spoken at 0.5 s; with the first half second cut it starts the video.
    expect(r.written[1][1]).toContain("00:00:00,000 --> ");
    expect(r.b.toasts.map((t) => t.message)).toEqual([
      "Transcript saved to /out/t.txt",
      "Subtitles saved to /out/s.srt",
    ]);
  });
});

describe("a rate the backend measures", () => {
  it("a stored project whose media holds 1000 fps opens at the measured rate, which every reader takes", async () => {
    // Saved before the probe measured a browser's recording: its 1 ms time base as the rate.
    const stale = reframeMedia(probe(MEDIA, { duration: 10, width: 1920, height: 1080, fps: 1000 }), {
      aspect: "9:16",
      pan: 0.5,
    });
    const said = [{ text: "later", start: 4, end: 4.4, confidence: 1 }];
    const r = await rig({}, { videoInfo: stale, words: said, cuts: [{ start: 2.01, end: 3.02 }] });
    const info = r.editor.store.state.doc.videoInfo!;
    expect(info.fps).toBe(30);
    expect(info.reframe).toEqual({ aspect: "9:16", pan: 0.5 });
    await vi.advanceTimersByTimeAsync(1500);
    const saved = r.b.callsOf("write_project").map((c) => (c.data as { videoInfo: MediaInfo }).videoInfo.fps);
    expect(saved).toEqual([30]);

    // A frame step is one frame of 30 fps, not a millisecond.
    r.editor.seek(1);
    r.editor.edits.stepFrames(1);
    expect(r.editor.store.state.currentTime).toBeCloseTo(31 / 30, 9);

    // The cut snaps to the 30 fps grid (2.01 s to 2.0, 3.02 s to 3.0333), for the subtitles and the export.
    r.io.dialogAnswer = "/out/s.srt";
    await r.start.saveSubtitles("srt");
    expect(r.written[0][1]).toContain("00:00:02,967 --> 00:00:03,367");
    r.io.dialogAnswer = "/out/a.mp4";
    await r.start.onExport();
    const options = r.runs[0].options;
    expect(options.videoInfo.fps).toBe(30);
    const kept = keptRanges(options.cuts!, options.videoInfo.duration, options.videoInfo.fps);
    expect(exportFrameCount(totalLength(kept), options.videoInfo.fps, kept)).toBe(300 - 31);
  });
});

describe("result", () => {
  it("open and reveal pass the output path; a failure is the backend's text as a toast", async () => {
    const r = await rig();
    r.io.dialogAnswer = "/out/a.mp4";
    await r.start.onExport();
    r.b.answers.set("open_export", () => Promise.reject("The exported file is no longer there."));
    r.b.answers.set("reveal_export", null);
    await r.start.openResult();
    await r.start.openResult(true);
    expect(r.b.callsOf("reveal_export")).toEqual([{ path: "/out/a.mp4" }]);
    expect(errors(r.b)).toEqual(["The exported file is no longer there."]);
    expect(r.editor.store.state.job).toMatchObject({ phase: "done" });
  });
});

describe("the editor's own export runner", () => {
  it("is the port in its export slot while it is open, and a running export holds the window's close", async () => {
    const r = await rig();
    const hold = deferred<string>();
    r.io.outcome = () => hold.promise;
    r.io.dialogAnswer = "/out/a.mp4";
    // The keys, the palette and the top bar go through the slot to the editor's export runner.
    expect(r.editor.exportSlot.exportVideo()).toBe(true);
    await settle();
    expect(r.runs.map((run) => run.options.outputPath)).toEqual(["/out/a.mp4"]);
    expect(r.editor.store.state.isExporting).toBe(true);

    // Closing the window asks, then stops the run the editor started.
    const asked: string[] = [];
    const closing = decideClose(r.b.closeGuards.list(), async (o) => (asked.push(o.title), "confirm"));
    expect(await closing).toBe(true);
    expect(asked).toEqual([STOP_AND_CLOSE]);
    expect(r.runs[0].cancelled).toBe(true);
    expect(r.editor.store.state).toMatchObject({ isExporting: false, job: null });

    // The dialog's buttons reach the same export runner.
    r.io.outcome = () => Promise.reject("FFmpeg failed");
    await r.editor.exportRunner.onExport();
    r.io.outcome = () => Promise.resolve("/out/a.mp4");
    await r.editor.exportRunner.retry();
    expect(r.editor.store.state.job).toMatchObject({ phase: "done", outputPath: "/out/a.mp4" });
    r.editor.exportRunner.close();
    expect(r.editor.store.state.job).toBeNull();

    r.io.dialogAnswer = "/out/s.srt";
    expect(r.editor.exportSlot.saveSubtitles("srt")).toBe(true);
    await settle();
    expect(r.written.map(([path]) => path)).toEqual(["/out/s.srt"]);

    // Closed, the editor takes its port out, and an export still running no longer holds the window.
    r.io.outcome = () => new Promise<string>(() => {});
    void r.editor.exportRunner.onExport();
    await settle();
    expect(r.b.closeGuards.list().some((g) => g.running?.())).toBe(true);
    r.editor.close();
    expect(r.editor.exportSlot.registered()).toBe(false);
    expect(r.b.closeGuards.list().some((g) => g.running?.())).toBe(false);
  });
});
