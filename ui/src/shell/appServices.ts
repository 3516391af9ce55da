// The application's services as the running app hands them to what opens a
// project or a batch run: the bridge's commands, events and open dialog, the
// toasts, the confirmation dialog, the settings, the project store's two
// writes, the page storage, the window's close guards and the usage figures.
// Made once for the life of the view that asks; each one reads the providers
// as they hold when it runs, not when it was made. The types say what a user
// of the services may count on, so tests hand fakes of the same shape.
import { useState } from "react";
import { showOpenDialog, type OpenDialogOptions } from "../bridge";
import type { ExportOptions } from "../export";
import type { CommandCall, EventName, LlmConfig, PayloadOf } from "../lib/commands";
import { pageStorage, type ReadStorage, type WriteStorage } from "../lib/storage";
import { useLatest } from "../lib/useLatest";
import type { ProjectData, ProjectMeta } from "../model/projects";
import type { Settings } from "../settings/settings";
import { useSettings } from "../settings/SettingsProvider";
import { bridgeCall, bridgeListen } from "./bridgeCall";
import { useConfirm, type ConfirmOptions } from "./ConfirmProvider";
import { useProjectLibrary } from "./ProjectsProvider";
import { useToast } from "./ToastProvider";
import { useUsage } from "./UsageProvider";
import { closeGuards, type CloseGuards } from "./windowClose";

/** The settings as they hold at the moment they are asked for. */
export interface SettingsNow {
  settings: Settings;
  activeModel: string;
  transcribeKey: string;
  /** The chat-completion settings; they carry the provider's key and are never logged. */
  llm: LlmConfig;
}

export type Unlisten = () => void;
export type ListenFn = <E extends EventName>(
  event: E,
  handler: (event: { payload: PayloadOf<E> }) => void,
) => Promise<Unlisten>;

export interface ToastSink {
  success: (message: string) => unknown;
  error: (message: string) => unknown;
  info: (message: string) => unknown;
  warning: (message: string) => unknown;
}

/** One run of the video exporter; `cancel` makes `export` reject with "Export cancelled". */
export interface Exporter {
  export(options: ExportOptions): Promise<string>;
  cancel(): void;
}

/** What an export reads and writes besides its frames: the path check, the text write and the exporter. */
export interface ExportFiles {
  pathExists(path: string): Promise<boolean>;
  /** `createNew` refuses to replace a file already at the path. */
  writeTextToFile(path: string, text: string, options?: { createNew?: boolean }): Promise<void>;
  newExporter(): Exporter;
}

export interface AppServices {
  call: CommandCall;
  listen: ListenFn;
  openDialog: (options: OpenDialogOptions) => Promise<string | string[] | null>;
  toast: ToastSink;
  confirm: (options: ConfirmOptions) => Promise<boolean>;
  settings: () => SettingsNow;
  saveProject: (data: ProjectData, meta: ProjectMeta) => Promise<ProjectMeta>;
  captureThumbnail: (id: string, videoPath: string, timeSeconds: number) => Promise<unknown>;
  storage: (ReadStorage & WriteStorage) | null;
  /** Where what is open says what must happen before the window may close. */
  closeGuards: CloseGuards;
  /** The usage figures changed (a transcription or an export was counted): the application reads them again. */
  usageChanged?: () => void;
}

export function useAppServices(): AppServices {
  const settingsStore = useSettings();
  const projects = useProjectLibrary();
  const toast = useToast();
  const confirm = useConfirm();
  const usage = useUsage();
  const latest = useLatest({ settingsStore, projects, toast, confirm, usage });
  const [services] = useState<AppServices>(() => ({
    call: bridgeCall,
    listen: bridgeListen,
    openDialog: (options) => showOpenDialog(options),
    toast: {
      success: (m) => latest.current.toast.success(m),
      error: (m) => latest.current.toast.error(m),
      info: (m) => latest.current.toast.info(m),
      warning: (m) => latest.current.toast.warning(m),
    },
    confirm: (options) => latest.current.confirm(options),
    settings: () => {
      const s = latest.current.settingsStore;
      return { settings: s.settings, activeModel: s.activeModel, transcribeKey: s.transcribeKey, llm: s.llm };
    },
    saveProject: (data, meta) => latest.current.projects.saveProject(data, meta),
    captureThumbnail: (id, path, at) => latest.current.projects.captureThumbnail(id, path, at),
    storage: pageStorage(),
    closeGuards,
    usageChanged: () => void latest.current.usage.refresh(),
  }));
  return services;
}
