// The one way an open project (the editor) and a batch file become the
// exporter's options, so both export the same way: the words drawn, the cuts,
// the cleaned sound and the bleeps over the spoken profanity.
import type { TimeRange } from "../model/cuts";
import type { MediaInfo } from "../model/media";
import { bleepRanges } from "../model/textCleanup";
import type { Word } from "../model/word";
import type { CaptionStyle } from "../style/captionStyle";
import type { OutputFormat } from "./formats";
import type { ExportOptions } from "./videoExporter";

export interface ExportInput {
  videoInfo: MediaInfo;
  /** The words the captions show, on the source timeline. */
  words: Word[];
  /** The words listened to for bleeps, when they are not the ones shown (the editor bleeps every spoken word). */
  spokenWords?: readonly Word[];
  style: CaptionStyle;
  cuts: TimeRange[];
  audioFile: string | null;
  /** The bleep switch. */
  bleep: boolean;
  outputPath: string;
  quality: string;
  format: OutputFormat;
  onProgress: (progress: { percent: number }) => void;
}

/** The bleep ranges of the words, while the switch is on and the media has sound. */
export function bleepsFor(words: readonly Word[], info: MediaInfo, bleep: boolean): TimeRange[] {
  if (!bleep || info.has_audio === false) return [];
  return bleepRanges(words, info.duration);
}

export function exportOptionsFor(input: ExportInput): ExportOptions {
  return {
    videoInfo: input.videoInfo,
    words: input.words,
    style: input.style,
    outputPath: input.outputPath,
    quality: input.quality,
    format: input.format,
    cuts: input.cuts,
    audioFile: input.audioFile,
    bleeps: bleepsFor(input.spokenWords ?? input.words, input.videoInfo, input.bleep),
    onProgress: input.onProgress,
  };
}
