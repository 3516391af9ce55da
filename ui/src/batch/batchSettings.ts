// The one set of settings a batch runs with: its record and storage, the
// caption style and frame every file gets, and the key that says whether a
// transcript made earlier still fits these settings.
import { exportFormats, exportResolutions, type OutputFormat } from "../export/formats";
import { readItem, writeItem, type ReadStorage, type WriteStorage } from "../lib/storage";
import { DEFAULT_PAUSE_SETTINGS, type PauseSettings } from "../model/cuts";
import { REFRAME_ASPECTS, audioFrameFor, reframeMedia, type MediaInfo } from "../model/media";
import { DEFAULT_AUDIO_SETTINGS, cleanupTag, normalizeCleanup, type AudioSettings } from "../model/sound";
import { DEFAULT_CAPTION_STYLE, templateStyleOf, type CaptionPosition, type CaptionStyle } from "../style/captionStyle";
import { SUBTITLE_FORMATS, type SubtitleValue } from "../subtitles/writers";
import type { CaptionTemplate } from "../templates/builtIn";
import { isRecord } from "../lib/isRecord";

export const BATCH_SETTINGS_KEY = "morvela_batch_settings";

export type { SubtitleValue };

export interface BatchSettings {
  language: string;
  translate: boolean;
  keepFillers: boolean;
  cleanTranscribe: boolean;
  vocabulary: string;
  template: string | null;
  wordsPerCaption: number | null;
  position: CaptionPosition | null;
  hidePunctuation: boolean;
  hideEmojis: boolean;
  maskProfanity: boolean;
  addEmojis: boolean;
  closeGaps: boolean;
  reframe: string;
  audioFrame: string;
  audioBackground: string;
  cleanup: AudioSettings;
  cutPauses: boolean;
  silence: PauseSettings;
  cutFillers: boolean;
  format: OutputFormat;
  quality: string;
  folder: string | null;
  subtitles: SubtitleValue[];
}

/** The transcription engine of the settings: source, model and the provider's key. */
export interface BatchEngine {
  source: string;
  model: string;
  apiKey: string;
}

export function defaultBatchSettings(language: string, vocabulary: string): BatchSettings {
  return {
    language,
    translate: false,
    keepFillers: false,
    cleanTranscribe: false,
    vocabulary,
    template: null,
    wordsPerCaption: null,
    position: null,
    hidePunctuation: false,
    hideEmojis: false,
    maskProfanity: false,
    addEmojis: false,
    closeGaps: false,
    reframe: "source",
    audioFrame: "9:16",
    audioBackground: "#101014",
    cleanup: { ...DEFAULT_AUDIO_SETTINGS },
    cutPauses: false,
    silence: { ...DEFAULT_PAUSE_SETTINGS },
    cutFillers: false,
    format: "mp4",
    quality: "1080",
    folder: null,
    subtitles: [],
  };
}

const SUBTITLE_VALUES: ReadonlySet<string> = new Set(SUBTITLE_FORMATS.map((f) => f.value));

/** The stored settings over the defaults, each doubtful field put right. */
export function parseBatchSettings(text: string | null, language: string, vocabulary: string): BatchSettings {
  const defaults = defaultBatchSettings(language, vocabulary);
  if (text === null) return defaults;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return defaults;
  }
  if (!isRecord(stored)) return defaults;
  const out = { ...defaults, ...stored } as BatchSettings;
  out.cleanup = normalizeCleanup(stored.cleanup);
  out.silence = {
    ...defaults.silence,
    ...(isRecord(stored.silence) ? (stored.silence as Partial<PauseSettings>) : {}),
  };
  out.subtitles = Array.isArray(stored.subtitles)
    ? (stored.subtitles.filter((v) => typeof v === "string" && SUBTITLE_VALUES.has(v)) as SubtitleValue[])
    : [];
  out.format = exportFormats.some((f) => f.value === stored.format) ? (stored.format as OutputFormat) : defaults.format;
  out.quality = exportResolutions.some((r) => r.value === stored.quality)
    ? (stored.quality as string)
    : defaults.quality;
  out.reframe =
    stored.reframe === "source" || REFRAME_ASPECTS.some((a) => a.label === stored.reframe)
      ? (stored.reframe as string)
      : "source";
  return out;
}

export function loadBatchSettings(
  language: string,
  vocabulary: string,
  storage: ReadStorage | null | undefined,
): BatchSettings {
  return parseBatchSettings(readItem(storage, BATCH_SETTINGS_KEY), language, vocabulary);
}

/** A failed write is left at that: the settings still hold for this run. */
export function saveBatchSettings(settings: BatchSettings, storage: WriteStorage | null | undefined): void {
  writeItem(storage, BATCH_SETTINGS_KEY, JSON.stringify(settings));
}

/** The caption style every file of the batch gets. */
export function batchStyle(settings: BatchSettings, templates: readonly CaptionTemplate[]): CaptionStyle {
  const template = settings.template === null ? undefined : templates.find((t) => t.name === settings.template);
  const style: CaptionStyle = { ...DEFAULT_CAPTION_STYLE, ...(template ? templateStyleOf(template.style) : {}) };
  if (settings.wordsPerCaption !== null) style.words_per_caption = settings.wordsPerCaption;
  if (settings.position !== null) {
    style.position = settings.position;
    delete style.x;
    delete style.y;
  }
  style.hide_punctuation = settings.hidePunctuation;
  style.hide_emojis = settings.hideEmojis;
  style.mask_profanity = settings.maskProfanity;
  style.add_emojis = settings.addEmojis;
  style.close_gaps = settings.closeGaps;
  return style;
}

/** The probe with the frame the file is exported on. */
export function batchVideoInfo(info: MediaInfo, settings: BatchSettings): MediaInfo {
  if (info.audio_only) {
    const frame = audioFrameFor(settings.audioFrame);
    return { ...info, width: frame.width, height: frame.height, background: settings.audioBackground };
  }
  if (settings.reframe === "source") return info;
  return reframeMedia(info, { aspect: settings.reframe, pan: 0.5 });
}

/** Equal keys mean a file's kept transcript can be used again. */
export function transcriptKey(settings: BatchSettings, engine: BatchEngine): string {
  return JSON.stringify([
    engine.source,
    engine.model,
    settings.language,
    settings.translate,
    settings.keepFillers,
    settings.cleanTranscribe,
    settings.vocabulary,
    cleanupTag(settings.cleanup),
    settings.cutPauses,
    settings.cutPauses ? settings.silence : null,
    settings.cutFillers,
  ]);
}

/** What batch mode says of an engine without its key, the engine named as the view names it. */
export const keyAdvice = (engine: string): string =>
  `${engine} needs an API key. Add it in Settings, or switch to local Whisper.`;
