// What the editor's flows are handed from outside: the command call, events,
// dialogs, toasts, the confirmation dialog, the settings as they are now, the
// project store's two writes, the export's dialog, files and exporter, the
// page storage and the window's close guards. Tests pass fakes.
import type { ExportOptions } from "../export";
import type { ConfirmOptions } from "../shell/ConfirmProvider";
import type { CommandCall, EventName, PayloadOf } from "../lib/commands";
import type { ReadStorage, WriteStorage } from "../lib/storage";
import type { ProjectData, ProjectMeta } from "../model/projects";
import type { SettingsNow } from "../shell/appServices";
import type { CloseGuards } from "../shell/windowClose";

export type Unlisten = () => void;
export type ListenFn = <E extends EventName>(
  event: E,
  handler: (event: { payload: PayloadOf<E> }) => void,
) => Promise<Unlisten>;

export interface OpenDialogRequest {
  multiple: false;
  filters: { name: string; extensions: string[] }[];
}

export interface ToastSink {
  success: (message: string) => unknown;
  error: (message: string) => unknown;
  info: (message: string) => unknown;
  warning: (message: string) => unknown;
}

/** The settings the flows read at the moment they run. */
export type EditorSettings = SettingsNow;

/** One run of the video exporter; `cancel` makes `export` reject with "Export cancelled". */
export interface Exporter {
  export(options: ExportOptions): Promise<string>;
  cancel(): void;
}

export interface SaveDialogRequest {
  title?: string;
  defaultPath: string;
  filters?: { name: string; extensions: string[] }[];
}

/** What the export start needs beyond the other services. */
export interface ExportIO {
  saveDialog(options: SaveDialogRequest): Promise<string | null>;
  pathExists(path: string): Promise<boolean>;
  writeTextToFile(path: string, text: string): Promise<void>;
  setExportFolder(folder: string): void;
  newExporter(): Exporter;
}

export interface EditorServices {
  call: CommandCall;
  listen: ListenFn;
  openDialog: (options: OpenDialogRequest) => Promise<string | string[] | null>;
  toast: ToastSink;
  confirm: (options: ConfirmOptions) => Promise<boolean>;
  settings: () => EditorSettings;
  saveProject: (data: ProjectData, meta: ProjectMeta) => Promise<ProjectMeta>;
  captureThumbnail: (id: string, videoPath: string, timeSeconds: number) => Promise<unknown>;
  /** The save dialog, the files and the exporter the video and subtitle exports go through. */
  exportIO: ExportIO;
  storage: (ReadStorage & WriteStorage) | null;
  /** Where the open project says what must happen before the window may close. */
  closeGuards: CloseGuards;
  /** The usage figures changed (a transcription or an export was counted): the application reads them again. */
  usageChanged?: () => void;
  /** Milliseconds; the save time shown under the name. */
  now?: () => number;
  log?: (...args: unknown[]) => void;
}
