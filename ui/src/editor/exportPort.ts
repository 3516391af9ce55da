// The editor's one way to export: the editor, while it is open, registers its
// export runner as the port; the keys, the palette and the top bar go through
// the slot. Without a port the export actions are disabled, so nothing that
// offers to export is silently dead.
import { Versioned } from "../lib/versioned";
import { canExport, canExportSubtitles, type EditorState } from "./editorState";

/** What the slot may ask of the export start registered in it. */
export interface ExportPort {
  exportVideo(): void | Promise<void>;
  saveSubtitles(format: string): void | Promise<void>;
}

export class ExportSlot extends Versioned {
  private port: ExportPort | null = null;

  constructor(private readonly state: () => EditorState) {
    super();
  }

  /**
   * Makes `port` the one the editor uses; gives the function that takes it
   * back out. Taking out a port that was since replaced leaves the newer one.
   */
  register(port: ExportPort): () => void {
    this.port = port;
    this.changed();
    return () => {
      if (this.port !== port) return;
      this.port = null;
      this.changed();
    };
  }

  /** Whether a port is registered; views read it through `subscribe`. */
  registered = (): boolean => this.port !== null;

  canExportVideo(): boolean {
    return this.port !== null && canExport(this.state());
  }

  canSaveSubtitles(): boolean {
    return this.port !== null && canExportSubtitles(this.state());
  }

  /** Starts the video export; false when there is no port or nothing to export. */
  exportVideo(): boolean {
    if (!this.port || !this.canExportVideo()) return false;
    void this.port.exportVideo();
    return true;
  }

  /** Saves the captions as subtitles; false when there is no port or nothing to save. */
  saveSubtitles(format: string): boolean {
    if (!this.port || !this.canSaveSubtitles()) return false;
    void this.port.saveSubtitles(format);
    return true;
  }
}
