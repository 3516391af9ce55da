import { describe, expect, it } from "vitest";
import { fakeCall } from "../../test/commandCall";
import { probe, words } from "../../test/editorFakes";
import { DEFAULT_AUDIO_SETTINGS } from "../model/sound";
import { defaultBatchSettings, type BatchSettings } from "./batchSettings";
import { NO_SOUND, NO_SPEECH, prepareTranscript } from "./transcript";

function run(patch: Partial<BatchSettings>, answer: Partial<Record<string, unknown>> = {}, source = "whisper") {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const stages: string[] = [];
  const call = fakeCall((cmd, args) => {
    calls.push({ cmd, args });
    if (cmd in answer) return answer[cmd];
    if (cmd === "enhance_audio") return `/cache/${calls.length}.flac`;
    if (cmd === "detect_speech")
      return [
        [0, 0.9],
        [2.5, 4],
      ];
    return words("um", "so", "we", "start");
  });
  const info = probe("/m/talk.mp4", { duration: 4 });
  const promise = prepareTranscript(
    call,
    info,
    { ...defaultBatchSettings("en", ""), ...patch },
    { source, model: "tiny", apiKey: "k" },
    {
      onStatus: (s) => stages.push(s),
      isCancelled: () => false,
    },
  );
  return { promise, calls, stages, of: (cmd: string) => calls.filter((c) => c.cmd === cmd).map((c) => c.args) };
}

describe("preparing a transcript", () => {
  it("cleans for transcription only when only that is asked", async () => {
    const r = run({ cleanTranscribe: true });
    const t = await r.promise;
    expect(r.of("enhance_audio")).toEqual([
      { path: "/m/talk.mp4", cleanup: { ...DEFAULT_AUDIO_SETTINGS, enhance: true }, slot: "batch" },
    ]);
    expect(r.of("transcribe_whisper")[0].videoPath).toBe("/cache/1.flac");
    expect(t.audioFile).toBeNull();
    expect(r.stages).toEqual(["cleaning", "transcribing"]);
  });

  it("with enhance on, one clean-up serves transcription and export", async () => {
    const r = run({ cleanTranscribe: true, cleanup: { ...DEFAULT_AUDIO_SETTINGS, enhance: true, strength: "strong" } });
    const t = await r.promise;
    expect(r.of("enhance_audio")).toHaveLength(1);
    expect(r.of("transcribe_whisper")[0].videoPath).toBe("/cache/1.flac");
    expect(t.audioFile).toBe("/cache/1.flac");
  });

  it("a hum filter alone cleans the export's sound, and transcription gets its own enhanced copy", async () => {
    const r = run({ cleanTranscribe: true, cleanup: { ...DEFAULT_AUDIO_SETTINGS, hum: "50" } });
    const t = await r.promise;
    expect(r.of("enhance_audio").map((a) => (a.cleanup as { enhance: boolean }).enhance)).toEqual([false, true]);
    expect(r.of("transcribe_whisper")[0].videoPath).toBe("/cache/2.flac");
    expect(t.audioFile).toBe("/cache/1.flac");
  });

  it("cuts fillers and pauses, finding speech in the source itself", async () => {
    const r = run({ cleanTranscribe: true, cutFillers: true, cutPauses: true });
    const t = await r.promise;
    expect(r.of("detect_speech")).toEqual([{ path: "/m/talk.mp4" }]);
    expect(t.words.map((w) => w.text)).toEqual(["so", "we", "start"]);
    expect(t.pristine.map((w) => w.text)).toEqual(["um", "so", "we", "start"]);
    expect(t.cuts[0]).toEqual({ start: 0, end: 0.4 });
    expect(t.cuts.at(-1)!.end).toBeCloseTo(2.38);
    expect(String(r.of("transcribe_whisper")[0].prompt)).toMatch(/um/i);
    expect(r.stages).toEqual(["cleaning", "transcribing", "cutting"]);
  });

  it("sends a cloud engine its key, terms and filler choice", async () => {
    const r = run({ vocabulary: "Morvela", keepFillers: true, language: "fr" }, {}, "groq");
    await r.promise;
    expect(r.of("transcribe_cloud")[0]).toMatchObject({
      videoPath: "/m/talk.mp4",
      provider: "groq",
      apiKey: "k",
      language: "fr",
      model: "tiny",
      keyterms: ["Morvela"],
      fillerWords: true,
    });
  });

  it("fails without words, and without sound", async () => {
    await expect(run({}, { transcribe_whisper: [] }).promise).rejects.toThrow(NO_SPEECH);
    const call = fakeCall(() => []);
    const silent = prepareTranscript(
      call,
      probe("/m/still.mp4", { has_audio: false }),
      defaultBatchSettings("en", ""),
      { source: "whisper", model: "tiny", apiKey: "" },
      {
        onStatus: () => {},
        isCancelled: () => false,
      },
    );
    await expect(silent).rejects.toThrow(NO_SOUND);
  });
});
