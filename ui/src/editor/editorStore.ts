// The open project's store: its state, the services its flows use, and the
// watchers that react to changes (autosave, thumbnail, rail memory, the
// automatic transcription). Views read it through selectors; flows are plain
// functions over an `EditorContext`.
import type { ProjectMeta } from "../model/projects";
import {
  initialEditorState,
  type EditorDocument,
  type EditorState,
  type OpenProject,
} from "./editorState";
import type { EditorServices } from "./services";

export interface EditorHooks {
  /** Ends an open caption-delay gesture (filled by the undo history). */
  endDelayGesture: () => void;
  /** The media element of the preview, to pause it. */
  pauseMedia: () => void;
}

export interface EditorContext {
  readonly state: EditorState;
  set: (patch: Partial<EditorState>) => void;
  updateDoc: (patch: Partial<EditorDocument>) => void;
  readonly services: EditorServices;
  readonly hooks: EditorHooks;
  /** False once the view closed: late answers are dropped. */
  alive: () => boolean;
  now: () => number;
}

type Listener = (state: EditorState, previous: EditorState) => void;

export class EditorStore implements EditorContext {
  private current: EditorState;
  private listeners = new Set<Listener>();
  private viewListeners = new Set<() => void>();
  private closed = false;
  readonly hooks: EditorHooks = { endDelayGesture: () => {}, pauseMedia: () => {} };
  /** The project was opened with media already stored: its first sight of media is not a change. */
  readonly openedWithMedia: boolean;

  constructor(
    project: OpenProject,
    initialMedia: string | null,
    readonly services: EditorServices,
  ) {
    this.current = initialEditorState(project, initialMedia);
    this.openedWithMedia = Boolean(project.meta.videoPath);
  }

  get state(): EditorState {
    return this.current;
  }

  get projectId(): string {
    return this.current.doc.id;
  }

  get meta(): ProjectMeta {
    return this.current.currentMeta;
  }

  now = (): number => (this.services.now ? this.services.now() : Date.now());

  alive = (): boolean => !this.closed;

  set = (patch: Partial<EditorState>): void => {
    if (this.closed) return;
    const previous = this.current;
    let changed = false;
    for (const key of Object.keys(patch) as (keyof EditorState)[]) {
      if (previous[key] !== patch[key]) {
        changed = true;
        break;
      }
    }
    if (!changed) return;
    this.current = { ...previous, ...patch };
    for (const listener of [...this.listeners]) listener(this.current, previous);
    for (const listener of [...this.viewListeners]) listener();
  };

  updateDoc = (patch: Partial<EditorDocument>): void => {
    this.set({ doc: { ...this.current.doc, ...patch } });
  };

  /** For watchers: called with the new and the previous state after every change. */
  watch(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** For views (useSyncExternalStore). */
  subscribe = (listener: () => void): (() => void) => {
    this.viewListeners.add(listener);
    return () => this.viewListeners.delete(listener);
  };

  getState = (): EditorState => this.current;

  close(): void {
    this.closed = true;
    this.listeners.clear();
    this.viewListeners.clear();
  }
}
