import { describe, expect, it } from "vitest";
import { deferred, fakeBatch, probe, words, type FakeBatch } from "../../test/batchFakes";
import { DEFAULT_AUDIO_SETTINGS } from "../model/sound";
import type { BatchSettings } from "./batchSettings";

async function withFiles(b: FakeBatch, paths: string[], settings: Partial<BatchSettings> = {}) {
  b.store.updateSettings({ quality: "720", ...settings });
  b.store.addBatchFiles(paths);
  await b.settle();
  return b.store.state.files.map((f) => f.id);
}

const statuses = (b: FakeBatch) => b.store.state.files.map((f) => f.status);

describe("adding files", () => {
  it("keeps media once, probes each, and marks what cannot be read", async () => {
    const b = fakeBatch();
    b.answers.set("get_video_info", (a: Record<string, unknown>) => {
      if (String(a.path).includes("broken")) throw "Could not read the file: moov atom not found";
      if (String(a.path).includes("empty")) throw "FFprobe failed";
      return probe(String(a.path));
    });
    b.answers.set("media_problem", "empty");
    b.store.addBatchFiles(["/m/a.mp4", "/m/notes.txt", "/m/broken.mp4", "/m/empty.mov"]);
    b.store.addBatchFiles(["/m/A.MP4"]);
    expect(b.store.state.files.map((f) => [f.name, f.status])).toEqual([
      ["a.mp4", "reading"],
      ["broken.mp4", "reading"],
      ["empty.mov", "reading"],
    ]);
    await b.settle();
    // The probe's refusal gets its cause; any other message stands as it came.
    expect(b.store.state.files.map((f) => [f.status, f.error])).toEqual([
      ["ready", null],
      ["unreadable", "Could not read the file: moov atom not found"],
      ["unreadable", "FFprobe failed. The file is empty."],
    ]);
    expect(b.callsOf("media_problem")).toEqual([{ path: "/m/empty.mov" }]);
    expect(b.toasts).toEqual([
      { type: "warning", message: "Only video and audio files can be batched; the others were left out." },
    ]);
    expect(new Set(b.store.state.files.map((f) => f.id)).size).toBe(3);
  });
});

describe("a run", () => {
  it("takes a file through every stage it needs and saves, exports and writes beside it", async () => {
    const b = fakeBatch();
    await withFiles(b, ["/m/a.mp4"], {
      cleanup: { ...DEFAULT_AUDIO_SETTINGS, enhance: true },
      cutPauses: true,
      subtitles: ["srt"],
    });
    let usage = 0;
    b.deps.usageChanged = () => usage++;
    await b.store.runBatch();
    expect(b.stages).toEqual(
      ["ready", "waiting", "cleaning", "transcribing", "cutting", "saving", "exporting", "subtitles", "done"].map(
        (s) => `a.mp4:${s}`,
      ),
    );
    const out = "/m/a_subtitled_720p.mp4";
    expect(b.exports[0]).toMatchObject({
      outputPath: out,
      quality: "720",
      format: "mp4",
      audioFile: "/cache/enhanced/a.mp4.flac",
    });
    expect([...b.written.keys()]).toEqual(["/m/a_subtitled_720p.srt"]);
    expect(b.saved.map((s) => s.meta.exportedAt === null)).toEqual([true, false]);
    expect(b.saved[0].data).toMatchObject({ videoPath: "/m/a.mp4", language: "en", audio: { enhance: true } });
    expect(b.saved[0].meta.name).toBe("a");
    expect(b.callsOf("record_export")).toEqual([{ durationSecs: 4 }]);
    expect(b.callsOf("capture_project_thumbnail")[0]).toMatchObject({ timeSeconds: 1 });
    expect(b.store.state.files[0]).toMatchObject({
      status: "done",
      progress: 100,
      outputPath: out,
      projectId: b.saved[0].data.id,
    });
    expect(b.toasts.at(-1)).toEqual({ type: "success", message: "Batch finished: 1 video exported" });
    expect(usage).toBe(1);
    expect(b.store.state).toMatchObject({ running: false, stopped: false, step: "review", currentId: null });
  });

  it("goes on after a failure, and a retry runs only the failed file", async () => {
    const b = fakeBatch();
    let fail = true;
    b.answers.set("transcribe_whisper", (a: Record<string, unknown>) => {
      if (fail && String(a.videoPath).includes("b.mp4")) throw "Model file is damaged";
      return words("hi", "there");
    });
    const [, bId] = await withFiles(b, ["/m/a.mp4", "/m/b.mp4", "/m/c.mp4"]);
    await b.store.runBatch();
    expect(statuses(b)).toEqual(["done", "failed", "done"]);
    expect(b.store.state.files[1].error).toBe("Model file is damaged");
    expect(b.toasts.at(-1)).toEqual({
      type: "warning",
      message: "2 done, 1 failed. Retry the failed ones from the list.",
    });
    fail = false;
    b.calls.length = 0;
    await b.store.runBatch(b.store.retryIds());
    expect(b.store.state.runIds).toEqual([bId]);
    expect(b.callsOf("transcribe_whisper").map((a) => a.videoPath)).toEqual(["/m/b.mp4"]);
    expect(statuses(b)).toEqual(["done", "done", "done"]);
  });

  it("a stop while transcribing lets the call end, cancels that file and leaves the rest ready", async () => {
    const b = fakeBatch();
    const held = deferred<unknown>();
    b.answers.set("transcribe_whisper", () => held.promise);
    await withFiles(b, ["/m/a.mp4", "/m/b.mp4"]);
    const run = b.store.runBatch();
    await b.settle();
    expect(statuses(b)).toEqual(["transcribing", "waiting"]);
    b.store.cancelBatch();
    expect(b.callsOf("cancel_enhance")).toEqual([{ slot: "batch" }]);
    expect(b.store.state.running).toBe(true);
    held.resolve(words("late"));
    await run;
    expect(statuses(b)).toEqual(["cancelled", "ready"]);
    expect(b.saved).toEqual([]);
    expect(b.store.state.stopped).toBe(true);
    expect(b.toasts.at(-1)).toEqual({ type: "info", message: "Batch cancelled. 0 files are finished." });
    expect(b.store.continueIds()).toHaveLength(2);
  });

  it("a stop while exporting cancels the export; the project stays without its export stamp", async () => {
    const b = fakeBatch();
    const exporting = deferred<void>();
    b.onExport.run = () => new Promise(() => exporting.resolve());
    await withFiles(b, ["/m/a.mp4", "/m/b.mp4"]);
    const run = b.store.runBatch();
    await exporting.promise;
    b.store.cancelBatch();
    await run;
    expect(statuses(b)).toEqual(["cancelled", "ready"]);
    expect(b.saved.map((s) => s.meta.exportedAt)).toEqual([null]);
  });

  it("a stop for closing the window resolves once the export has ended, but does not wait for a transcription", async () => {
    const b = fakeBatch();
    const exporting = deferred<void>();
    b.onExport.run = () => new Promise(() => exporting.resolve());
    await withFiles(b, ["/m/a.mp4"]);
    const run = b.store.runBatch();
    await exporting.promise;
    await b.store.stopForClose();
    expect(statuses(b)).toEqual(["cancelled"]);
    await run;

    const t = fakeBatch();
    const held = deferred<unknown>();
    t.answers.set("transcribe_whisper", () => held.promise);
    await withFiles(t, ["/m/a.mp4"]);
    const transcribing = t.store.runBatch();
    await t.settle();
    expect(statuses(t)).toEqual(["transcribing"]);
    await t.store.stopForClose();
    expect(t.store.state.running).toBe(true);
    held.resolve(words("late"));
    await transcribing;
    expect(statuses(t)).toEqual(["cancelled"]);
  });

  it("a failed export keeps its project without an export stamp; a message holding the word cancelled stays a failure", async () => {
    const b = fakeBatch();
    b.onExport.run = (o) => {
      if (o.outputPath.includes("cancelled plans"))
        throw new Error("Could not open cancelled plans.mp4: cancelled by the disk");
      throw new Error("ffmpeg failed: no space left");
    };
    await withFiles(b, ["/m/cancelled plans.mp4", "/m/b.mp4"]);
    await b.store.runBatch();
    expect(statuses(b)).toEqual(["failed", "failed"]);
    expect(b.store.state.files[0].error).toBe("Could not open cancelled plans.mp4: cancelled by the disk");
    expect(b.saved.map((s) => s.meta.exportedAt)).toEqual([null, null]);
    expect(b.toasts.at(-1)?.message).toBe("0 done, 2 failed. Retry the failed ones from the list.");
  });

  it("a cancelled clean-up ends the batch", async () => {
    const b = fakeBatch();
    b.answers.set("enhance_audio", () => {
      throw "Enhancement cancelled";
    });
    await withFiles(b, ["/m/a.mp4", "/m/b.mp4"], { cleanup: { ...DEFAULT_AUDIO_SETTINGS, loudness: true } });
    await b.store.runBatch();
    expect(statuses(b)).toEqual(["cancelled", "ready"]);
  });

  it("exports audio on a 1080 × 1920 frame with the default background, and skips files without sound", async () => {
    const b = fakeBatch();
    b.answers.set("get_video_info", (a: Record<string, unknown>) =>
      String(a.path).endsWith(".mp3")
        ? probe(String(a.path), { audio_only: true, width: 0, height: 0, fps: 0 })
        : probe(String(a.path), { has_audio: false }),
    );
    await withFiles(b, ["/m/talk.mp3", "/m/silent.mp4"]);
    await b.store.runBatch();
    expect(b.exports).toHaveLength(1);
    expect(b.exports[0].videoInfo).toMatchObject({ width: 1080, height: 1920, background: "#101014" });
    expect(statuses(b)).toEqual(["done", "ready"]);
  });

  it("a reused transcript's cleaned sound is asked for again, so a pruned track is remade; the words are kept", async () => {
    const b = fakeBatch();
    const [id] = await withFiles(b, ["/m/a.mp4"], { cleanup: { ...DEFAULT_AUDIO_SETTINGS, enhance: true } });
    await b.store.runPreview(id);
    expect(b.store.state.files[0].transcript?.audioFile).toBe("/cache/enhanced/a.mp4.flac");
    b.answers.set("enhance_audio", "/cache/enhanced/remade.flac");
    b.calls.length = 0;
    await b.store.runBatch();
    expect(b.calls.map((c) => c.cmd).filter((c) => c !== "capture_project_thumbnail" && c !== "record_export")).toEqual(
      ["enhance_audio"],
    );
    expect(b.stages).toContain("a.mp4:cleaning");
    expect(b.exports[0].audioFile).toBe("/cache/enhanced/remade.flac");
    expect(b.exports[0].words.map((w) => w.text)).toEqual(["hello", "there", "world"]);
  });

  it("a file with no free name fails with the path, and the next one runs", async () => {
    const b = fakeBatch();
    await withFiles(b, ["/ext/a.mp4", "/m/b.mp4"]);
    b.deps.exists = async (p) => {
      if (p.startsWith("/ext")) throw new Error("forbidden path");
      return false;
    };
    await b.store.runBatch();
    expect(statuses(b)).toEqual(["failed", "done"]);
    expect(b.store.state.files[0].error).toContain("/ext/a_subtitled_720p.mp4");
  });

  it("counts clean-up progress of its own slot only", async () => {
    const b = fakeBatch();
    const held = deferred<string>();
    b.answers.set("enhance_audio", () => held.promise);
    await withFiles(b, ["/m/a.mp4"], { cleanup: { ...DEFAULT_AUDIO_SETTINGS, enhance: true } });
    const run = b.store.runBatch();
    await b.settle();
    b.emitEnhance({ slot: "preview", stage: "process", percent: 80 });
    b.emitEnhance({ slot: "batch", stage: "process", percent: 35 });
    expect(b.store.state.files[0]).toMatchObject({ status: "cleaning", progress: 35 });
    held.resolve("/cache/x.flac");
    await run;
  });
});

describe("starting", () => {
  it("needs the engine's key, and waits for a running preview", async () => {
    const b = fakeBatch({ source: "groq" });
    await withFiles(b, ["/m/a.mp4"]);
    b.store.start();
    expect(b.toasts).toEqual([
      { type: "error", message: "Groq API needs an API key. Add it in Settings, or switch to local Whisper." },
    ]);
    expect(b.store.state.running).toBe(false);

    const k = fakeBatch({ apiKey: "key" });
    const held = deferred<unknown>();
    k.answers.set("transcribe_whisper", () => held.promise);
    const [id] = await withFiles(k, ["/m/a.mp4"]);
    const preview = k.store.runPreview(id);
    await k.settle();
    expect(k.store.state.preview).toMatchObject({ running: true, stage: "transcribing" });
    k.store.start();
    await k.settle();
    expect(k.store.state.running).toBe(false);
    held.resolve(words("proof"));
    await preview;
    k.store.start();
    await k.settle();
    expect(k.store.state.files[0].status).toBe("done");
  });
});
