// Opening a project: the encoder shown in the top bar, the relink probe of the
// stored media, and the rail tab remembered per project.
import { messageOf } from "../../lib/messageOf";
import { readItem, writeItem } from "../../lib/storage";
import { applyFrameSettings, type MediaInfo } from "../../model/media";
import type { EditorContext } from "../editorStore";
import { RAIL_TABS, type RailTab } from "../editorState";

export const MEDIA_MOVED_WARNING =
  'The video for this project has moved or been deleted. Use "Replace video" to relink it — your captions are safe.';

/** What opening says of the unreadable entries the reader left out of a stored project. */
export function droppedEntriesWarning(count: number): string {
  return count === 1
    ? "This project's file is damaged: 1 unreadable entry was left out of its transcript."
    : `This project's file is damaged: ${count} unreadable entries were left out of its transcript.`;
}

export const railKey = (id: string) => `morvela_rail_${id}`;

/** Whether two descriptions name the same probe: path, size, duration and frame rate. */
export function sameProbe(a: MediaInfo | null | undefined, b: MediaInfo | null | undefined): boolean {
  if (!a || !b) return false;
  return (
    a.path === b.path && a.width === b.width && a.height === b.height && a.duration === b.duration && a.fps === b.fps
  );
}

/** The tab a project opens on: Media without words, else the remembered one, else Captions. */
export function initialRailTab(ctx: EditorContext): RailTab {
  if (ctx.state.doc.words.length === 0) return "media";
  const stored = readItem(ctx.services.storage, railKey(ctx.state.doc.id));
  return RAIL_TABS.includes(stored as RailTab) ? (stored as RailTab) : "text";
}

/** Only a convenience: a storage that refuses the write leaves the tab unremembered. */
export function rememberRailTab(ctx: EditorContext, tab: RailTab): void {
  writeItem(ctx.services.storage, railKey(ctx.state.doc.id), tab);
}

export async function detectGpu(ctx: EditorContext): Promise<void> {
  try {
    const gpu = await ctx.services.call("detect_gpu", {});
    if (ctx.alive() && gpu && typeof gpu.name === "string") ctx.set({ gpu });
  } catch (e) {
    ctx.services.log?.("Encoder detection failed:", messageOf(e));
  }
}

/** Probes the stored media again; a moved file is reported and the stored description kept. */
export async function relinkProbe(ctx: EditorContext): Promise<void> {
  const { videoPath, videoInfo } = ctx.state.doc;
  if (!videoPath || !videoInfo) return;
  let fresh: MediaInfo;
  try {
    fresh = await ctx.services.call("get_video_info", { path: videoPath });
  } catch {
    if (!ctx.alive() || ctx.state.doc.videoPath !== videoPath) return;
    ctx.set({ mediaMissing: true });
    ctx.services.toast.warning(MEDIA_MOVED_WARNING);
    return;
  }
  // Dropped when the view closed or other media was loaded meanwhile.
  if (!ctx.alive() || ctx.state.doc.videoPath !== videoPath) return;
  const current = ctx.state.doc.videoInfo;
  const combined = applyFrameSettings(fresh, current);
  if (sameProbe(current, combined) && current?.background === combined.background) return;
  ctx.updateDoc({ videoInfo: combined });
}
