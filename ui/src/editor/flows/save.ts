// Keeping the project saved: the debounced autosave, the immediate save, and
// the thumbnail taken once a project with media is saved.
import { failureText } from "../../lib/messageOf";
import type { EditorContext } from "../editorStore";
import type { EditorDocument, EditorState } from "../editorState";

export const AUTOSAVE_DELAY_MS = 1500;

interface Saved {
  data: EditorDocument | null;
  name: string;
  nonce: number;
}

/** Writes both documents; the meta the store wrote becomes the current one. */
export async function persistProject(ctx: EditorContext, doc: EditorDocument): Promise<void> {
  const s = ctx.state;
  ctx.set({ saveState: "saving" });
  try {
    const meta = await ctx.services.saveProject({ ...doc, currentTime: s.currentTime }, { ...s.currentMeta, name: s.projectName });
    ctx.set({ currentMeta: meta, saveState: "saved", savedAt: ctx.now() });
  } catch (e) {
    ctx.set({ saveState: "error" });
    ctx.services.toast.error(failureText("Could not save the project", e, ["Could not save"]));
  }
}

/**
 * Autosave: 1500 ms after the last change of the document, the name or the
 * nonce, while the setting is on. A project without media is never written;
 * a project opened with media is not written until something changes.
 */
export class Autosaver {
  private lastSaved: Saved;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private mediaSeen = false;

  constructor(
    private readonly ctx: EditorContext,
    private readonly openedWithMedia: boolean,
  ) {
    this.lastSaved = { data: null, name: ctx.state.currentMeta.name, nonce: 0 };
  }

  /** Runs the rule when one of its inputs changed (the playhead is not one). */
  onChange(state: EditorState, previous: EditorState | null): void {
    if (previous && state.doc === previous.doc && state.projectName === previous.projectName && state.saveNonce === previous.saveNonce) return;
    this.evaluate();
  }

  /** The rule itself; also run when the autosave setting changes. */
  evaluate(): void {
    this.cancel();
    const s = this.ctx.state;
    if (s.doc.videoInfo === null) return;
    if (!this.mediaSeen) {
      this.mediaSeen = true;
      if (this.openedWithMedia) {
        this.lastSaved = { data: s.doc, name: s.projectName, nonce: s.saveNonce };
        return;
      }
    }
    const last = this.lastSaved;
    if (last.data === s.doc && last.name === s.projectName && last.nonce === s.saveNonce) return;
    if (this.ctx.services.settings().settings.autosave === false) {
      this.ctx.set({ saveState: "idle" });
      return;
    }
    this.timer = setTimeout(() => {
      this.timer = null;
      this.saveLatest();
    }, AUTOSAVE_DELAY_MS);
  }

  /** Ctrl+S, the palette, leaving and hiding: at once, whatever the setting; nothing without media. */
  saveNow(): Promise<void> {
    this.cancel();
    if (this.ctx.state.doc.videoInfo === null) return Promise.resolve();
    this.mediaSeen = true;
    return this.saveLatest();
  }

  private saveLatest(): Promise<void> {
    const s = this.ctx.state;
    this.lastSaved = { data: s.doc, name: s.projectName, nonce: s.saveNonce };
    return persistProject(this.ctx, s.doc);
  }

  /** A change still waiting for its timer is written now (the view is going away). */
  flush(): void {
    if (this.timer === null) return;
    this.cancel();
    void this.saveLatest();
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}

/** Asks for the project's picture once its media is saved; a failure is ignored. */
export function thumbnailWatch(ctx: EditorContext, state: EditorState): void {
  const info = state.doc.videoInfo;
  if (!info || state.saveState !== "saved" || info.path === state.thumbnailFor) return;
  ctx.set({ thumbnailFor: info.path });
  const at = Math.min(Math.max(0, info.duration || 0) * 0.25, 3);
  ctx.services.captureThumbnail(state.doc.id, info.path, at).catch(() => {});
}
