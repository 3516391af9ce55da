// The export vocabulary shared by the editor, the settings page, the exporter
// and batch mode: output resolutions, the output frame size, the formats and
// the default name of an exported file.

import { evenSize } from "../model/media";

export interface ExportResolution {
  value: string;
  label: string;
  note: string;
  /** The length the shorter side of the frame is scaled to; none keeps the frame. */
  shortSide: number | null;
}

export const exportResolutions: readonly ExportResolution[] = Object.freeze([
  { value: "source", label: "Source", note: "Same as the original", shortSide: null },
  { value: "720", label: "720p", note: "HD — smallest file", shortSide: 720 },
  { value: "1080", label: "1080p", note: "Full HD — best for social", shortSide: 1080 },
  { value: "1440", label: "2K", note: "QHD — sharper text", shortSide: 1440 },
  { value: "2160", label: "4K", note: "UHD — large files, slow", shortSide: 2160 },
]);

export type OutputFormat = "mp4" | "prores" | "webm" | "png";

export interface ExportFormat {
  value: OutputFormat;
  label: string;
  note: string;
  /** Without the dot; none for the PNG sequence, which is a folder. */
  extension: string | null;
}

export const exportFormats: readonly ExportFormat[] = Object.freeze([
  { value: "mp4", label: "MP4 video", note: "Captions burned into the video", extension: "mp4" },
  {
    value: "prores",
    label: "ProRes 4444",
    note: "Transparent captions (.mov) for Premiere, Final Cut, DaVinci",
    extension: "mov",
  },
  { value: "webm", label: "WebM with alpha", note: "Transparent captions, small file, for the web", extension: "webm" },
  {
    value: "png",
    label: "PNG sequence",
    note: "Transparent captions, one image per frame, in a folder",
    extension: null,
  },
]);

/** The longest side an output frame may have. */
export const MAX_OUTPUT_SIDE = 8192;

export interface OutputSize {
  width: number;
  height: number;
  scale: number;
  isUpscale: boolean;
  isClamped: boolean;
  /** "1280 × 720" */
  label: string;
}

export function resolutionFor(value: string | null | undefined): ExportResolution {
  return exportResolutions.find((r) => r.value === value) ?? exportResolutions[0];
}

/** The table's entry for a format value; the first entry ("mp4") for anything else. */
export function formatFor(value: string | null | undefined): ExportFormat {
  return exportFormats.find((f) => f.value === value) ?? exportFormats[0];
}

export function isTransparentFormat(format: string): boolean {
  return format !== "mp4";
}

const sizeLabel = (w: number, h: number) => `${w} × ${h}`;

/** The output frame for a display frame (after reframing, or an audio file's chosen frame) at a resolution. */
export function outputSize(frame: { width: number; height: number }, resolution: string): OutputSize {
  const { width, height } = frame;
  const preset = resolutionFor(resolution);
  const s = Math.min(width, height);
  if (preset.shortSide === null || !(s > 0)) {
    return { width, height, scale: 1, isUpscale: false, isClamped: false, label: sizeLabel(width, height) };
  }
  const f = preset.shortSide / s;
  const longest = Math.max(width, height);
  const scale = longest * f > MAX_OUTPUT_SIDE ? MAX_OUTPUT_SIDE / longest : f;
  const w = evenSize(width * scale);
  const h = evenSize(height * scale);
  return { width: w, height: h, scale, isUpscale: scale > 1.001, isClamped: scale < f - 0.001, label: sizeLabel(w, h) };
}

/** A short name for the frame's own resolution: "1080p", "4K", "480p". */
export function resolutionLabel(frame: { width: number; height: number }): string {
  const t = Math.min(frame.width, frame.height);
  if (t >= 2160) return "4K";
  if (t >= 1440) return "2K";
  if (t >= 1080) return "1080p";
  if (t >= 720) return "720p";
  return `${t}p`;
}

/** The path without its extension: a last dot that lies after the last separator starts one. */
export function stripExtension(path: string): string {
  const dot = path.lastIndexOf(".");
  const sep = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return dot > sep ? path.slice(0, dot) : path;
}

/** The default output beside the source: clip_subtitled_1080p.mp4, clip_captions.mov, clip_captions_png. */
export function exportFileName(sourcePath: string, resolution: string, format: string = "mp4"): string {
  const base = stripExtension(sourcePath);
  const preset = exportResolutions.find((r) => r.value === resolution);
  const part = resolution === "source" ? "" : `_${preset ? preset.label : resolution}`;
  const name = `${base}_${isTransparentFormat(format) ? "captions" : "subtitled"}${part}`;
  const extension = formatFor(format).extension;
  return extension ? `${name}.${extension}` : `${name}_png`;
}
