// Where each file of a batch writes: the export's name (beside the source or
// in one folder), the numbered names that keep an existing file or folder
// untouched, the subtitle files beside the export, and the bleeps.
import { bleepsFor } from "../export/exportOptions";
import { exportFileName, stripExtension } from "../export/formats";
import { wordsOnCut, type TimeRange } from "../model/cuts";
import type { MediaInfo } from "../model/media";
import type { Word } from "../model/word";
import type { CaptionStyle } from "../style/captionStyle";
import { SUBTITLE_FORMATS, writeSubtitleFile } from "../subtitles/writers";
import type { BatchSettings } from "./batchSettings";
import { fileNameOf } from "../lib/paths";

/** The highest number tried after a taken name: "clip (99).mp4". */
export const LAST_NUMBER = 99;

/** The export of a source with these settings, before any number is added. */
export function batchOutputPath(
  sourcePath: string,
  settings: Pick<BatchSettings, "quality" | "format" | "folder">,
): string {
  const beside = exportFileName(sourcePath, settings.quality, settings.format);
  const folder = settings.folder;
  if (!folder) return beside;
  const sep = folder.includes("\\") ? "\\" : "/";
  return `${folder.endsWith(sep) ? folder : folder + sep}${fileNameOf(beside)}`;
}

/** "clip (2).mp4"; a frames folder has no extension, so its number ends the name. */
export function numberedPath(path: string, n: number, format: string): string {
  if (format === "png") return `${path} (${n})`;
  const base = stripExtension(path);
  return `${base} (${n})${path.slice(base.length)}`;
}

/** A subtitle file beside the export: clip_subtitled_1080p.srt, clip_captions_1080p_png.srt, …_transcript.txt. */
export function subtitlePath(outputPath: string, subtitle: string, format: string): string {
  const base = format === "png" ? outputPath : stripExtension(outputPath);
  const extension = SUBTITLE_FORMATS.find((f) => f.value === subtitle)?.extension ?? subtitle;
  return `${base}${subtitle === "txt" ? "_transcript" : ""}.${extension}`;
}

/** What the planning needs of a file. */
export interface PlannedFile {
  id: string;
  path: string;
}

/** Every path a candidate export would write: the export and its subtitle files. */
function writesOf(candidate: string, settings: Pick<BatchSettings, "format" | "subtitles">): string[] {
  return [candidate, ...settings.subtitles.map((s) => subtitlePath(candidate, s, settings.format))];
}

/**
 * The export path of each file, in run order: the first candidate none of
 * whose paths (export and subtitle files) is taken by an earlier file of the
 * run, exists on disk, or is the file's own source. A check that fails counts
 * as taken: the export's finish would replace whatever is there. A file
 * whose every candidate up to (99) is taken has no entry.
 */
export async function planOutputPaths(
  files: readonly PlannedFile[],
  settings: Pick<BatchSettings, "quality" | "format" | "folder" | "subtitles">,
  exists: (path: string) => Promise<boolean>,
): Promise<Map<string, string>> {
  const plan = new Map<string, string>();
  const taken = new Set<string>();
  const onDisk = async (path: string) => {
    try {
      return await exists(path);
    } catch {
      return true;
    }
  };
  for (const file of files) {
    const first = batchOutputPath(file.path, settings);
    const source = file.path.toLowerCase();
    for (let n = 1; n <= LAST_NUMBER; n++) {
      const candidate = n === 1 ? first : numberedPath(first, n, settings.format);
      const writes = writesOf(candidate, settings);
      const keys = writes.map((p) => p.toLowerCase());
      if (keys.some((k) => taken.has(k) || k === source)) continue;
      let free = true;
      for (const path of writes) {
        if (await onDisk(path)) {
          free = false;
          break;
        }
      }
      if (!free) continue;
      keys.forEach((k) => taken.add(k));
      plan.set(file.id, candidate);
      break;
    }
  }
  return plan;
}

/** Why a file without a planned path fails. */
export function noFreeNameMessage(
  sourcePath: string,
  settings: Pick<BatchSettings, "quality" | "format" | "folder">,
): string {
  const first = batchOutputPath(sourcePath, settings);
  return `Every name from ${first} to ${fileNameOf(numberedPath(first, LAST_NUMBER, settings.format))} is taken, so nothing was exported.`;
}

/** The bleep ranges of the export: the swear words, while bleeping is on and the file has sound. */
export function batchBleeps(
  words: readonly Word[],
  info: MediaInfo,
  settings: Pick<BatchSettings, "cleanup">,
): TimeRange[] {
  return bleepsFor(words, info, settings.cleanup.bleep);
}

export interface TextFile {
  path: string;
  content: string;
}

/** The chosen subtitle files of one export, timed on the cut timeline. */
export function batchSubtitles(
  words: readonly Word[],
  info: MediaInfo,
  cuts: readonly TimeRange[],
  style: CaptionStyle,
  settings: Pick<BatchSettings, "subtitles" | "format">,
  outputPath: string,
): TextFile[] {
  if (settings.subtitles.length === 0) return [];
  const timed = wordsOnCut(words, cuts, info);
  return settings.subtitles.map((format) => ({
    path: subtitlePath(outputPath, format, settings.format),
    content: writeSubtitleFile(format, timed, style, { width: info.width, height: info.height }),
  }));
}
