// What the batch page says: its steps, clock and size texts, the run's
// overall fraction, and the lines of the review. Plain functions of the
// batch's state, so the wording is tested without a page.
import { exportFormats, exportResolutions } from "../export/formats";
import { plural } from "../lib/plural";
import { STRENGTH_OPTIONS } from "../model/sound";
import { parseVocabulary } from "../model/vocabulary";
import { languageLabel } from "../settings/languages";
import { engineLine } from "../settings/settings";
import { SUBTITLE_FORMATS } from "../subtitles/writers";
import type { CaptionTemplate } from "../templates/builtIn";
import type { BatchEngine, BatchSettings } from "./batchSettings";
import { isBusy, isRunnable, isUsable, type BatchFile, type BatchStepId } from "./batchStore";
import { durationClock } from "../lib/clock";

export interface BatchStep {
  id: BatchStepId;
  label: string;
  hint: string;
}

export const batchSteps: readonly BatchStep[] = Object.freeze([
  { id: "files", label: "Files", hint: "What to caption" },
  { id: "transcribe", label: "Transcription", hint: "Language and spelling" },
  { id: "captions", label: "Captions", hint: "Template and clean-ups" },
  { id: "audio", label: "Sound & frame", hint: "Cleanup, cuts, shape" },
  { id: "output", label: "Output", hint: "Format and where" },
  { id: "preview", label: "Preview", hint: "Proof one file" },
  { id: "review", label: "Review", hint: "Check and start" },
]);

/** "0.4 MB", "12 MB", "1.5 GB". */
export function formatMegabytes(mb: number): string {
  const value = Number.isFinite(mb) ? mb : 0;
  if (value >= 1024) return `${(value / 1024).toFixed(1)} GB`;
  const shown = Math.max(0.1, value);
  return `${shown < 10 ? shown.toFixed(1) : Math.round(shown)} MB`;
}

/** How far the run is, 0 to 1: done files whole, an export by its percent, other busy stages a little. */
export function runFraction(files: readonly BatchFile[]): number {
  if (files.length === 0) return 0;
  let sum = 0;
  for (const f of files) {
    if (f.status === "done") sum += 1;
    else if (f.status === "exporting") sum += 0.2 + (0.8 * f.progress) / 100;
    else if (isBusy(f.status)) sum += 0.1;
  }
  return sum / files.length;
}

/** The seconds of media the runnable files hold. */
export function runnableLength(files: readonly BatchFile[]): number {
  return files.filter(isRunnable).reduce((sum, f) => sum + (f.info?.duration ?? 0), 0);
}

/** The first four output names and how many more there are. */
export function listedNames<T>(names: readonly T[], shown = 4): { names: T[]; more: string | null } {
  return { names: names.slice(0, shown), more: names.length > shown ? `and ${names.length - shown} more` : null };
}

const joinedOr = (parts: (string | false)[], none: string) => {
  const on = parts.filter((p): p is string => p !== false);
  return on.length > 0 ? on.join(", ") : none;
};

export function soundLine(settings: BatchSettings): string {
  const c = settings.cleanup;
  const strength = STRENGTH_OPTIONS.find((o) => o.value === c.strength)?.label ?? c.strength;
  return joinedOr(
    [
      c.enhance && `Enhance voice (${strength})`,
      c.hum !== "off" && `Remove hum ${c.hum} Hz`,
      c.boost && "Voice boost",
      c.loudness && "Loudness −14 LUFS",
      c.bleep && "Bleep swear words",
    ],
    "Original sound",
  );
}

export interface ReviewRow {
  term: string;
  value: string;
}

export interface ReviewBlock {
  title: string;
  step: BatchStepId;
  rows: ReviewRow[];
}

/** The five blocks of the review step. */
export function reviewBlocks(
  files: readonly BatchFile[],
  settings: BatchSettings,
  engine: BatchEngine,
  templates: readonly CaptionTemplate[],
): ReviewBlock[] {
  const runnable = files.filter(isRunnable).length;
  const silent = files.filter((f) => isUsable(f) && f.info!.has_audio === false).length;
  const terms = parseVocabulary(settings.vocabulary).length;
  const template = settings.template === null ? undefined : templates.find((t) => t.name === settings.template);
  const format = exportFormats.find((f) => f.value === settings.format)?.label ?? settings.format;
  const quality = exportResolutions.find((r) => r.value === settings.quality)?.label ?? settings.quality;
  return [
    {
      title: "Files",
      step: "files",
      rows: [
        { term: "Files", value: `${runnable} to process${silent > 0 ? `, ${silent} without sound skipped` : ""}` },
        { term: "Length", value: durationClock(runnableLength(files)) },
      ],
    },
    {
      title: "Transcription",
      step: "transcribe",
      rows: [
        { term: "Engine", value: engineLine(engine.source, engine.model) },
        {
          term: "Language",
          value: `${languageLabel(settings.language)}${settings.translate ? ", translated to English" : ""}`,
        },
        { term: "Names and terms", value: terms > 0 ? String(terms) : "None" },
        {
          term: "Options",
          value: joinedOr(
            [settings.keepFillers && "Keep filler words", settings.cleanTranscribe && "Clean before transcribing"],
            "None",
          ),
        },
      ],
    },
    {
      title: "Captions",
      step: "captions",
      rows: [
        { term: "Template", value: template ? `${template.emoji} ${template.name}` : "Default look" },
        {
          term: "Words per line",
          value: settings.wordsPerCaption !== null ? String(settings.wordsPerCaption) : "Template's own",
        },
        { term: "Position", value: settings.position ?? "Template's own" },
        {
          term: "Clean-ups",
          value: joinedOr(
            [
              settings.hidePunctuation && "Hide punctuation",
              settings.hideEmojis && "Hide emojis",
              settings.maskProfanity && "Mask swear words",
              settings.addEmojis && "Add emojis",
              settings.closeGaps && "Close gaps",
            ],
            "None",
          ),
        },
      ],
    },
    {
      title: "Sound & frame",
      step: "audio",
      rows: [
        { term: "Frame", value: settings.reframe === "source" ? "Source" : `Reframed to ${settings.reframe}` },
        { term: "Sound", value: soundLine(settings) },
        {
          term: "Cuts",
          value: joinedOr(
            [
              settings.cutPauses && `Pauses over ${settings.silence.minPause.toFixed(1)} s`,
              settings.cutFillers && "Filler words",
            ],
            "None",
          ),
        },
      ],
    },
    {
      title: "Output",
      step: "output",
      rows: [
        { term: "Format", value: `${format}, ${quality}` },
        { term: "Where", value: settings.folder ?? "Beside each file" },
        {
          term: "Subtitle files",
          value: joinedOr(
            settings.subtitles.map((v) => SUBTITLE_FORMATS.find((f) => f.value === v)?.label ?? v),
            "None",
          ),
        },
        { term: "Projects", value: "One per file, on the Projects page" },
      ],
    },
  ];
}

/** The note under the review: how many files keep a previewed transcript. */
export function previewedNote(files: readonly BatchFile[], key: string): string {
  const kept = files.filter((f) => isRunnable(f) && f.transcript?.key === key).length;
  if (kept === 0) return "No file previewed yet. The Preview step proofs one before you start.";
  return `${plural(kept, "previewed file keeps its", "previewed files keep their")} transcript; the rest are transcribed when the batch runs.`;
}
