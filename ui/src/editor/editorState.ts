// The open project's working state: the saved content as one document, the
// editor-only fields beside it, and how both start from a project.
import { overlayOpen } from "../controls/overlayList";
import type { OutputFormat } from "../export";
import type { GpuInfo } from "../lib/commands";
import { activeListKey, activeWords, buildCaptions, updateCaptions, type Caption } from "../model/captions";
import { captionIndexAt } from "../model/captionAt";
import type { TimeRange } from "../model/cuts";
import type { MediaInfo } from "../model/media";
import type { ProjectData, ProjectMeta } from "../model/projects";
import { cleanupNeeded, cleanupTag } from "../model/sound";
import type { Word } from "../model/word";
import { styleValue, type CaptionStyle } from "../style/captionStyle";

export type RailTab = "media" | "text" | "audio" | "translate";
export const RAIL_TABS: readonly RailTab[] = ["media", "text", "audio", "translate"];

/** The saved content: the data document without the playhead, which rides along with each write. */
export type EditorDocument = Omit<ProjectData, "currentTime">;

export type { GpuInfo };

/** Where the project stands against the disk; the top bar's save line says it. */
export type SaveState = "idle" | "saving" | "saved" | "error";

export const CPU_ENCODER: GpuInfo = Object.freeze({ available: false, encoder: "libx264", name: "CPU" });

export interface Progress {
  current: number;
  total: number;
}

export interface PreviewClean {
  path: string;
  key: string;
  file: string;
}

export interface EditorOverlays {
  captionEditor: boolean;
  sentenceEditor: boolean;
  palette: boolean;
  shortcuts: boolean;
}

/** What the export dialog shows; none means no dialog. */
export interface ExportJob {
  phase: "rendering" | "done" | "error";
  /** The output file, or the frames folder for "png". */
  outputPath: string;
  format: OutputFormat;
  startedAt: number;
  finishedAt?: number;
  message?: string;
}

export interface EditorState {
  /** Replaced, never changed: a new object means something to save. */
  doc: EditorDocument;
  projectName: string;
  /** The playhead; never part of what autosave compares. */
  currentTime: number;

  railTab: RailTab;
  stagedMedia: string | null;
  isLoadingVideo: boolean;
  isTranscribing: boolean;
  transcribeCleaning: number | null;
  isTransliterating: boolean;
  transliterateProgress: Progress | null;
  isTranslating: boolean;
  translateProgress: Progress | null;
  isExporting: boolean;
  exportProgress: number;
  job: ExportJob | null;
  seekTime: number | null;
  isPlaying: boolean;
  showCaptions: boolean;
  selectedCaption: number | null;
  target: "all" | "line";
  gpu: GpuInfo;
  speech: { path: string; ranges: TimeRange[] } | null;
  isDetecting: boolean;
  previewClean: PreviewClean | null;
  enhanceProgress: { stage: string; percent: number } | null;
  enhanceError: string | null;
  enhanceAttempt: number;
  hearing: "enhanced" | "original";
  saveState: SaveState;
  savedAt: number | null;
  currentMeta: ProjectMeta;
  saveNonce: number;
  delay: number;
  delayScope: "all" | "selected";
  findOpen: boolean;
  overlays: EditorOverlays;
  autoTranscribePending: boolean;
  thumbnailFor: string | null;
  /**
   * The stored media could not be found when the project opened, and nothing
   * has been loaded since: the next file loaded relinks the project and keeps
   * its words, first transcript and cuts.
   */
  mediaMissing: boolean;
}

export interface OpenProject {
  meta: ProjectMeta;
  data: ProjectData;
  /** Unreadable entries the reader left out of the stored word lists. */
  dropped?: number;
}

export function initialEditorState(project: OpenProject, initialMedia: string | null): EditorState {
  const { meta, data } = project;
  const { currentTime, ...doc } = data;
  const savedAt = meta.videoPath ? Date.parse(meta.updatedAt) : NaN;
  return {
    doc,
    projectName: meta.name,
    currentTime: typeof currentTime === "number" && Number.isFinite(currentTime) ? currentTime : 0,
    railTab: "media",
    stagedMedia: initialMedia,
    isLoadingVideo: false,
    isTranscribing: false,
    transcribeCleaning: null,
    isTransliterating: false,
    transliterateProgress: null,
    isTranslating: false,
    translateProgress: null,
    isExporting: false,
    exportProgress: 0,
    job: null,
    seekTime: currentTime > 0 ? currentTime : null,
    isPlaying: false,
    showCaptions: true,
    selectedCaption: null,
    target: "all",
    gpu: CPU_ENCODER,
    speech: null,
    isDetecting: false,
    previewClean: null,
    enhanceProgress: null,
    enhanceError: null,
    enhanceAttempt: 0,
    hearing: "enhanced",
    saveState: meta.wordCount > 0 || meta.videoPath ? "saved" : "idle",
    savedAt: Number.isFinite(savedAt) ? savedAt : null,
    currentMeta: meta,
    saveNonce: 0,
    delay: 0,
    delayScope: "all",
    findOpen: false,
    overlays: { captionEditor: false, sentenceEditor: false, palette: false, shortcuts: false },
    autoTranscribePending: false,
    thumbnailFor: meta.videoPath ? meta.videoPath : null,
    mediaMissing: false,
  };
}

// ---------------------------------------------------------------- derived values

/**
 * Whether the editor's keys are off: an overlay holds them (any dialog, sheet,
 * menu or colour panel in the one list of open overlays, over the editor or
 * not), or one the editor has asked for is not drawn yet.
 */
export function keysBlocked(state: EditorState): boolean {
  const o = state.overlays;
  return overlayOpen() || o.captionEditor || o.sentenceEditor || o.palette || o.shortcuts || state.job !== null;
}

/** The list the captions, preview, timeline and exports use. */
export function activeWordsOf(doc: EditorDocument): Word[] {
  return activeWords(doc);
}

/**
 * A patch writing `list` where the active words come from (`activeListKey`):
 * the script mode's own list when it has words, else the transcript. Every
 * edit writes its new list through it.
 */
export function activeWordsPatch(doc: EditorDocument, list: Word[]): Partial<EditorDocument> {
  return { [activeListKey(doc)]: list };
}

/**
 * Captions of the active list; the same array while the list and the grouping
 * stay, and after an edit the same caption records wherever the words are.
 */
export const captionsOf = (() => {
  let lastWords: readonly Word[] | null = null;
  let lastLimit = NaN;
  let last: Caption[] = [];
  return (words: readonly Word[], perCaption: number): Caption[] => {
    if (words === lastWords && perCaption === lastLimit) return last;
    last =
      lastWords !== null && perCaption === lastLimit
        ? updateCaptions(lastWords, last, words, perCaption)
        : buildCaptions(words, perCaption);
    lastWords = words;
    lastLimit = perCaption;
    return last;
  };
})();

/**
 * How many words a caption holds wherever the editor groups words (its lists,
 * the timeline, the edit commands): a field without a value is its default,
 * as the painter and the subtitle files read it.
 */
export function wordsPerCaptionOf(style: Partial<CaptionStyle>): number {
  return styleValue(style, "words_per_caption");
}

export function editorCaptions(doc: EditorDocument): Caption[] {
  return captionsOf(activeWordsOf(doc), wordsPerCaptionOf(doc.style));
}

/**
 * The captions the caption tools point at, from one rule for all of them: the
 * timeline's footer names the target and marks the clip under the playhead;
 * Split cuts the caption under the playhead, where the playhead is, whatever
 * is selected (a split selects its second half, and the next split must still
 * land under the playhead); Merge joins the target with the next; Delete
 * removes only the selection. The caption under the playhead is the one the
 * preview draws there, whichever of two overlapping captions that is.
 */
export interface CaptionTarget {
  /** The selected caption while it exists: the footer names it and Delete removes it. */
  selected: number | null;
  /**
   * The caption under the playhead (`captionIndexAt`), the one Split cuts:
   * where captions overlap, the last of them in list order, as the preview
   * draws it; one that draws nothing is passed over; a caption that ends at
   * the playhead has given way to the next; a close-gaps pause holds none.
   */
  atPlayhead: number | null;
  /** What the footer names and Merge acts on: the selection, else the caption under the playhead. */
  targetCaption: number | null;
  /** The target has a next caption to join. */
  canMerge: boolean;
}

export function captionTargetOf(
  captions: readonly Caption[],
  selectedCaption: number | null,
  currentTime: number,
  style: CaptionStyle,
): CaptionTarget {
  const selected =
    selectedCaption !== null && selectedCaption >= 0 && selectedCaption < captions.length ? selectedCaption : null;
  const at = captionIndexAt(captions, currentTime, style);
  const atPlayhead = at >= 0 ? at : null;
  const targetCaption = selected ?? atPlayhead;
  return {
    selected,
    atPlayhead,
    targetCaption,
    canMerge: targetCaption !== null && targetCaption < captions.length - 1,
  };
}

export function captionTarget(state: EditorState): CaptionTarget {
  return captionTargetOf(editorCaptions(state.doc), state.selectedCaption, state.currentTime, state.doc.style);
}

export function hasMedia(state: EditorState): boolean {
  return state.doc.videoInfo !== null;
}

export function isBusy(state: EditorState): boolean {
  return state.isExporting || state.isTranscribing || state.isTranslating || state.isTransliterating;
}

export function startCardShown(state: EditorState): boolean {
  return state.doc.videoInfo === null && state.doc.words.length === 0 && !state.isLoadingVideo;
}

function hasSound(info: MediaInfo | null): boolean {
  return info !== null && info.has_audio !== false;
}

export function cleanupOn(doc: EditorDocument): boolean {
  return cleanupNeeded(doc.audio) && hasSound(doc.videoInfo);
}

export function cleanedAudioOf(state: EditorState): string | null {
  const clean = state.previewClean;
  if (!clean || !cleanupOn(state.doc)) return null;
  return clean.path === state.doc.videoPath && clean.key === cleanupTag(state.doc.audio) ? clean.file : null;
}

export function canExport(state: EditorState): boolean {
  return hasMedia(state) && activeWordsOf(state.doc).length > 0 && !state.isExporting && !state.isTranscribing;
}

export function canExportSubtitles(state: EditorState): boolean {
  return activeWordsOf(state.doc).length > 0;
}

/** The busy text of the top bar, or what the project is ready for. */
export function statusText(state: EditorState): string {
  if (state.isTranscribing) return "Transcribing…";
  if (state.isTransliterating) {
    const p = state.transliterateProgress;
    return p && p.total > 1 ? `Converting script ${p.current}/${p.total}` : "Converting script…";
  }
  if (state.isTranslating) {
    const p = state.translateProgress;
    return p && p.total > 1 ? `Translating ${p.current}/${p.total}` : "Translating…";
  }
  if (state.isExporting) return `Exporting ${state.exportProgress}%`;
  if (hasMedia(state)) {
    const n = activeWordsOf(state.doc).length;
    return n > 0 ? `${n} words` : "Ready to transcribe";
  }
  return "Ready — load a video";
}
