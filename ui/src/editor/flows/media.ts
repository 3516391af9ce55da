// How media enters a project: staging on the start card, "Create project",
// loading (with the relink of missing media), replacing, dropping, browsing.
import { failureText } from "../../lib/messageOf";
import { MEDIA_FILTERS, applyFrameSettings, isMediaFile, probeFailureText } from "../../model/media";
import { UNTITLED_PROJECT, projectNameFromFile } from "../../model/projects";
import { fileNameOf } from "../../lib/paths";
import type { EditorContext } from "../editorStore";
import { isBusy } from "../editorState";

export const DROP_NO_MEDIA = "Drop a video or audio file (MP4, MOV, MKV, WebM, MP3, WAV, M4A…)";

/** Renaming: the name, the meta's name and a raised nonce (so autosave writes it). */
export function renameProject(ctx: EditorContext, name: string): void {
  const s = ctx.state;
  ctx.set({ projectName: name, currentMeta: { ...s.currentMeta, name }, saveNonce: s.saveNonce + 1 });
}

/**
 * Probes and loads a file. While the stored media is missing the file relinks
 * the project: its words, first transcript and cuts stay.
 */
export async function loadMedia(ctx: EditorContext, path: string): Promise<boolean> {
  if (!path) return false;
  ctx.set({ isLoadingVideo: true });
  try {
    const fresh = await ctx.services.call("get_video_info", { path });
    if (!ctx.alive()) return false;
    const s = ctx.state;
    const videoInfo = applyFrameSettings(fresh, s.doc.videoInfo);
    if (s.mediaMissing) {
      ctx.updateDoc({ videoInfo, videoPath: path });
      ctx.set({ mediaMissing: false });
    } else {
      // The translated and romanised lists came from the old words: left in, they would play and
      // export over the new media while the Translate tab had nothing to offer.
      ctx.updateDoc({
        videoInfo,
        videoPath: path,
        words: [],
        pristineWords: null,
        cuts: [],
        translatedWords: [],
        translatedSentences: [],
        romanizedWords: [],
        romanizedTranslatedWords: [],
        scriptMode: "native",
      });
      ctx.set({ speech: null, selectedCaption: null, currentTime: 0 });
      if (ctx.state.currentMeta.name === UNTITLED_PROJECT) renameProject(ctx, projectNameFromFile(fresh.filename));
    }
    ctx.services.toast.success(`Loaded ${fresh.filename}`);
    return true;
  } catch (e) {
    const text = await loadFailureText(ctx, path, e);
    if (ctx.alive()) ctx.services.toast.error(text);
    return false;
  } finally {
    ctx.set({ isLoadingVideo: false });
  }
}

/** "Could not load video: …" with the cause of a file the probe cannot read. */
async function loadFailureText(ctx: EditorContext, path: string, error: unknown): Promise<string> {
  return failureText("Could not load video", await probeFailureText(ctx.services.call, path, error));
}

/**
 * Stages a file on the start card and probes it at once: a file that cannot
 * be read says so now and is not kept, rather than failing only at "Create
 * project". The create button waits for the probe, not for the end check
 * that runs beside it.
 */
export async function stageMedia(ctx: EditorContext, path: string): Promise<void> {
  ctx.set({ stagedMedia: path, isLoadingVideo: true });
  void warnIfCutShort(ctx, path);
  try {
    await ctx.services.call("get_video_info", { path });
  } catch (e) {
    const text = await loadFailureText(ctx, path, e);
    // Dropped when the view closed or another file was staged meanwhile.
    if (!ctx.alive() || ctx.state.stagedMedia !== path) return;
    ctx.set({ stagedMedia: null });
    ctx.services.toast.error(text);
  } finally {
    const staged = ctx.state.stagedMedia;
    if (staged === path || staged === null) ctx.set({ isLoadingVideo: false });
  }
}

/**
 * A file cut short whose index sits at its start probes whole, plays and
 * transcribes as far as it goes, and failed only when an export reached the
 * missing part. Its end is read when it is staged, and the export's own
 * sentence shown at once; the file stays staged, to be used as far as it
 * reads. Said while the file is staged or has become the project's media; a
 * check that fails says nothing.
 */
async function warnIfCutShort(ctx: EditorContext, path: string): Promise<void> {
  let cut: string | null = null;
  try {
    cut = await ctx.services.call("check_media_end", { path });
  } catch {
    return;
  }
  const s = ctx.state;
  if (cut && ctx.alive() && (s.stagedMedia === path || s.doc.videoPath === path)) ctx.services.toast.warning(cut);
}

/** Asks before transcribed words are cleared by other media; true to go on. */
export async function confirmReplace(ctx: EditorContext, path: string): Promise<boolean> {
  const s = ctx.state;
  const n = s.doc.words.length;
  if (n === 0 || s.mediaMissing) return true;
  return ctx.services.confirm({
    title: `Replace the media with "${fileNameOf(path)}"?`,
    message: `This project's ${n} transcribed words are cleared, and the new file needs transcribing.`,
    confirmLabel: "Replace",
    cancelLabel: "Keep current",
    variant: "danger",
  });
}

/** The Media tab's Replace, the palette's file choice and browsing: asks first, like a drop. */
export async function replaceMedia(ctx: EditorContext, path: string): Promise<void> {
  if (!path) return;
  if (!(await confirmReplace(ctx, path))) return;
  if (ctx.alive()) await loadMedia(ctx, path);
}

/** Whether the window takes dropped files now. */
export function dropArmed(ctx: EditorContext, isActive: boolean, exportDialogOpen: boolean): boolean {
  const s = ctx.state;
  return isActive && !exportDialogOpen && !isBusy(s) && !s.isLoadingVideo;
}

export async function dropFiles(ctx: EditorContext, paths: readonly string[]): Promise<void> {
  const path = paths.find((p) => isMediaFile(p));
  if (!path) {
    ctx.services.toast.warning(DROP_NO_MEDIA);
    return;
  }
  if (!(await confirmReplace(ctx, path)) || !ctx.alive()) return;
  const s = ctx.state;
  if (s.doc.videoInfo === null && s.doc.words.length === 0) await stageMedia(ctx, path);
  else await loadMedia(ctx, path);
}

/** The file dialog for one media file; a failure is only logged. */
export async function chooseMediaFile(ctx: EditorContext): Promise<string | null> {
  try {
    const chosen = await ctx.services.openDialog({
      multiple: false,
      filters: MEDIA_FILTERS.map((f) => ({ ...f, extensions: [...f.extensions] })),
    });
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    return typeof path === "string" && path !== "" ? path : null;
  } catch (e) {
    ctx.services.log?.("File dialog failed:", e);
    return null;
  }
}

export async function browseMedia(ctx: EditorContext): Promise<void> {
  const path = await chooseMediaFile(ctx);
  if (path && ctx.alive()) await replaceMedia(ctx, path);
}

/** The start card's create button: the staged file is loaded, transcription may follow. */
export async function createFromStaged(ctx: EditorContext): Promise<void> {
  const staged = ctx.state.stagedMedia;
  if (!staged) return;
  ctx.set({ autoTranscribePending: ctx.services.settings().settings.autoTranscribe === true, stagedMedia: null });
  await loadMedia(ctx, staged);
}
