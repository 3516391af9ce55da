import { describe, expect, it } from "vitest";
import { probe } from "../../test/editorFakes";
import { DEFAULT_AUDIO_SETTINGS } from "../model/sound";
import { defaultBatchSettings } from "./batchSettings";
import type { BatchFile, BatchStage } from "./batchStore";
import { formatMegabytes, listedNames, previewedNote, reviewBlocks, runFraction, soundLine } from "./batchText";
import { durationClock } from "../lib/clock";

const file = (status: BatchStage, progress = 0, over: Partial<BatchFile> = {}): BatchFile => ({
  id: `f-${Math.random()}`,
  path: "/m/a.mp4",
  name: "a.mp4",
  info: probe("/m/a.mp4"),
  status,
  progress,
  error: null,
  transcript: null,
  projectId: null,
  outputPath: null,
  ...over,
});

describe("batch texts", () => {
  it.each([
    [0, "0:00"],
    [59.4, "0:59"],
    [59.6, "1:00"],
    [754, "12:34"],
    [3600, "1:00:00"],
    [3725.2, "1:02:05"],
    [-3, "0:00"],
  ])("clock %s → %s", (s, text) => expect(durationClock(s)).toBe(text));

  it.each([
    [0, "0.1 MB"],
    [0.04, "0.1 MB"],
    [3.25, "3.3 MB"],
    [9.96, "10.0 MB"],
    [10, "10 MB"],
    [512.6, "513 MB"],
    [1024, "1.0 GB"],
    [1536, "1.5 GB"],
  ])("megabytes %s → %s", (mb, text) => expect(formatMegabytes(mb)).toBe(text));

  it("counts a done file whole, an export by its percent and other busy stages a little", () => {
    expect(runFraction([file("done"), file("exporting", 50), file("waiting"), file("ready")])).toBeCloseTo(0.4);
    expect(runFraction([file("transcribing"), file("failed")])).toBeCloseTo(0.05);
    expect(runFraction([])).toBe(0);
  });

  it("lists four names and how many more", () => {
    expect(listedNames(["a", "b", "c", "d", "e", "f", "g"])).toEqual({
      names: ["a", "b", "c", "d"],
      more: "and 3 more",
    });
    expect(listedNames(["a", "b", "c", "d"]).more).toBeNull();
  });

  it("names the sound clean-ups in order", () => {
    const base = defaultBatchSettings("en", "");
    expect(soundLine(base)).toBe("Original sound");
    expect(soundLine({ ...base, cleanup: { ...DEFAULT_AUDIO_SETTINGS, enhance: true, hum: "50" } })).toBe(
      "Enhance voice (Medium), Remove hum 50 Hz",
    );
    expect(
      soundLine({ ...base, cleanup: { ...DEFAULT_AUDIO_SETTINGS, boost: true, loudness: true, bleep: true } }),
    ).toBe("Voice boost, Loudness −14 LUFS, Bleep swear words");
  });

  it("reviews files and counts previewed transcripts under the current key only", () => {
    const transcript = (key: string) => ({ key, words: [], pristine: [], cuts: [], audioFile: null });
    const files = [
      file("ready", 0, { transcript: transcript("k") }),
      file("ready", 0, { transcript: transcript("old") }),
      file("ready", 0, { info: probe("/m/s.mp4", { has_audio: false, duration: 9 }) }),
    ];
    expect(previewedNote(files, "k")).toBe(
      "1 previewed file keeps its transcript; the rest are transcribed when the batch runs.",
    );
    expect(previewedNote(files, "new")).toBe("No file previewed yet. The Preview step proofs one before you start.");
    const blocks = reviewBlocks(
      files,
      { ...defaultBatchSettings("xx", "A\nB"), translate: true, cutPauses: true },
      { source: "whisper", model: "tiny", apiKey: "" },
      [],
    );
    const value = (term: string) => blocks.flatMap((b) => b.rows).find((r) => r.term === term)?.value;
    expect(value("Files")).toBe("2 to process, 1 without sound skipped");
    expect(value("Length")).toBe("0:08");
    expect(value("Engine")).toBe("Local Whisper · Tiny");
    expect(value("Language")).toBe("xx, translated to English");
    expect(value("Names and terms")).toBe("2");
    expect(value("Cuts")).toBe("Pauses over 0.6 s");
    expect(value("Format")).toBe("MP4 video, 1080p");
  });
});
