// Turning the open project into an output: the video export (path choice,
// clean sound check, the exporter run shown in the export dialog, the export
// stamp and count) and the subtitle and transcript files.
import { EXPORT_CANCELLED, exportFileName, exportOptionsFor, formatFor, type OutputFormat } from "../../export";
import { failureText, messageOf } from "../../lib/messageOf";
import { fileNameOf, folderOf } from "../../lib/paths";
import { wordsOnCut } from "../../model/cuts";
import { SUBTITLE_FORMATS, writeSubtitleFile } from "../../subtitles/writers";
import type { EditorContext } from "../editorStore";
import { activeWordsOf, cleanedAudioOf, cleanupOn, type ExportJob } from "../editorState";
import type { Exporter, ExportIO } from "../services";
import type { ExportRunner } from "../types";

export const SOURCE_REFUSED = "Choose a different name — the export cannot replace its own source video.";
export const FOLDER_TAKEN = "A file or folder with that name already exists. Choose a new name for the frames folder.";

/** The proposed output: the default name beside the source, or in the export folder when one is set. */
export function defaultExportPath(
  mediaPath: string,
  quality: string,
  format: OutputFormat,
  folder: string | null,
): string {
  const beside = exportFileName(mediaPath, quality, format);
  if (!folder) return beside;
  return `${folder}${beside.includes("\\") ? "\\" : "/"}${fileNameOf(beside)}`;
}

/** The name without its last extension: the part of the file name before its last dot. */
function stem(filename: string): string {
  const dot = filename.lastIndexOf(".");
  return dot > 0 ? filename.slice(0, dot) : filename;
}

export class ExportStart implements ExportRunner {
  private exporter: Exporter | null = null;
  /** The export run under way, until it has ended one way or the other. */
  private run: Promise<void> | null = null;

  constructor(
    private readonly ctx: EditorContext,
    private readonly io: ExportIO,
  ) {}

  private get settings() {
    return this.ctx.services.settings().settings;
  }

  private ready(): boolean {
    const s = this.ctx.state;
    return s.doc.videoInfo !== null && activeWordsOf(s.doc).length > 0;
  }

  /** Chooses the output path, then runs the export. */
  async onExport(): Promise<void> {
    const path = await this.chooseExportPath();
    if (path !== null) await this.runExport(path, formatFor(this.settings.exportFormat).value);
  }

  async chooseExportPath(): Promise<string | null> {
    if (!this.ready()) return null;
    const { toast, confirm } = this.ctx.services;
    const media = this.ctx.state.doc.videoInfo!.path;
    const settings = this.settings;
    // An unknown stored format is named, recorded and sent as the entry it falls back to.
    const entry = formatFor(settings.exportFormat);
    const ext = entry.extension;
    let path: string | null;
    try {
      path = await this.io.saveDialog({
        title: ext ? `Export ${entry.label}` : "Name the folder for the PNG frames",
        defaultPath: defaultExportPath(media, settings.exportQuality, entry.value, settings.exportFolder),
        filters: ext ? [{ name: entry.label, extensions: [ext] }] : undefined,
      });
    } catch (e) {
      toast.error(failureText("Could not open the save dialog", e));
      return null;
    }
    if (!path || !this.ctx.alive()) return null;

    if (ext && !path.toLowerCase().endsWith(`.${ext.toLowerCase()}`)) {
      path = `${path}.${ext}`;
      // The dialog asked about the name as typed; the name with its extension may be another file.
      const taken = await this.io.pathExists(path).catch(() => true);
      if (taken) {
        const replace = await confirm({
          title: "Replace the file?",
          message: `${fileNameOf(path)} already exists in that folder. Replacing it overwrites it.`,
          confirmLabel: "Replace",
          variant: "danger",
        });
        if (!replace) return null;
      }
    }
    if (!ext && (await this.io.pathExists(path).catch(() => false))) {
      toast.error(FOLDER_TAKEN);
      return null;
    }
    if (path.toLowerCase() === media.toLowerCase()) {
      toast.error(SOURCE_REFUSED);
      return null;
    }
    const folder = folderOf(path);
    if (folder && folder !== settings.exportFolder) this.io.setExportFolder(folder);
    return path;
  }

  runExport(outputPath: string, format: OutputFormat): Promise<void> {
    const run = this.exportTo(outputPath, format);
    this.run = run;
    const forget = () => {
      if (this.run === run) this.run = null;
    };
    run.then(forget, forget);
    return run;
  }

  private async exportTo(outputPath: string, format: OutputFormat): Promise<void> {
    if (!this.ready()) return;
    const { ctx } = this;
    const state = ctx.state;
    const audioFile = cleanedAudioOf(state);
    if (cleanupOn(state.doc) && !audioFile) {
      ctx.services.toast.warning(
        state.enhanceError
          ? "Cleaning the sound failed. Try it again in the Audio tab, or switch the cleanup off to export."
          : "The sound is still being cleaned in the Audio tab. Export when it finishes.",
      );
      return;
    }
    const exporter = this.io.newExporter();
    this.exporter = exporter;
    const startedAt = ctx.now();
    const job: ExportJob = { phase: "rendering", outputPath, format, startedAt };
    ctx.set({ isExporting: true, exportProgress: 0, job });
    ctx.media.pause();
    const info = state.doc.videoInfo!;
    try {
      await exporter.export(
        exportOptionsFor({
          videoInfo: info,
          words: activeWordsOf(state.doc),
          spokenWords: state.doc.words,
          style: state.doc.style,
          cuts: state.doc.cuts,
          audioFile,
          bleep: state.doc.audio.bleep,
          outputPath,
          quality: this.settings.exportQuality,
          format,
          onProgress: ({ percent }) => ctx.set({ exportProgress: percent }),
        }),
      );
      const finishedAt = ctx.now();
      if (this.exporter === exporter) this.exporter = null;
      ctx.set({
        isExporting: false,
        exportProgress: 100,
        job: { ...job, phase: "done", finishedAt },
        currentMeta: { ...ctx.state.currentMeta, exportedAt: new Date(finishedAt).toISOString() },
        saveNonce: ctx.state.saveNonce + 1,
      });
      try {
        // The whole media is counted, whatever the cuts left.
        await ctx.services.call("record_export", { durationSecs: info.duration });
        // The pages' usage figures count the export once the backend has.
        ctx.services.usageChanged?.();
      } catch {
        // The export stays done.
      }
    } catch (e) {
      const message = messageOf(e);
      ctx.set({ job: message === EXPORT_CANCELLED ? null : { ...job, phase: "error", message } });
    } finally {
      if (this.exporter === exporter) this.exporter = null;
      ctx.set({ isExporting: false });
    }
  }

  /** Asks the running exporter to stop; the run itself then closes the dialog. */
  cancel(): void {
    this.exporter?.cancel();
  }

  /** Stops a running export; resolves once it has ended and left no unfinished file. */
  async stop(): Promise<void> {
    const run = this.run;
    if (!run) return;
    this.cancel();
    await run.catch(() => {});
  }

  /** The same export again, to the same path and format, without a dialog. */
  retry(): Promise<void> {
    const job = this.ctx.state.job;
    if (!job || this.ctx.state.isExporting) return Promise.resolve();
    return this.runExport(job.outputPath, job.format);
  }

  /** Drops the finished or failed run's record; a running export is ended by its cancel. */
  close(): void {
    if (this.ctx.state.job?.phase !== "rendering") this.ctx.set({ job: null });
  }

  /** Opens the result, or shows it in the file manager; a failure is a toast and the dialog stays. */
  async openResult(reveal = false): Promise<void> {
    const job = this.ctx.state.job;
    if (!job) return;
    try {
      await this.ctx.services.call(reveal ? "reveal_export" : "open_export", { path: job.outputPath });
    } catch (e) {
      this.ctx.services.toast.error(messageOf(e));
    }
  }

  async saveSubtitles(formatValue: string): Promise<void> {
    const state = this.ctx.state;
    const active = activeWordsOf(state.doc);
    if (active.length === 0) return;
    const format = SUBTITLE_FORMATS.find((f) => f.value === formatValue) ?? SUBTITLE_FORMATS[0];
    const { toast } = this.ctx.services;
    try {
      const info = state.doc.videoInfo;
      const words = wordsOnCut(active, state.doc.cuts, info);
      const frame = { width: info?.width || 1920, height: info?.height || 1080 };
      const text = writeSubtitleFile(format.value, words, state.doc.style, frame);
      const base = info ? stem(info.filename) : "subtitles";
      const defaultPath = `${base}${format.value === "txt" ? "_transcript" : ""}.${format.extension}`;
      const path = await this.io.saveDialog({
        defaultPath,
        filters: [{ name: format.label, extensions: [format.extension] }],
      });
      if (!path) return;
      await this.io.writeTextToFile(path, text);
      toast.success(`${format.value === "txt" ? "Transcript" : "Subtitles"} saved to ${path}`);
    } catch (e) {
      toast.error(failureText(`${format.label} export failed`, e));
    }
  }
}
