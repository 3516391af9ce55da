// One export from start to end: the cut timeline, the output size, the caption
// band, the backend job, the caption batches (the next one rendered while the
// current one is sent), the progress, and the finish; or, on a cancel or any
// failure, one path that closes the frame source and cancels the job.

import type { CommandCall, ExportProgress, TimeSpan } from "../lib/commands";
import { keptRanges, mapWordsToCut, totalLength, type TimeRange } from "../model/cuts";
import type { MediaInfo } from "../model/media";
import type { Word } from "../model/word";
import { captionStyleFor, withDefaults, type CaptionStyle } from "../style/captionStyle";
import type { BatchResult, Rect, RenderJob } from "./batcher";
import { isTransparentFormat, outputSize, type OutputFormat } from "./formats";

export const EXPORT_CANCELLED = "Export cancelled";
export const NOTHING_KEPT = "The cuts leave nothing to export.";
/** Frames asked for per batch. */
export const BATCH_FRAMES = 60;

/** What the exporter holds while it streams: a worker or the page rendering caption batches. */
export interface FrameSource {
  /** The caption band of the whole export, known when the source is handed out. */
  band: Rect | null;
  batch(upTo: number): Promise<BatchResult>;
  /** Ends the source; safe to call more than once. */
  close(): void;
}

export interface Glass {
  sigma: number;
  opacity: number;
}

/** The backend calls the exporter makes, and how it opens a frame source. */
export interface ExporterDeps {
  call: CommandCall;
  /** Subscribes to "export-progress"; gives the function that ends the subscription. */
  listen(handler: (payload: ExportProgress) => void): Promise<() => void>;
  openSource(job: RenderJob): Promise<FrameSource>;
}

export interface ExportOptions {
  /** The probe with the frame keys: reframed size and crop, or an audio file's frame and background. */
  videoInfo: MediaInfo;
  /** On the source timeline. */
  words: Word[];
  style: CaptionStyle;
  outputPath: string;
  onProgress: (progress: { percent: number }) => void;
  quality?: string;
  format?: OutputFormat;
  cuts?: TimeRange[];
  audioFile?: string | null;
  bleeps?: TimeRange[];
}

/**
 * The frame count of the export timeline. Kept ranges lie on the frame grid, so
 * their frames are counted whole: the ceiling of a float sum would count one
 * too many whenever the sum lands a hair above a whole frame.
 */
export function exportFrameCount(duration: number, fps: number, kept: readonly TimeRange[] | null): number {
  if (!(fps > 0)) return 0;
  if (!kept) return Math.max(0, Math.ceil(duration * fps));
  let frames = 0;
  for (const r of kept) frames += Math.round(r.end * fps) - Math.round(r.start * fps);
  return Math.max(0, frames);
}

/** The blur the backend lays under the caption band: the strongest of every style in use, at the faintest opacity. */
export function glassFor(style: CaptionStyle, words: readonly Word[], scale: number): Glass | null {
  const video = withDefaults(style);
  const styles = [video, ...words.filter((w) => w.line_style).map((w) => captionStyleFor(video, w))];
  let sigma = 0;
  let opacity = 1;
  for (const s of styles) {
    if (!s.caption_bg_blur || !(s.caption_bg_opacity > 0.01)) continue;
    sigma = Math.max(sigma, s.caption_bg_blur * s.font_size * scale);
    opacity = Math.min(opacity, s.caption_bg_opacity);
  }
  return sigma > 0.5 ? { sigma, opacity } : null;
}

const pairs = (ranges: readonly TimeRange[]): TimeSpan[] => ranges.map((r) => [r.start, r.end]);

export class VideoExporter {
  cancelled = false;
  job: string | null = null;
  source: FrameSource | null = null;
  /** The cancel sent by `cancel`; a job it removed is still being cleaned up until it answers. */
  private cancelling: Promise<void> | null = null;

  constructor(private readonly deps: ExporterDeps) {}

  checkCancelled(): void {
    if (this.cancelled) throw new Error(EXPORT_CANCELLED);
  }

  /** Asks a running export to stop; the export itself then rejects with "Export cancelled". */
  cancel(): void {
    this.cancelled = true;
    this.source?.close();
    if (this.job)
      this.cancelling = this.deps.call("export_stream_cancel", { job: this.job }).then(
        () => {},
        () => {},
      );
  }

  async export(options: ExportOptions): Promise<string> {
    const { videoInfo: info, style, outputPath, onProgress } = options;
    const format: OutputFormat = options.format ?? "mp4";
    const cuts = options.cuts ?? [];
    const bleeps = options.bleeps ?? [];
    const transparent = isTransparentFormat(format);
    const rate = info.fps > 0 ? info.fps : 30;

    let kept: TimeRange[] | null = null;
    let words = options.words;
    let duration = info.duration;
    if (cuts.length > 0) {
      kept = keptRanges(cuts, info.duration, rate);
      if (kept.length === 0) throw new Error(NOTHING_KEPT);
      words = mapWordsToCut(options.words, kept);
      duration = totalLength(kept);
    }
    this.cancelled = false;

    const size = outputSize(info, options.quality ?? "source");
    const job: RenderJob = {
      words,
      style,
      stageWidth: info.width,
      stageHeight: info.height,
      width: size.width,
      height: size.height,
      scale: size.scale,
      fps: info.fps,
      frames: exportFrameCount(duration, info.fps, kept),
    };

    let unlisten: (() => void) | null = null;
    try {
      this.source = await this.deps.openSource(job);
      this.checkCancelled();
      const band = this.source.band;

      unlisten = await this.deps.listen((p) => {
        // Another export (a batch in the background) tags its events with its own job.
        if (p.job !== undefined && p.job !== this.job) return;
        onProgress({ percent: Math.round(p.percent) });
      });

      const keepSize = size.scale === 1 && !info.audio_only && !info.crop && format === "mp4";
      this.job = await this.deps.call("export_stream_start", {
        videoPath: info.path,
        outputPath,
        fps: info.fps,
        outWidth: keepSize ? null : size.width,
        outHeight: keepSize ? null : size.height,
        band,
        background: info.audio_only ? (info.background ?? null) : null,
        glass: info.audio_only || transparent ? null : glassFor(style, words, size.scale),
        crop: info.crop ?? null,
        format,
        keep: kept ? pairs(kept) : null,
        audioFile: options.audioFile ?? null,
        bleeps: bleeps.length > 0 ? pairs(bleeps) : null,
      });
      this.checkCancelled();

      if (band) await this.stream(this.source, this.job, job.frames);

      this.source.close();
      this.source = null;
      this.checkCancelled();

      const path = await this.deps.call("export_stream_finish", { job: this.job });
      this.job = null;
      onProgress({ percent: 100 });
      return path;
    } catch (e) {
      this.source?.close();
      this.source = null;
      const id = this.job;
      if (id) {
        this.job = null;
        await this.deps.call("export_stream_cancel", { job: id }).catch(() => {});
      }
      // The partial output is gone only once the first cancel has answered too.
      await this.cancelling;
      this.cancelling = null;
      throw this.cancelled ? new Error(EXPORT_CANCELLED) : e;
    } finally {
      unlisten?.();
    }
  }

  private async stream(source: FrameSource, job: string, frames: number): Promise<void> {
    let next = source.batch(BATCH_FRAMES);
    for (;;) {
      const batch = await next;
      this.checkCancelled();
      const more = batch.to < frames;
      if (more) {
        next = source.batch(batch.to + BATCH_FRAMES);
        // Rendered ahead: if sending fails first, its rejection must not go unhandled.
        next.catch(() => {});
      }
      const headers: { "x-job": string; "x-enc"?: "deflate" } = { "x-job": job };
      if (batch.deflated) headers["x-enc"] = "deflate";
      await this.deps.call("export_stream_frames", batch.bytes, { headers });
      if (!more) return;
    }
  }
}
