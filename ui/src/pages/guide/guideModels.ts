// The guide's shortcut to a local model: which models are installed, and one
// download with its percentage. One lives for the application (its provider
// is in the shell's stack), so a download that outlives the guide still ends
// with its toast.
import { Store } from "../../lib/store";
import { downloadFailureText, type DownloadProgress, type ModelCommands } from "../settings/modelManager";

export interface GuideModelsState {
  /** Names of the installed models, or null until known. */
  installed: ReadonlySet<string> | null;
  downloading: string | null;
  progress: number;
}

export interface GuideNotices {
  success(message: string): void;
  error(message: string): void;
}

export class GuideModels extends Store<GuideModelsState> {
  constructor(
    private readonly commands: Pick<ModelCommands, "getInstalledModels" | "downloadWhisperModel">,
    private readonly notices: GuideNotices,
  ) {
    super({ installed: null, downloading: null, progress: 0 });
  }

  /** The guide opened: the installed set is read afresh, unless a download still runs (its bar stays). */
  opened = (): void => {
    if (this.state.downloading === null) this.setState({ installed: null, progress: 0 });
    void this.readInstalled();
  };

  readInstalled = async (): Promise<void> => {
    let names: string[] = [];
    try {
      const models = await this.commands.getInstalledModels();
      names = (Array.isArray(models) ? models : []).filter((m) => m.is_installed).map((m) => m.name);
    } catch {
      names = [];
    }
    this.setState({ installed: new Set(names) });
  };

  /** Progress of the guide's own download only; a download started elsewhere leaves the bar alone. */
  onProgress = (payload: DownloadProgress): void => {
    if (!payload || payload.model !== this.state.downloading) return;
    const percent = Math.round(Number(payload.progress) || 0);
    if (percent !== this.state.progress) this.setState({ progress: percent });
  };

  /** Downloads a model; `choose` makes it the chosen local model first. */
  download = async (name: string, title: string, choose: (name: string) => void): Promise<void> => {
    if (this.state.downloading !== null) return;
    this.setState({ downloading: name, progress: 0 });
    choose(name);
    try {
      await this.commands.downloadWhisperModel(name);
      await this.readInstalled();
      this.notices.success(`${title} downloaded — ready to transcribe offline`);
    } catch (e) {
      this.notices.error(downloadFailureText(e));
    } finally {
      this.setState({ downloading: null });
    }
  };
}
