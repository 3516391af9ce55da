// What the editor's flows are handed from outside: the application's services
// (the command call, events, dialogs, toasts, the confirmation dialog, the
// settings as they are now, the project store's two writes, the page storage,
// the window's close guards, the usage figures), and beside them the export's
// dialog, files and exporter, the clock and the log. Tests pass fakes.
import type { AppServices, ExportFiles, SettingsNow } from "../shell/appServices";

export type { Exporter, ListenFn, ToastSink, Unlisten } from "../shell/appServices";

/** The settings the flows read at the moment they run. */
export type EditorSettings = SettingsNow;

export interface SaveDialogRequest {
  title?: string;
  defaultPath: string;
  filters?: { name: string; extensions: string[] }[];
}

/** What the export start needs beyond the other services: the save dialog and the folder it remembers, then the files and the exporter. */
export interface ExportIO extends ExportFiles {
  saveDialog(options: SaveDialogRequest): Promise<string | null>;
  setExportFolder(folder: string): void;
}

export interface EditorServices extends AppServices {
  /** The save dialog, the files and the exporter the video and subtitle exports go through. */
  exportIO: ExportIO;
  /** Milliseconds; the save time shown under the name. */
  now?: () => number;
  log?: (...args: unknown[]) => void;
}
