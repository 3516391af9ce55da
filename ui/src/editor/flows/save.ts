// Keeping the project saved: the debounced autosave, the immediate save, the
// writes before the window closes, and the thumbnail taken once a project
// with media is saved.
import { failureText } from "../../lib/messageOf";
import type { ChooseFn } from "../../shell/ConfirmProvider";
import type { EditorContext } from "../editorStore";
import type { EditorDocument, EditorState, SaveState } from "../editorState";
import type { EditorSaving } from "../types";

export const AUTOSAVE_DELAY_MS = 1500;

interface Saved {
  data: EditorDocument | null;
  name: string;
  nonce: number;
}

const sameSaved = (a: Saved | null, b: Saved): boolean =>
  a !== null && a.data === b.data && a.name === b.name && a.nonce === b.nonce;

/** Added to a failed write's message when the window was to close after it. */
export const KEPT_OPEN = "The window stays open so nothing is lost.";

/**
 * Autosave: 1500 ms after the last change of the document, the name or the
 * nonce, while the setting is on. A project without media is never written;
 * a project opened with media is not written until something changes.
 *
 * It also keeps the save line true: "saving" while a change waits for its
 * timer or a write is under way, "saved" only when what shows is what the
 * last write put on disk, "error" when the write of what shows failed, and
 * "idle" for changes that wait for Ctrl+S.
 */
export class Autosaver implements EditorSaving {
  /** What the last write that landed holds (or what the project was opened with). */
  private onDisk: Saved;
  /** What the latest write asked for holds: a change back to it needs no write of its own. */
  private requested: Saved;
  /** What the last failed write held, while nothing newer has landed. */
  private failed: Saved | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private mediaSeen = false;
  /** Writes run one after another, so the disk ends with the last one asked for. */
  private queue: Promise<unknown> = Promise.resolve();
  private writing = 0;

  constructor(
    private readonly ctx: EditorContext,
    private readonly openedWithMedia: boolean,
  ) {
    this.onDisk = { data: null, name: ctx.state.currentMeta.name, nonce: 0 };
    this.requested = this.onDisk;
  }

  private current(): Saved {
    const s = this.ctx.state;
    return { data: s.doc, name: s.projectName, nonce: s.saveNonce };
  }

  /** Runs the rule when one of its inputs changed (the playhead is not one). */
  onChange(state: EditorState, previous: EditorState | null): void {
    if (
      previous &&
      state.doc === previous.doc &&
      state.projectName === previous.projectName &&
      state.saveNonce === previous.saveNonce
    )
      return;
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
        this.onDisk = this.current();
        this.requested = this.onDisk;
        this.showState();
        return;
      }
    }
    if (!sameSaved(this.requested, this.current()) && this.ctx.services.settings().settings.autosave !== false) {
      this.timer = setTimeout(() => {
        this.timer = null;
        void this.write();
      }, AUTOSAVE_DELAY_MS);
    }
    this.showState();
  }

  /** Ctrl+S, the palette, leaving and hiding: at once, whatever the setting; nothing without media. */
  async saveNow(): Promise<void> {
    this.cancel();
    if (this.ctx.state.doc.videoInfo === null) return;
    this.mediaSeen = true;
    await this.write();
  }

  /** A change still waiting for its timer is written now (the view is going away). */
  flush(): void {
    if (this.timer === null) return;
    this.cancel();
    void this.write();
  }

  /** Once the writes asked for so far have ended, landed or failed. */
  async settled(): Promise<void> {
    await this.queue;
  }

  /** Whether what shows differs from what is on disk, once the writes under way have landed. */
  async unsaved(): Promise<boolean> {
    await this.settled();
    return this.ctx.state.doc.videoInfo !== null && !sameSaved(this.onDisk, this.current());
  }

  /**
   * Before the window closes: what is not on disk yet (a change waiting for
   * its timer, or one whose write failed) is written at once, after any write
   * under way. True once what shows is on disk; a failed write says so and
   * answers false.
   */
  async writeBeforeClose(): Promise<boolean> {
    this.cancel();
    this.showState();
    if (!(await this.unsaved())) return true;
    this.mediaSeen = true;
    return this.write(KEPT_OPEN);
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** Writes both documents as they are now, once the writes before it have ended. */
  private write(failureNote?: string): Promise<boolean> {
    const content = this.current();
    const doc = this.ctx.state.doc;
    this.requested = content;
    this.writing += 1;
    this.showState();
    const run = this.queue.then(async () => {
      const s = this.ctx.state;
      try {
        const meta = await this.ctx.services.saveProject(
          { ...doc, currentTime: s.currentTime },
          { ...s.currentMeta, name: content.name },
        );
        this.onDisk = content;
        this.failed = null;
        this.ctx.set({ currentMeta: meta, savedAt: this.ctx.now() });
        return true;
      } catch (e) {
        this.failed = content;
        // What failed is not on disk: the next change, Ctrl+S or close writes it again.
        if (sameSaved(this.requested, content)) this.requested = this.onDisk;
        const message = failureText("Could not save the project", e, ["Could not save"]);
        this.ctx.services.toast.error(failureNote ? `${message}\n${failureNote}` : message);
        return false;
      } finally {
        this.writing -= 1;
        this.showState();
      }
    });
    this.queue = run;
    return run;
  }

  /** The save line's state from what is waiting, under way and on disk. */
  private showState(): void {
    if (this.ctx.state.doc.videoInfo === null) return;
    const now = this.current();
    let saveState: SaveState;
    if (this.timer !== null || this.writing > 0) saveState = "saving";
    else if (sameSaved(this.onDisk, now)) saveState = "saved";
    else if (sameSaved(this.failed, now)) saveState = "error";
    else saveState = "idle";
    this.ctx.set({ saveState });
  }
}

/**
 * Whether the window may close as far as this project goes. With autosave on,
 * what is not on disk is written first; with it off, unsaved changes are
 * asked about: Save writes them, Don't save leaves them, Cancel keeps the
 * window. A write that fails keeps the window too.
 */
export async function settleBeforeClose(ctx: EditorContext, autosaver: Autosaver, choose: ChooseFn): Promise<boolean> {
  if (ctx.services.settings().settings.autosave !== false) return autosaver.writeBeforeClose();
  if (!(await autosaver.unsaved())) return true;
  const answer = await choose({
    title: `Save changes to ${ctx.state.projectName} before closing?`,
    message: "Autosave is off, and the latest changes are not on disk yet.",
    confirmLabel: "Save",
    otherLabel: "Don't save",
    cancelLabel: "Cancel",
  });
  if (answer === "cancel") return false;
  if (answer === "other") return true;
  return autosaver.writeBeforeClose();
}

/** Asks for the project's picture once its media is saved; a failure is ignored. */
export function thumbnailWatch(ctx: EditorContext, state: EditorState): void {
  const info = state.doc.videoInfo;
  if (!info || state.saveState !== "saved" || info.path === state.thumbnailFor) return;
  ctx.set({ thumbnailFor: info.path });
  const at = Math.min(Math.max(0, info.duration || 0) * 0.25, 3);
  ctx.services.captureThumbnail(state.doc.id, info.path, at).catch(() => {});
}
