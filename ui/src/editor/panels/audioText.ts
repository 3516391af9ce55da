// What the Audio tab computes before it shows anything: the pause cuts the
// sliders would add and the time they save, the filler count, and the
// duration labels.
import {
  findPauseCuts,
  normalizeRanges,
  totalLength,
  type FillerCount,
  type PauseSettings,
  type TimeRange,
} from "../../model/cuts";
import type { Word } from "../../model/word";

export const STAGE_LABELS: Readonly<Record<string, string>> = {
  download: "Downloading the voice model…",
  process: "Removing background noise…",
  polish: "Polishing the voice…",
};

/** "2m 05s" from a minute up, else "4.3 s". */
export function durationLabel(seconds: number): string {
  if (seconds >= 60) {
    const minutes = Math.floor(seconds / 60);
    const rest = Math.floor(seconds - minutes * 60);
    return `${minutes}m ${String(rest).padStart(2, "0")}s`;
  }
  return `${seconds.toFixed(1)} s`;
}

const COVER_SLACK = 1e-6;

export interface PausePreview {
  /** Every pause cut the settings find, to hand to the editor. */
  cuts: TimeRange[];
  /** How many of them no existing cut covers yet. */
  count: number;
  /** Seconds the new cuts add to what is cut already. */
  saving: number;
}

export function pausePreview(
  speech: readonly TimeRange[],
  words: readonly Word[],
  duration: number,
  settings: PauseSettings,
  existing: readonly TimeRange[],
): PausePreview {
  const cuts = findPauseCuts(speech, words, duration, settings);
  const covered = (c: TimeRange) =>
    existing.some((e) => e.start <= c.start + COVER_SLACK && e.end >= c.end - COVER_SLACK);
  const count = cuts.filter((c) => !covered(c)).length;
  const saving = totalLength(normalizeRanges([...existing, ...cuts], duration)) - totalLength(existing);
  return { cuts, count, saving };
}

/** The number of words the chosen filler forms would cut. */
export function chosenFillerCount(stats: readonly FillerCount[], chosen: ReadonlySet<string>): number {
  return stats.reduce((n, s) => n + (chosen.has(s.text) ? s.count : 0), 0);
}
