// Turning the media's speech into the project's words: the request from the
// settings and the project, an optional clean-up of the sound first, and the
// resets of everything an earlier transcript produced.
//
// The request carries the provider's key: it is never logged.
import { failureText } from "../../lib/messageOf";
import { cleanupTag, withEnhance } from "../../model/sound";
import { keyMissing } from "../../settings/settings";
import { buildTranscriptionPrompt, vocabularyTerms } from "../../model/vocabulary";
import type { Word } from "../../model/word";
import type { EditorContext } from "../editorStore";

export const NO_KEY_AUTO_WARNING = "Add an API key in Settings to transcribe, or switch to Local Whisper.";

/** The path to transcribe: a cleaned sound file, or the path itself. Never fails. */
export async function cleanForTranscription(ctx: EditorContext, path: string): Promise<string> {
  const doc = ctx.state.doc;
  if (doc.videoInfo?.has_audio === false) return path;
  const cleanup = withEnhance(doc.audio);
  const ready = ctx.state.previewClean;
  if (ready && ready.path === path && ready.key === cleanupTag(cleanup)) return ready.file;

  ctx.set({ transcribeCleaning: 0 });
  let unlisten: (() => void) | null = null;
  try {
    try {
      unlisten = await ctx.services.listen("enhance-progress", (e) => {
        const p = e.payload;
        if (p && p.slot === "transcribe" && typeof p.percent === "number") ctx.set({ transcribeCleaning: p.percent });
      });
    } catch {
      // The clean-up runs without a progress figure.
    }
    return await ctx.services.call("enhance_audio", { path, cleanup, slot: "transcribe" });
  } catch (e) {
    ctx.services.toast.warning(failureText("The sound could not be cleaned, so the original is transcribed", e));
    return path;
  } finally {
    unlisten?.();
    ctx.set({ transcribeCleaning: null });
  }
}

/** One transcription of the loaded media; its answer counts only for the media it started on. */
export async function transcribe(ctx: EditorContext): Promise<void> {
  const start = ctx.state;
  const videoPath = start.doc.videoPath;
  if (!videoPath || start.isTranscribing) return;
  const { settings, activeModel, transcribeKey } = ctx.services.settings();
  const { language, translateToEnglish, keepFillers, cleanTranscribe } = start.doc;
  const source = settings.source;
  const vocabulary = typeof settings.vocabulary === "string" ? settings.vocabulary : "";
  ctx.set({ isTranscribing: true });
  try {
    const prompt = buildTranscriptionPrompt(vocabulary, keepFillers);
    const path = cleanTranscribe ? await cleanForTranscription(ctx, videoPath) : videoPath;
    let words: Word[];
    try {
      words =
        source !== "whisper"
          ? await ctx.services.call("transcribe_cloud", {
              videoPath: path,
              provider: source,
              apiKey: transcribeKey,
              language,
              model: activeModel,
              prompt,
              keyterms: vocabularyTerms(vocabulary),
              fillerWords: keepFillers,
            })
          : await ctx.services.call("transcribe_whisper", {
              videoPath: path,
              model: activeModel,
              language,
              translate: translateToEnglish,
              prompt,
            });
    } catch (e) {
      if (ctx.alive() && ctx.state.doc.videoPath === videoPath)
        ctx.services.toast.error(failureText("Transcription failed", e));
      return;
    }
    // Other media loaded meanwhile (or the view closed): these words belong to the old file.
    if (!ctx.alive() || ctx.state.doc.videoPath !== videoPath) return;
    const list = Array.isArray(words) ? words : [];
    ctx.updateDoc({
      words: list,
      pristineWords: list.map((w) => ({ ...w })),
      romanizedWords: [],
      translatedWords: [],
      translatedSentences: [],
      romanizedTranslatedWords: [],
      translationTargetLang: "",
      scriptMode: "native",
    });
    ctx.set({ selectedCaption: null, railTab: "text" });
    ctx.services.usageChanged?.();
    ctx.services.toast.success(`${list.length} words ready. Pick a look in Templates on the right.`);
  } finally {
    ctx.set({ isTranscribing: false });
  }
}

/** After "Create project": starts once the created file is in, unless it cannot. */
export function autoTranscribeWatch(ctx: EditorContext): void {
  const s = ctx.state;
  const info = s.doc.videoInfo;
  if (!s.autoTranscribePending || !info || info.path !== s.doc.videoPath || s.doc.words.length > 0) return;
  ctx.set({ autoTranscribePending: false });
  if (info.has_audio === false) return;
  const { settings, transcribeKey } = ctx.services.settings();
  if (keyMissing(settings.source, transcribeKey)) {
    ctx.services.toast.warning(NO_KEY_AUTO_WARNING);
    return;
  }
  void transcribe(ctx);
}
