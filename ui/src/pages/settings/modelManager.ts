// The local speech models as the settings page manages them: the backend's
// list, one download at a time with its live percentage, and deletion after
// a confirmation.
import { failureText } from "../../lib/messageOf";
import { Store } from "../../lib/store";

/** A failed model download as the toast says it: the backend's own "Download …" lead-in is not repeated. */
export function downloadFailureText(error: unknown): string {
  return failureText("Download failed", error, ["Download error"]);
}

/** One model of the backend's fixed list. */
export interface WhisperModelInfo {
  name: string;
  display_name: string;
  size_mb: number;
  is_installed: boolean;
  file_size_bytes?: number | null;
  download_url?: string;
}

export interface DownloadProgress {
  model: string;
  downloaded?: number;
  total?: number;
  progress: number;
}

export interface ModelsState {
  models: WhisperModelInfo[];
  /** The model whose download this page started, or null. */
  downloading: string | null;
  /** The last whole percentage reported per model. */
  downloadPercent: Readonly<Record<string, number>>;
}

export interface ModelCommands {
  getInstalledModels(): Promise<WhisperModelInfo[]>;
  downloadWhisperModel(modelName: string): Promise<unknown>;
  deleteWhisperModel(modelName: string): Promise<unknown>;
}

export interface ModelNotices {
  success(message: string): void;
  error(message: string): void;
  confirm(options: { title: string; message: string; confirmLabel: string; variant: "danger" }): Promise<boolean>;
}

export function installedCount(models: readonly WhisperModelInfo[]): number {
  return models.filter((m) => m.is_installed).length;
}

export function modelsDescription(models: readonly WhisperModelInfo[]): string {
  const installed = installedCount(models);
  if (installed === 0) return "No local models yet — download one to transcribe without internet.";
  return `${installed} of ${models.length} Whisper models installed.`;
}

export function sizeLine(model: WhisperModelInfo, formatSize: (bytes: number) => string): string {
  const bytes = model.file_size_bytes;
  if (model.is_installed && typeof bytes === "number" && bytes > 0) return formatSize(bytes);
  return `${model.size_mb} MB download`;
}

export class ModelManager extends Store<ModelsState> {
  constructor(
    private readonly commands: ModelCommands,
    private readonly notices: ModelNotices,
  ) {
    super({ models: [], downloading: null, downloadPercent: {} });
  }

  loadModels = async (): Promise<void> => {
    try {
      const models = await this.commands.getInstalledModels();
      this.setState({ models: Array.isArray(models) ? models : [] });
    } catch (e) {
      console.error("Failed to load models:", e);
    }
  };

  /** A progress event: only a changed whole percentage changes the state, so a long download stays cheap. */
  onProgress = (payload: DownloadProgress): void => {
    if (!payload || typeof payload.model !== "string") return;
    const percent = Math.round(Number(payload.progress) || 0);
    if (this.state.downloadPercent[payload.model] === percent) return;
    this.setState({ downloadPercent: { ...this.state.downloadPercent, [payload.model]: percent } });
  };

  downloadModel = async (name: string): Promise<void> => {
    if (this.state.downloading !== null) return;
    this.setState({ downloading: name, downloadPercent: { ...this.state.downloadPercent, [name]: 0 } });
    try {
      // Answers when the file is complete and in place ("already installed" counts too).
      await this.commands.downloadWhisperModel(name);
      await this.loadModels();
      this.notices.success(`Model ${name} downloaded`);
    } catch (e) {
      this.notices.error(downloadFailureText(e));
    } finally {
      const { [name]: _dropped, ...rest } = this.state.downloadPercent;
      this.setState({ downloading: null, downloadPercent: rest });
    }
  };

  deleteModel = async (name: string): Promise<void> => {
    const sure = await this.notices.confirm({
      title: "Delete model",
      message: `Delete the ${name} model? You'll need to download it again to use it.`,
      confirmLabel: "Delete",
      variant: "danger",
    });
    if (!sure) return;
    try {
      await this.commands.deleteWhisperModel(name);
      await this.loadModels();
      this.notices.success(`Model ${name} deleted`);
    } catch (e) {
      this.notices.error(failureText("Delete failed", e, ["Failed to delete"]));
    }
  };
}
