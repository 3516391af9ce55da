import type { CommandCall, MediaProblem, VideoInfo } from "../lib/commands";
import { messageOf } from "../lib/messageOf";

/** What the backend's media probe reports. */
export type { VideoInfo };

/** The cause of a refused probe in plain words. */
export const MEDIA_PROBLEM_TEXT: Readonly<Record<MediaProblem, string>> = Object.freeze({
  empty: "The file is empty.",
  not_media: "The file is not a video or audio file that can be read.",
  damaged: "The file is damaged.",
});

/** The probe's message for every file it cannot read, whatever the cause. */
const PROBE_REFUSED = "FFprobe failed";

/**
 * The message of a failed probe: the backend's own, and after the bare
 * refusal its cause, asked of the backend ("FFprobe failed. The file is
 * empty."). A cause that cannot be had leaves the message as it came.
 */
export async function probeFailureText(call: CommandCall, path: string, error: unknown): Promise<string> {
  const message = messageOf(error);
  if (message !== PROBE_REFUSED) return message;
  let problem: MediaProblem | null = null;
  try {
    problem = await call("media_problem", { path });
  } catch {
    // The plain refusal still says the file cannot be read.
  }
  return problem && problem in MEDIA_PROBLEM_TEXT ? `${message}. ${MEDIA_PROBLEM_TEXT[problem]}` : message;
}

export interface CropRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface ReframeChoice {
  /** One of the `REFRAME_ASPECTS` labels. */
  aspect: string;
  /** Where the kept part sits: 0 left or top, 0.5 centred, 1 right or bottom. */
  pan: number;
}

/** The probe's description with the interface's frame keys. */
export interface MediaInfo extends VideoInfo {
  source_width?: number;
  source_height?: number;
  crop?: CropRect;
  reframe?: ReframeChoice;
  /** The plain frame colour of audio-only media. */
  background?: string;
}

export const VIDEO_EXTENSIONS: readonly string[] = Object.freeze(["mp4", "avi", "mkv", "mov", "webm", "wmv", "flv"]);
export const AUDIO_EXTENSIONS: readonly string[] = Object.freeze(["mp3", "wav", "m4a", "aac", "flac", "ogg", "opus"]);

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** Filters of the open dialog for media. */
export const MEDIA_FILTERS: readonly FileFilter[] = Object.freeze([
  { name: "Video or audio", extensions: [...VIDEO_EXTENSIONS, ...AUDIO_EXTENSIONS] },
  { name: "Video", extensions: [...VIDEO_EXTENSIONS] },
  { name: "Audio", extensions: [...AUDIO_EXTENSIONS] },
]);

/** File types named in drop zones. */
export const MEDIA_TYPE_LABELS: readonly string[] = Object.freeze(["MP4", "MOV", "MKV", "WebM", "MP3", "WAV", "M4A"]);

export interface FramePreset {
  label: string;
  width: number;
  height: number;
}

/** Frame shapes for audio-only media; the first is the fallback. */
export const AUDIO_FRAMES: readonly FramePreset[] = Object.freeze([
  { label: "9:16", width: 1080, height: 1920 },
  { label: "1:1", width: 1080, height: 1080 },
  { label: "16:9", width: 1920, height: 1080 },
]);

export interface AspectShape {
  label: string;
  w: number;
  h: number;
}

/** Shapes a video can be reframed to. */
export const REFRAME_ASPECTS: readonly AspectShape[] = Object.freeze([
  { label: "9:16", w: 9, h: 16 },
  { label: "1:1", w: 1, h: 1 },
  { label: "4:5", w: 4, h: 5 },
  { label: "16:9", w: 16, h: 9 },
]);

export const DEFAULT_AUDIO_BACKGROUND = "#111114";

const MEDIA_EXTENSIONS: ReadonlySet<string> = new Set([...VIDEO_EXTENSIONS, ...AUDIO_EXTENSIONS]);

/** Whether the path names a video or audio file, by its extension. */
export function isMediaFile(path: string): boolean {
  const dot = path.lastIndexOf(".");
  return MEDIA_EXTENSIONS.has(path.slice(dot + 1).toLowerCase());
}

/** The audio frame with that label, else the first. */
export function audioFrameFor(label: string | undefined): FramePreset {
  return AUDIO_FRAMES.find((f) => f.label === label) ?? AUDIO_FRAMES[0];
}

/** The nearest even integer, at least 2. */
export function evenSize(value: number): number {
  if (!Number.isFinite(value)) return 2;
  return Math.max(2, 2 * Math.round(value / 2));
}

const downToEven = (n: number) => n - (n % 2);

/**
 * The description cropped to a shape, always from the source size; without a
 * known shape, the reframing is removed. Audio-only media is left as it is.
 */
export function reframeMedia<T extends MediaInfo>(info: T, choice: ReframeChoice | null | undefined): T {
  if (info.audio_only) return info;
  const W = info.source_width ?? info.width;
  const H = info.source_height ?? info.height;
  const base: T = { ...info, width: W, height: H };
  delete base.crop;
  delete base.reframe;
  delete base.source_width;
  delete base.source_height;
  const shape = choice ? REFRAME_ASPECTS.find((a) => a.label === choice.aspect) : undefined;
  if (!choice || !shape) return base;
  const pan = typeof choice.pan === "number" && !Number.isNaN(choice.pan) ? Math.min(1, Math.max(0, choice.pan)) : 0.5;
  const r = shape.w / shape.h;
  let w: number;
  let h: number;
  if (W / H > r) {
    h = downToEven(H);
    w = Math.min(downToEven(W), evenSize(h * r));
  } else {
    w = downToEven(W);
    h = Math.min(downToEven(H), evenSize(w / r));
  }
  const x = Math.min(2 * Math.round(((W - w) * pan) / 2), W - w);
  const y = Math.min(2 * Math.round(((H - h) * pan) / 2), H - h);
  return {
    ...base,
    width: w,
    height: h,
    crop: { x, y, w, h },
    reframe: { aspect: shape.label, pan },
    source_width: W,
    source_height: H,
  };
}

/** Whether a crop actually leaves part of the source frame out. */
export function isReframed(info: MediaInfo | null | undefined): boolean {
  const crop = info?.crop;
  if (!crop) return false;
  return crop.w < (info.source_width ?? crop.w) || crop.h < (info.source_height ?? crop.h);
}

/** A fresh probe with the project's frame choices carried over from its previous description. */
export function applyFrameSettings(fresh: MediaInfo, previous: MediaInfo | null | undefined): MediaInfo {
  if (fresh.audio_only) {
    if (previous?.audio_only) {
      return {
        ...fresh,
        width: previous.width,
        height: previous.height,
        background: previous.background ?? DEFAULT_AUDIO_BACKGROUND,
      };
    }
    return { ...fresh, background: DEFAULT_AUDIO_BACKGROUND };
  }
  if (previous && !previous.audio_only && previous.reframe) return reframeMedia(fresh, previous.reframe);
  return fresh;
}
