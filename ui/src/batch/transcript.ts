// One file's transcript as a batch makes it: the sound cleaned when asked,
// the speech transcribed, filler words and pauses cut. The batch run and the
// preview step both call it.
import type { CommandCall } from "../lib/commands";
import { cutFillerWords, fillerStats, findPauseCuts, normalizeRanges, type TimeRange } from "../model/cuts";
import type { MediaInfo } from "../model/media";
import { cleanupNeeded, cleanupTag, withEnhance } from "../model/sound";
import { buildTranscriptionPrompt, vocabularyTerms } from "../model/vocabulary";
import type { Word } from "../model/word";
import { DEFAULT_CAPTION_STYLE } from "../style/captionStyle";
import { transcriptKey, type BatchEngine, type BatchSettings } from "./batchSettings";

export const BATCH_CANCELLED = "Batch cancelled";
export const NO_SOUND = "This file has no sound to transcribe.";
export const NO_SPEECH = "No speech was found in this file.";
export const BATCH_SLOT = "batch";

export interface BatchTranscript {
  key: string;
  /** After the cuts. */
  words: Word[];
  /** As transcribed. */
  pristine: Word[];
  /** On the source timeline. */
  cuts: TimeRange[];
  /** The cleaned sound the export uses, or null for the file's own. */
  audioFile: string | null;
}

/** The stages a file passes through while its transcript is made. */
export type TranscriptStage = "cleaning" | "transcribing" | "cutting";

export interface TranscriptHooks {
  onStatus: (stage: TranscriptStage) => void;
  isCancelled: () => boolean;
}

export async function prepareTranscript(
  call: CommandCall,
  info: MediaInfo,
  settings: BatchSettings,
  engine: BatchEngine,
  hooks: TranscriptHooks,
): Promise<BatchTranscript> {
  const stopIfCancelled = () => {
    if (hooks.isCancelled()) throw new Error(BATCH_CANCELLED);
  };
  const key = transcriptKey(settings, engine);
  if (info.has_audio === false) throw new Error(NO_SOUND);
  const path = info.path;
  const cleanup = settings.cleanup;
  let cleaned: string | null = null;
  let input = path;

  const cleanOn = cleanupNeeded(cleanup);
  if (cleanOn || settings.cleanTranscribe) {
    hooks.onStatus("cleaning");
    if (cleanOn) {
      cleaned = await call("enhance_audio", { path, cleanup, slot: BATCH_SLOT });
      stopIfCancelled();
    }
    if (settings.cleanTranscribe) {
      const forTranscription = withEnhance(cleanup);
      if (cleaned !== null && cleanupTag(forTranscription) === cleanupTag(cleanup)) input = cleaned;
      else input = await call("enhance_audio", { path, cleanup: forTranscription, slot: BATCH_SLOT });
      stopIfCancelled();
    }
  }

  hooks.onStatus("transcribing");
  const fillersWanted = settings.keepFillers || settings.cutFillers;
  const prompt = buildTranscriptionPrompt(settings.vocabulary, fillersWanted);
  const answer =
    engine.source !== "whisper"
      ? await call("transcribe_cloud", {
          videoPath: input,
          provider: engine.source,
          apiKey: engine.apiKey,
          language: settings.language,
          model: engine.model,
          prompt,
          keyterms: vocabularyTerms(settings.vocabulary),
          fillerWords: fillersWanted,
        })
      : await call("transcribe_whisper", {
          videoPath: input,
          model: engine.model,
          language: settings.language,
          translate: settings.translate,
          prompt,
        });
  stopIfCancelled();
  const transcribed: Word[] = Array.isArray(answer) ? answer : [];
  if (transcribed.length === 0) throw new Error(NO_SPEECH);

  let words = transcribed;
  let cuts: TimeRange[] = [];
  if (settings.cutFillers || settings.cutPauses) {
    hooks.onStatus("cutting");
    const duration = info.duration;
    if (settings.cutFillers) {
      const forms = fillerStats(words).map((f) => f.text);
      if (forms.length > 0) {
        const size = settings.wordsPerCaption ?? DEFAULT_CAPTION_STYLE.words_per_caption;
        const result = cutFillerWords(words, cuts, size, duration, forms);
        words = result.words;
        cuts = result.cuts;
      }
    }
    if (settings.cutPauses) {
      // The source itself: a cleaned copy has its quiet parts changed.
      const spans = await call("detect_speech", { path });
      const speech = (Array.isArray(spans) ? spans : []).map(([start, end]) => ({ start, end }));
      cuts = normalizeRanges([...cuts, ...findPauseCuts(speech, words, duration, settings.silence)], duration);
    }
    stopIfCancelled();
  }
  return { key, words, pristine: transcribed.map((w) => ({ ...w })), cuts, audioFile: cleaned };
}
