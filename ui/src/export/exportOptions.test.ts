import { describe, expect, it } from "vitest";
import type { MediaInfo } from "../model/media";
import type { Word } from "../model/word";
import { defaultCaptionStyle } from "../style/captionStyle";
import { exportOptionsFor, type ExportInput } from "./exportOptions";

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
const w = (text: string, start: number, end: number): Word => ({ text, start, end, confidence: 1 });
const shown = [w("well", 1, 1.5)];
const spoken = [w("well", 1, 1.5), w("shit", 4, 4.5)];

const input = (over: Partial<ExportInput>): ExportInput => ({
  videoInfo: video,
  words: spoken,
  style: defaultCaptionStyle(),
  cuts: [{ start: 2, end: 3 }],
  audioFile: "/tmp/clean.flac",
  bleep: true,
  outputPath: "/out/clip.mp4",
  quality: "1080",
  format: "mp4",
  onProgress: () => {},
  ...over,
});

describe("export options", () => {
  // The editor draws its active words but bleeps every spoken one; batch draws
  // and bleeps the same words. Both bleep only with the switch on and sound present.
  it.each([
    ["batch: the words shown are the words bleeped", {}, [{ start: 3.96, end: 4.54 }]],
    ["editor: a hidden word is still bleeped", { words: shown, spokenWords: spoken }, [{ start: 3.96, end: 4.54 }]],
    ["the switch off", { bleep: false }, []],
    ["media without sound", { videoInfo: { ...video, has_audio: false } }, []],
    ["sound not probed", { videoInfo: { ...video, has_audio: undefined } }, [{ start: 3.96, end: 4.54 }]],
  ] as [string, Partial<ExportInput>, { start: number; end: number }[]][])("%s", (_, over, bleeps) => {
    const options = exportOptionsFor(input(over));
    expect(options.bleeps).toHaveLength(bleeps.length);
    options.bleeps!.forEach((r, i) => {
      expect(r.start).toBeCloseTo(bleeps[i].start, 9);
      expect(r.end).toBeCloseTo(bleeps[i].end, 9);
    });
    expect(options.words).toBe(input(over).words);
  });
});
