// The home page's figures: greeting, library totals, the activity chart's
// scale, ticks and labels, and which dropped files start a project.
import { plural } from "../../lib/plural";
import { isMediaFile } from "../../model/media";
import { formatMinutes, type ProjectRecord } from "../../model/projects";
import { figureOf, type UsageDay } from "../../model/usageFigures";

export function greeting(hour: number): string {
  if (hour < 5) return "Working late";
  if (hour < 12) return "Good morning";
  if (hour < 18) return "Good afternoon";
  return "Good evening";
}

const STEPS = [1, 2, 2.5, 5, 10];

/** The chart's scale top: a round figure at or above `x` (1 for nothing). */
export function niceCeil(x: number): number {
  if (!(x > 0)) return 1;
  const p = 10 ** Math.floor(Math.log10(x));
  // The product can land a hair under x in floating point (2.5 × 0.1); allow for it.
  const m = STEPS.find((step) => step * p >= x * (1 - 1e-12)) ?? 10;
  return Number((m * p).toPrecision(12));
}

export interface LibraryTotals {
  words: number;
  seconds: number;
  exported: number;
  translated: number;
  bytes: number;
  missing: number;
  count: number;
}

export function libraryTotals(projects: readonly ProjectRecord[]): LibraryTotals {
  const totals: LibraryTotals = { words: 0, seconds: 0, exported: 0, translated: 0, bytes: 0, missing: 0, count: 0 };
  for (const p of projects) {
    totals.words += figureOf(p.meta.wordCount);
    totals.seconds += figureOf(p.meta.durationSeconds);
    if (p.meta.exportedAt) totals.exported += 1;
    if (p.meta.hasTranslation === true) totals.translated += 1;
    totals.bytes += figureOf(p.size_bytes);
    if (p.video_exists === false) totals.missing += 1;
    totals.count += 1;
  }
  return totals;
}

export type Metric = "minutes" | "videos" | "exports";
export type Range = "7" | "30" | "90";

export const METRICS: ReadonlyArray<{ id: Metric; label: string; short: string }> = [
  { id: "minutes", label: "Minutes transcribed", short: "Minutes" },
  { id: "videos", label: "Videos transcribed", short: "Videos" },
  { id: "exports", label: "Videos exported", short: "Exports" },
];

export function metricValue(day: UsageDay, metric: Metric): number {
  if (metric === "minutes") return figureOf(day.minutes_transcribed);
  if (metric === "videos") return figureOf(day.videos_processed);
  return figureOf(day.videos_exported);
}

/** A value with its unit: "2.5 min", "1 video", "3 exports". */
export function unitText(metric: Metric, value: number, locale?: string): string {
  if (metric === "minutes") return `${formatMinutes(value, locale)} min`;
  return plural(value, metric === "videos" ? "video" : "export");
}

export interface ChartFigures {
  values: number[];
  total: number;
  peakIndex: number;
  peak: number;
  top: number;
  /** Top, middle and bottom tick values. */
  ticks: [number, number, number];
}

export function chartFigures(history: readonly UsageDay[], metric: Metric): ChartFigures {
  const values = history.map((d) => metricValue(d, metric));
  let peakIndex = -1;
  let peak = 0;
  values.forEach((v, i) => {
    // Strictly larger: a later equal value leaves the earlier peak.
    if (peakIndex < 0 || v > peak) {
      peakIndex = i;
      peak = v;
    }
  });
  const top = niceCeil(peak);
  return { values, total: values.reduce((a, b) => a + b, 0), peakIndex, peak, top, ticks: [top, top / 2, 0] };
}

/** A tick's label: minutes formatted, counts only when whole. */
export function tickLabel(metric: Metric, value: number, locale?: string): string {
  if (metric === "minutes") return formatMinutes(value, locale);
  return Number.isInteger(value) ? String(value) : "";
}

/** "YYYY-MM-DD" as local midnight of that day (never shifted by the time zone). */
export function dayDate(date: string): Date {
  const [y, m, d] = date.split("-").map((part) => Number(part));
  return new Date(y, (m || 1) - 1, d || 1);
}

export function dayLabelLong(date: string, locale?: string): string {
  return dayDate(date).toLocaleDateString(locale, { weekday: "short", day: "numeric", month: "short" });
}

export function dayLabelShort(date: string, locale?: string): string {
  return dayDate(date).toLocaleDateString(locale, { day: "numeric", month: "short" });
}

/** Where a column's tooltip hangs: first quarter from its left edge, last quarter from its right. */
export function tooltipAnchor(index: number, count: number): "left" | "right" | "center" {
  if (index < count / 4) return "left";
  if (index >= count - count / 4) return "right";
  return "center";
}

/** A bar's height in percent of the plot (0 for nothing). */
export function barPercent(value: number, top: number): number {
  if (!(value > 0) || !(top > 0)) return 0;
  return (value / top) * 100;
}

export const DROP_HINT = "Drop a video or audio file (MP4, MOV, MKV, WebM, MP3, WAV, M4A…)";

/** What a drop on Home does: nothing but a warning, or a project from the first media file (and a note when there were more). */
export function dropOutcome(paths: readonly string[]): {
  open: string | null;
  warning: string | null;
  info: string | null;
} {
  const media = paths.filter((p) => isMediaFile(p));
  if (media.length === 0) return { open: null, warning: DROP_HINT, info: null };
  const info =
    media.length > 1 ? `Opened the first of ${media.length} files. To caption them all at once, use Batch.` : null;
  return { open: media[0], warning: null, info };
}

/** "?v=" and the milliseconds of the last edit, so a new thumbnail is not served from the cache. */
export function thumbnailVersion(updatedAt: string): string {
  const ms = new Date(updatedAt).getTime();
  return `?v=${Number.isFinite(ms) ? ms : 0}`;
}

export function missingLine(missing: number): string {
  return `${plural(missing, "project has", "projects have")} missing footage — the captions are safe, the video file moved.`;
}
