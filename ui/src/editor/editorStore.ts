// The open project's store: its state, the services its flows use, and the
// watchers that react to changes (autosave, thumbnail, rail memory, the
// automatic transcription). Views read it through selectors; flows are plain
// functions over an `EditorContext`.
import { Store } from "../lib/store";
import { initialEditorState, type EditorDocument, type EditorState, type OpenProject } from "./editorState";
import { MediaSlot } from "./mediaPort";
import type { EditorServices } from "./services";

export interface EditorContext {
  readonly state: EditorState;
  set: (patch: Partial<EditorState>) => void;
  updateDoc: (patch: Partial<EditorDocument>) => void;
  readonly services: EditorServices;
  /** Play and pause, through the port the preview stage registers while mounted. */
  readonly media: MediaSlot;
  /** False once the view closed: late answers are dropped. */
  alive: () => boolean;
  now: () => number;
}

export class EditorStore extends Store<EditorState> implements EditorContext {
  private closed = false;
  readonly media = new MediaSlot();
  /** The project was opened with media already stored: its first sight of media is not a change. */
  readonly openedWithMedia: boolean;

  constructor(
    project: OpenProject,
    initialMedia: string | null,
    readonly services: EditorServices,
  ) {
    super(initialEditorState(project, initialMedia));
    this.openedWithMedia = Boolean(project.meta.videoPath);
  }

  get projectId(): string {
    return this.state.doc.id;
  }

  now = (): number => (this.services.now ? this.services.now() : Date.now());

  alive = (): boolean => !this.closed;

  /** Writes the named fields; nothing once the view closed. */
  set = (patch: Partial<EditorState>): void => {
    if (!this.closed) this.setState(patch);
  };

  updateDoc = (patch: Partial<EditorDocument>): void => {
    this.set({ doc: { ...this.state.doc, ...patch } });
  };

  close(): void {
    this.closed = true;
  }
}
