// One batch: its file list, its settings, the proof of one file and the run
// that takes every file through clean-up, transcription, cuts, project,
// export and subtitles, one after the other. Everything it reaches outside
// (commands, events, file tests and writes, the project store, the exporter,
// toasts) is handed in, so a fake drives a whole run.
import { previewPort, type PreviewPort } from "../editor/stage/previewSource";
import { exportOptionsFor } from "../export/exportOptions";
import type { CommandCall, EnhanceProgress, OpenDialogOptions } from "../lib/commands";
import { failureText, messageOf } from "../lib/messageOf";
import type { ReadStorage, WriteStorage } from "../lib/storage";
import { plural } from "../lib/plural";
import { Store } from "../lib/store";
import { MEDIA_FILTERS, isMediaFile, probeFailureText, type MediaInfo } from "../model/media";
import {
  newProjectData,
  newProjectId,
  newProjectMeta,
  projectNameFromFile,
  type ProjectData,
  type ProjectMeta,
} from "../model/projects";
import { keyMissing, sourceLabel } from "../settings/settings";
import type { Exporter, ToastSink } from "../shell/appServices";
import type { CaptionStyle } from "../style/captionStyle";
import type { CaptionTemplate } from "../templates/builtIn";
import {
  batchStyle,
  batchVideoInfo,
  keyAdvice,
  loadBatchSettings,
  saveBatchSettings,
  transcriptKey,
  type BatchEngine,
  type BatchSettings,
} from "./batchSettings";
import { batchSubtitles, noFreeNameMessage, planOutputPaths } from "./outputs";
import {
  BATCH_CANCELLED,
  BATCH_SLOT,
  prepareTranscript,
  type BatchTranscript,
  type TranscriptStage,
} from "./transcript";
import { fileNameOf } from "../lib/paths";

export type BatchStage =
  | "reading"
  | "ready"
  | "unreadable"
  | "waiting"
  | "cleaning"
  | "transcribing"
  | "cutting"
  | "saving"
  | "exporting"
  | "subtitles"
  | "done"
  | "failed"
  | "cancelled";

export const STAGE_LABELS: Readonly<Record<BatchStage, string>> = Object.freeze({
  reading: "Reading…",
  ready: "Ready",
  unreadable: "Cannot be read",
  waiting: "Waiting",
  cleaning: "Cleaning the sound",
  transcribing: "Transcribing",
  cutting: "Cutting",
  saving: "Saving the project",
  exporting: "Exporting",
  subtitles: "Writing subtitles",
  done: "Done",
  failed: "Failed",
  cancelled: "Cancelled",
});

const BUSY: ReadonlySet<BatchStage> = new Set([
  "cleaning",
  "transcribing",
  "cutting",
  "saving",
  "exporting",
  "subtitles",
]);

export function isBusy(stage: BatchStage): boolean {
  return BUSY.has(stage);
}

export interface BatchFile {
  id: string;
  path: string;
  name: string;
  info: MediaInfo | null;
  status: BatchStage;
  progress: number;
  error: string | null;
  transcript: BatchTranscript | null;
  projectId: string | null;
  outputPath: string | null;
}

export const isUsable = (f: BatchFile): boolean => f.info !== null && f.status !== "unreadable";
export const isRunnable = (f: BatchFile): boolean => isUsable(f) && f.info!.has_audio !== false;

export type BatchStepId = "files" | "transcribe" | "captions" | "audio" | "output" | "preview" | "review";

export interface PreviewState {
  fileId: string | null;
  running: boolean;
  stage: TranscriptStage | null;
  error: string | null;
}

export interface BatchState {
  step: BatchStepId;
  files: BatchFile[];
  settings: BatchSettings;
  running: boolean;
  /** Milliseconds; null until a run starts and again after "Back to settings" or "New batch". */
  startedAt: number | null;
  finishedAt: number | null;
  /** The last run's files: the run view lists these. */
  runIds: string[];
  /** The last run ended on a stop. */
  stopped: boolean;
  currentId: string | null;
  preview: PreviewState;
}

/** A text write that refuses to replace anything already at the path. */
export type CreateTextFile = (path: string, text: string) => Promise<void>;

export interface BatchDeps {
  call: CommandCall;
  /** Subscribes to "enhance-progress". */
  listenEnhance: (handler: (progress: EnhanceProgress) => void) => Promise<() => void>;
  exists: (path: string) => Promise<boolean>;
  createTextFile: CreateTextFile;
  openDialog: (options: OpenDialogOptions & { multiple: true }) => Promise<string | string[] | null>;
  saveProject: (data: ProjectData, meta: ProjectMeta) => Promise<ProjectMeta>;
  captureThumbnail: (id: string, videoPath: string, timeSeconds: number) => Promise<unknown>;
  newExporter: () => Exporter;
  toast: ToastSink;
  /** The engine as the settings hold it when asked. */
  engine: () => BatchEngine;
  /** Saved templates, then the built-in ones, taken when the page opens. */
  templates: readonly CaptionTemplate[];
  storage: (ReadStorage & WriteStorage) | null;
  defaultLanguage: string;
  vocabulary: string;
  /** The usage figures changed: after a run. */
  usageChanged?: () => void;
  now?: () => number;
}

export const DROP_REFUSED = "Only video and audio files can be batched; the others were left out.";

/** The cancels of the batch, the export and the clean-up; any other message holding the word stays a failure. */
const CANCEL_MESSAGES: ReadonlySet<string> = new Set([BATCH_CANCELLED, "Export cancelled", "Enhancement cancelled"]);

/** What every file of one run shares. */
interface RunPlan {
  settings: BatchSettings;
  engine: BatchEngine;
  /** The transcript key of these settings: a kept transcript made under it is reused. */
  key: string;
  style: CaptionStyle;
  /** Each file's output path, by file id; a file without one has no free name. */
  outputs: Map<string, string>;
}

interface SavedProject {
  data: ProjectData;
  meta: ProjectMeta;
}

let added = 0;

function newFileId(now: number): string {
  added += 1;
  return `f${now.toString(36)}${added}`;
}

export class BatchStore extends Store<BatchState> {
  private stopRequested = false;
  private exporter: Exporter | null = null;
  /** The current file's export, until it has ended one way or the other. */
  private exporting: Promise<unknown> | null = null;
  private readonly now: () => number;

  constructor(private readonly deps: BatchDeps) {
    super({
      step: "files",
      files: [],
      settings: loadBatchSettings(deps.defaultLanguage, deps.vocabulary, deps.storage),
      running: false,
      startedAt: null,
      finishedAt: null,
      runIds: [],
      stopped: false,
      currentId: null,
      preview: { fileId: null, running: false, stage: null, error: null },
    });
    this.now = deps.now ?? Date.now;
    this.preview = previewPort(deps);
  }

  /** Where the preview step's player asks for the file it plays. */
  readonly preview: PreviewPort;

  get templates(): readonly CaptionTemplate[] {
    return this.deps.templates;
  }

  engine(): BatchEngine {
    return this.deps.engine();
  }

  private file(id: string): BatchFile | undefined {
    return this.state.files.find((f) => f.id === id);
  }

  private patchFile(id: string, patch: Partial<BatchFile>): void {
    this.setState({ files: this.state.files.map((f) => (f.id === id ? { ...f, ...patch } : f)) });
  }

  setStep = (step: BatchStepId): void => {
    if (!this.state.running) this.setState({ step });
  };

  updateSettings = (patch: Partial<BatchSettings>): void => {
    const settings = { ...this.state.settings, ...patch };
    this.setState({ settings });
    saveBatchSettings(settings, this.deps.storage);
  };

  /** Adds media files, each probed at once; the rest are left out with a warning. */
  addBatchFiles = (paths: readonly string[]): void => {
    const media = paths.filter(isMediaFile);
    if (media.length < paths.length) this.deps.toast.warning(DROP_REFUSED);
    const known = new Set(this.state.files.map((f) => f.path.toLowerCase()));
    const fresh: BatchFile[] = [];
    for (const path of media) {
      const key = path.toLowerCase();
      if (known.has(key)) continue;
      known.add(key);
      fresh.push({
        id: newFileId(this.now()),
        path,
        name: fileNameOf(path),
        info: null,
        status: "reading",
        progress: 0,
        error: null,
        transcript: null,
        projectId: null,
        outputPath: null,
      });
    }
    if (fresh.length === 0) return;
    this.setState({ files: [...this.state.files, ...fresh] });
    for (const file of fresh) {
      this.deps.call("get_video_info", { path: file.path }).then(
        (info) => this.patchFile(file.id, { info, status: "ready" }),
        async (e) =>
          this.patchFile(file.id, {
            status: "unreadable",
            error: await probeFailureText(this.deps.call, file.path, e),
          }),
      );
    }
  };

  /** The "Add files" dialog: several media files. */
  browse = async (): Promise<void> => {
    let picked: string | string[] | null;
    try {
      picked = await this.deps.openDialog({
        multiple: true,
        filters: MEDIA_FILTERS.map((f) => ({ ...f, extensions: [...f.extensions] })),
      });
    } catch (e) {
      this.deps.toast.error(failureText("Could not open the file dialog", e));
      return;
    }
    if (picked === null) return;
    this.addBatchFiles(Array.isArray(picked) ? picked : [picked]);
  };

  removeFile = (id: string): void => {
    if (!this.state.running) this.setState({ files: this.state.files.filter((f) => f.id !== id) });
  };

  removeAll = (): void => {
    if (!this.state.running) this.setState({ files: [] });
  };

  /** Proofs one file with the current settings; its transcript is kept for the run. */
  runPreview = async (id: string): Promise<void> => {
    const file = this.file(id);
    if (!file?.info || this.state.preview.running || this.state.running) return;
    const { settings } = this.state;
    const engine = this.deps.engine();
    if (keyMissing(engine.source, engine.apiKey)) return;
    this.setState({ preview: { fileId: id, running: true, stage: null, error: null } });
    try {
      const transcript = await prepareTranscript(
        this.deps.call,
        batchVideoInfo(file.info, settings),
        settings,
        engine,
        {
          onStatus: (stage) => this.setState({ preview: { ...this.state.preview, stage } }),
          isCancelled: () => false,
        },
      );
      this.patchFile(id, { transcript });
      this.setState({ preview: { ...this.state.preview, running: false, stage: null } });
    } catch (e) {
      this.setState({ preview: { ...this.state.preview, running: false, stage: null, error: messageOf(e) } });
    }
  };

  /** The start button: every runnable file, unless the engine lacks its key or a preview is still cleaning in the same slot. */
  start = (): void => {
    if (this.state.preview.running) return;
    const engine = this.deps.engine();
    if (keyMissing(engine.source, engine.apiKey)) {
      this.deps.toast.error(keyAdvice(sourceLabel(engine.source)));
      return;
    }
    void this.runBatch();
  };

  /** Runs the given files, or every runnable file not done yet. */
  runBatch = async (ids?: readonly string[]): Promise<void> => {
    if (this.state.running || this.state.preview.running) return;
    const runnable = this.state.files.filter(isRunnable);
    const chosen = ids ? runnable.filter((f) => ids.includes(f.id)) : runnable.filter((f) => f.status !== "done");
    if (chosen.length === 0) return;

    const runIds = this.beginRun(chosen);
    const run = await this.planRun(chosen);
    const unlisten = await this.followCleanup();
    const tally = { done: 0, failed: 0, cancelled: false };
    for (const id of runIds) {
      if (this.stopRequested) break;
      const file = this.file(id);
      if (!file?.info) continue;
      const outcome = await this.runFile(file, file.info, run);
      if (outcome === "cancelled") {
        tally.cancelled = true;
        break;
      }
      tally[outcome] += 1;
    }
    unlisten?.();
    this.endRun(tally);
  };

  /** The run begins: its files wait, the review step shows the run. */
  private beginRun(chosen: readonly BatchFile[]): string[] {
    this.stopRequested = false;
    const runIds = chosen.map((f) => f.id);
    const inRun = new Set(runIds);
    this.setState({
      running: true,
      runIds,
      startedAt: this.now(),
      finishedAt: null,
      stopped: false,
      step: "review",
      files: this.state.files.map((f) => (inRun.has(f.id) ? { ...f, status: "waiting", progress: 0, error: null } : f)),
    });
    return runIds;
  }

  /** What every file of the run shares: the settings as the run starts, and each file's output name. */
  private async planRun(chosen: readonly BatchFile[]): Promise<RunPlan> {
    const settings = this.state.settings;
    const engine = this.deps.engine();
    return {
      settings,
      engine,
      key: transcriptKey(settings, engine),
      style: batchStyle(settings, this.deps.templates),
      outputs: await planOutputPaths(chosen, settings, this.deps.exists),
    };
  }

  /** The current file's progress from the clean-up events of the batch's slot. */
  private async followCleanup(): Promise<(() => void) | null> {
    try {
      return await this.deps.listenEnhance((p) => {
        const current = this.state.currentId;
        if (p && p.slot === BATCH_SLOT && current && typeof p.percent === "number")
          this.patchFile(current, { progress: p.percent });
      });
    } catch {
      // The clean-up runs without a progress figure.
      return null;
    }
  }

  /** One file through its stages; a failure marks the file and the run goes on, a cancel ends the run. */
  private async runFile(file: BatchFile, probed: MediaInfo, run: RunPlan): Promise<"done" | "failed" | "cancelled"> {
    const id = file.id;
    this.setState({ currentId: id });
    const stage = (status: BatchStage) => this.patchFile(id, { status, progress: 0 });
    try {
      const info = batchVideoInfo(probed, run.settings);
      const out = run.outputs.get(id);
      if (out === undefined) throw new Error(noFreeNameMessage(file.path, run.settings));
      const transcript = await this.transcriptOf(file, info, run, stage);
      const project = await this.saveFileProject(file, info, transcript, run, stage);
      await this.exportFile(id, info, transcript, out, run, stage);
      await this.stampExport(project, info);
      await this.writeSubtitles(info, transcript, out, run, stage);
      this.patchFile(id, { status: "done", progress: 100, outputPath: out });
      return "done";
    } catch (e) {
      this.exporter = null;
      const message = messageOf(e);
      if (this.stopRequested || CANCEL_MESSAGES.has(message)) {
        this.patchFile(id, { status: "cancelled", progress: 0 });
        return "cancelled";
      }
      this.patchFile(id, { status: "failed", progress: 0, error: message });
      return "failed";
    }
  }

  private stopIfCancelled(): void {
    if (this.stopRequested) throw new Error(BATCH_CANCELLED);
  }

  /** The file's transcript: the kept one when its settings still hold (with its cleaned sound), else made anew. */
  private async transcriptOf(
    file: BatchFile,
    info: MediaInfo,
    run: RunPlan,
    stage: (s: BatchStage) => void,
  ): Promise<BatchTranscript> {
    const kept = file.transcript;
    if (kept && kept.key === run.key) {
      if (kept.audioFile === null) return kept;
      const transcript = { ...kept, audioFile: await this.cleanedSound(file, run, stage) };
      this.patchFile(file.id, { transcript });
      this.stopIfCancelled();
      return transcript;
    }
    const transcript = await prepareTranscript(this.deps.call, info, run.settings, run.engine, {
      onStatus: stage,
      isCancelled: () => this.stopRequested,
    });
    this.patchFile(file.id, { transcript });
    return transcript;
  }

  /**
   * A kept transcript's cleaned sound, asked for again: the cleaned-track cache may have been pruned
   * since, and the same request is answered from the cache when the track is still there and remade
   * when it is not.
   */
  private async cleanedSound(file: BatchFile, run: RunPlan, stage: (s: BatchStage) => void): Promise<string> {
    stage("cleaning");
    return this.deps.call("enhance_audio", { path: file.path, cleanup: run.settings.cleanup, slot: BATCH_SLOT });
  }

  /** A new project for the file, saved before its export; its thumbnail is asked for on the side. */
  private async saveFileProject(
    file: BatchFile,
    info: MediaInfo,
    transcript: BatchTranscript,
    run: RunPlan,
    stage: (s: BatchStage) => void,
  ): Promise<SavedProject> {
    stage("saving");
    const { settings } = run;
    const projectId = newProjectId();
    const data: ProjectData = {
      ...newProjectData(projectId),
      videoInfo: info,
      videoPath: file.path,
      words: transcript.words,
      pristineWords: transcript.pristine,
      language: settings.language,
      style: run.style,
      translateToEnglish: settings.translate,
      cuts: transcript.cuts,
      keepFillers: settings.keepFillers || settings.cutFillers,
      cleanTranscribe: settings.cleanTranscribe,
      audio: { ...settings.cleanup },
    };
    const meta = await this.deps.saveProject(data, newProjectMeta(projectId, projectNameFromFile(info.filename)));
    this.patchFile(file.id, { projectId });
    this.deps.captureThumbnail(projectId, file.path, Math.min(info.duration * 0.25, 3)).catch(() => {});
    this.stopIfCancelled();
    return { data, meta };
  }

  /** The export itself, through an exporter a stop can reach. */
  private async exportFile(
    id: string,
    info: MediaInfo,
    transcript: BatchTranscript,
    out: string,
    run: RunPlan,
    stage: (s: BatchStage) => void,
  ): Promise<void> {
    stage("exporting");
    const exporter = this.deps.newExporter();
    this.exporter = exporter;
    const exported = exporter.export(
      exportOptionsFor({
        videoInfo: info,
        words: transcript.words,
        style: run.style,
        cuts: transcript.cuts,
        audioFile: transcript.audioFile,
        bleep: run.settings.cleanup.bleep,
        outputPath: out,
        quality: run.settings.quality,
        format: run.settings.format,
        onProgress: ({ percent }) => this.patchFile(id, { progress: percent }),
      }),
    );
    this.exporting = exported;
    try {
      await exported;
    } finally {
      this.exporter = null;
      this.exporting = null;
    }
  }

  /** The export counted, and its time stamped into the project. */
  private async stampExport(project: SavedProject, info: MediaInfo): Promise<void> {
    this.deps.call("record_export", { durationSecs: info.duration }).catch(() => {});
    await this.deps.saveProject(project.data, { ...project.meta, exportedAt: new Date(this.now()).toISOString() });
  }

  /** The chosen subtitle files beside the export, one after the other. */
  private async writeSubtitles(
    info: MediaInfo,
    transcript: BatchTranscript,
    out: string,
    run: RunPlan,
    stage: (s: BatchStage) => void,
  ): Promise<void> {
    const subtitles = batchSubtitles(transcript.words, info, transcript.cuts, run.style, run.settings, out);
    if (subtitles.length === 0) return;
    stage("subtitles");
    for (const s of subtitles) await this.deps.createTextFile(s.path, s.content);
  }

  /** The run ends: files never reached go back to ready, and a toast sums it up. */
  private endRun({ done, failed, cancelled }: { done: number; failed: number; cancelled: boolean }): void {
    const stopped = cancelled || this.stopRequested;
    this.setState({
      currentId: null,
      running: false,
      stopped,
      finishedAt: this.now(),
      files: this.state.files.map((f) => (f.status === "waiting" ? { ...f, status: "ready" } : f)),
    });
    this.deps.usageChanged?.();
    const { toast } = this.deps;
    if (stopped) toast.info(`Batch cancelled. ${plural(done, "file is", "files are")} finished.`);
    else if (failed > 0) toast.warning(`${done} done, ${failed} failed. Retry the failed ones from the list.`);
    else toast.success(`Batch finished: ${plural(done, "video")} exported`);
  }

  /** Stops the run: the current file ends cancelled, finished ones stay, the rest go back to ready. */
  cancelBatch = (): void => {
    if (!this.state.running) return;
    this.stopRequested = true;
    this.exporter?.cancel();
    this.deps.call("cancel_enhance", { slot: BATCH_SLOT }).catch(() => {});
  };

  /**
   * The window is closing: stops the run as the stop button does, and resolves
   * once the current file's export has ended and left no unfinished file. A
   * transcription or clean-up under way is not waited for: it leaves nothing
   * under the user's names.
   */
  stopForClose = async (): Promise<void> => {
    this.cancelBatch();
    await this.exporting?.catch(() => {});
  };

  /** " Show": the finished export in the file manager; a failure changes nothing. */
  reveal = (path: string): void => {
    this.deps.call("reveal_export", { path }).catch(() => {});
  };

  /** The run's files that failed, and those cancelled or never reached. */
  retryIds(): string[] {
    return this.runFiles()
      .filter((f) => f.status === "failed")
      .map((f) => f.id);
  }

  continueIds(): string[] {
    return this.runFiles()
      .filter((f) => f.status === "cancelled" || f.status === "ready")
      .map((f) => f.id);
  }

  runFiles(): BatchFile[] {
    const ids = new Set(this.state.runIds);
    return this.state.files.filter((f) => ids.has(f.id));
  }

  /** "Back to settings": the run's times are forgotten and the review shows again. */
  backToSettings = (): void => {
    if (this.state.running) return;
    this.setState({ startedAt: null, finishedAt: null, step: "review" });
  };

  /** " New batch": an empty list on the first step. */
  newBatch = (): void => {
    if (this.state.running) return;
    this.setState({ startedAt: null, finishedAt: null, runIds: [], files: [], step: "files" });
  };
}
