// The backend calls of the settings page and the guide, typed.
import type { UnlistenFn } from "../../bridge";
import type { CommandCall, ProjectsStats } from "../../lib/commands";
import { bridgeCall, bridgeListen } from "../../shell/bridgeCall";
import type { DownloadProgress, ModelCommands } from "./modelManager";

export type { ProjectsStats };

export interface SettingsCommands extends ModelCommands {
  getModelsDirectory(): Promise<string>;
  getProjectsStats(): Promise<ProjectsStats>;
  getUsageReporting(): Promise<boolean>;
  setUsageReporting(enabled: boolean): Promise<unknown>;
  revealProjectsDir(): Promise<unknown>;
  onDownloadProgress(handler: (payload: DownloadProgress) => void): Promise<UnlistenFn>;
}

export function bridgeSettingsCommands(
  invoke: CommandCall = bridgeCall,
  listen: typeof bridgeListen = bridgeListen,
): SettingsCommands {
  return {
    getInstalledModels: () => invoke("get_installed_models"),
    downloadWhisperModel: (modelName) => invoke("download_whisper_model", { modelName }),
    deleteWhisperModel: (modelName) => invoke("delete_whisper_model", { modelName }),
    getModelsDirectory: () => invoke("get_models_directory"),
    getProjectsStats: () => invoke("get_projects_stats"),
    getUsageReporting: () => invoke("get_usage_reporting"),
    setUsageReporting: (enabled) => invoke("set_usage_reporting", { enabled }),
    revealProjectsDir: () => invoke("reveal_projects_dir"),
    onDownloadProgress: (handler) => listen("model-download-progress", (e) => handler(e.payload)),
  };
}
