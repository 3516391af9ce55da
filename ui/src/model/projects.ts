import { completeStyle, defaultCaptionStyle, type CaptionStyle } from "../style/captionStyle";
import { normalizeRanges, type TimeRange } from "./cuts";
import type { MediaInfo } from "./media";
import { DEFAULT_AUDIO_SETTINGS, normalizeCleanup, type AudioSettings } from "./sound";
import type { Word } from "./word";
import { isRecord } from "../lib/isRecord";

export const PROJECT_VERSION = 1;
export const UNTITLED_PROJECT = "Untitled project";

/** What the library lists ("meta.json"). */
export interface ProjectMeta {
  version: number;
  id: string;
  name: string;
  createdAt: string;
  updatedAt: string;
  videoPath: string;
  videoFilename: string;
  durationSeconds: number;
  width: number;
  height: number;
  wordCount: number;
  language: string;
  hasTranslation: boolean;
  exportedAt: string | null;
}

/** A translated sentence with its times. */
export interface TranslatedSentence {
  text: string;
  start: number;
  end: number;
}

/** Everything the editor needs ("project.json"). */
export interface ProjectData {
  version: number;
  id: string;
  videoInfo: MediaInfo | null;
  videoPath: string;
  words: Word[];
  pristineWords: Word[] | null;
  romanizedWords: Word[];
  translatedWords: Word[];
  translatedSentences: TranslatedSentence[];
  romanizedTranslatedWords: Word[];
  scriptMode: string;
  language: string;
  translationTargetLang: string;
  style: CaptionStyle;
  currentTime: number;
  translateToEnglish: boolean;
  cuts: TimeRange[];
  keepFillers: boolean;
  cleanTranscribe: boolean;
  audio: AudioSettings;
}

/** One entry of the library as the backend lists it. */
export interface ProjectRecord {
  id: string;
  meta: ProjectMeta;
  thumbnail_path: string | null;
  video_exists: boolean;
  size_bytes: number;
}

const BASE36 = "0123456789abcdefghijklmnopqrstuvwxyz";

/** "p-", the creation time in base 36, "-", six random base-36 characters. */
export function newProjectId(): string {
  const bytes = new Uint8Array(6);
  crypto.getRandomValues(bytes);
  const tail = Array.from(bytes, (b) => BASE36[b % 36]).join("");
  return `p-${Date.now().toString(36)}-${tail}`;
}

export function newProjectData(id: string): ProjectData {
  return {
    version: PROJECT_VERSION,
    id,
    videoInfo: null,
    videoPath: "",
    words: [],
    pristineWords: null,
    romanizedWords: [],
    translatedWords: [],
    translatedSentences: [],
    romanizedTranslatedWords: [],
    scriptMode: "native",
    language: "auto",
    translationTargetLang: "",
    style: defaultCaptionStyle(),
    currentTime: 0,
    translateToEnglish: false,
    cuts: [],
    keepFillers: false,
    cleanTranscribe: false,
    audio: { ...DEFAULT_AUDIO_SETTINGS },
  };
}

export function newProjectMeta(id: string, name: string = UNTITLED_PROJECT): ProjectMeta {
  const now = new Date().toISOString();
  return {
    version: PROJECT_VERSION,
    id,
    name,
    createdAt: now,
    updatedAt: now,
    videoPath: "",
    videoFilename: "",
    durationSeconds: 0,
    width: 0,
    height: 0,
    wordCount: 0,
    language: "auto",
    hasTranslation: false,
    exportedAt: null,
  };
}

/** Whether a stored entry can serve as a word or a timed sentence: a text with finite start and end times. */
function isTimedText(value: unknown): boolean {
  return (
    isRecord(value) && typeof value.text === "string" && Number.isFinite(value.start) && Number.isFinite(value.end)
  );
}

/** The lists of words and sentences a data document holds. */
const TIMED_LISTS = [
  "words",
  "pristineWords",
  "romanizedWords",
  "translatedWords",
  "translatedSentences",
  "romanizedTranslatedWords",
] as const;

/**
 * The usable entries of a stored list (null, numbers, words without text or
 * times would break every caption built from it); the stored list itself
 * when every entry is usable.
 */
function timedList<T>(value: unknown): T[] {
  if (!Array.isArray(value)) return [];
  return (value.every(isTimedText) ? value : value.filter(isTimedText)) as T[];
}

/** How many entries of the stored word and sentence lists the reader leaves out. */
export function unusableEntries(stored: unknown): number {
  if (!isRecord(stored)) return 0;
  let count = 0;
  for (const key of TIMED_LISTS) {
    const list = stored[key];
    if (Array.isArray(list)) count += list.filter((entry) => !isTimedText(entry)).length;
  }
  return count;
}

/** The editable data document from whatever was stored; unknown keys are kept. */
export function normalizeProjectData(stored: unknown, id: string): ProjectData {
  if (!isRecord(stored)) return newProjectData(id);
  const data = { ...newProjectData(id), ...stored } as ProjectData;
  data.version = typeof stored.version === "number" ? stored.version : PROJECT_VERSION;
  data.id = id;
  data.words = timedList(stored.words);
  data.romanizedWords = timedList(stored.romanizedWords);
  data.translatedWords = timedList(stored.translatedWords);
  data.translatedSentences = timedList(stored.translatedSentences);
  data.romanizedTranslatedWords = timedList(stored.romanizedTranslatedWords);
  data.pristineWords = Array.isArray(stored.pristineWords) ? timedList<Word>(stored.pristineWords) : null;
  data.cuts = Array.isArray(stored.cuts)
    ? normalizeRanges(
        stored.cuts.filter((c): c is TimeRange => isRecord(c) && Number.isFinite(c.start) && Number.isFinite(c.end)),
      )
    : [];
  data.keepFillers = stored.keepFillers === true;
  data.cleanTranscribe = stored.cleanTranscribe === true;
  data.audio = normalizeCleanup(stored.audio);
  data.style = completeStyle(stored.style);
  data.currentTime =
    typeof stored.currentTime === "number" && Number.isFinite(stored.currentTime) ? stored.currentTime : 0;
  return data;
}

/** The stored meta over a new one, its id forced to the folder's. */
export function normalizeProjectMeta(stored: unknown, id: string): ProjectMeta {
  if (!isRecord(stored)) return newProjectMeta(id);
  return { ...newProjectMeta(id), ...stored, id } as ProjectMeta;
}

/** The meta to store with a data document: summary fields from the data, `updatedAt` now. */
export function metaFromData(data: ProjectData, meta: ProjectMeta): ProjectMeta {
  const info = data.videoInfo;
  return {
    ...meta,
    version: PROJECT_VERSION,
    id: data.id,
    updatedAt: new Date().toISOString(),
    videoPath: data.videoPath,
    videoFilename: info ? info.filename : meta.videoFilename,
    durationSeconds: info ? info.duration : meta.durationSeconds,
    width: info ? info.width : meta.width,
    height: info ? info.height : meta.height,
    wordCount: data.words.length,
    language: data.language,
    hasTranslation: data.translatedWords.length > 0,
  };
}

/** A project name from a media file name: no extension, "_" and "-" as spaces, at most 80 characters. */
export function projectNameFromFile(fileName: string): string {
  const name = fileName
    .replace(/\.[^.]*$/, "")
    .replace(/[_-]+/g, " ")
    .trim();
  if (name === "") return UNTITLED_PROJECT;
  return Array.from(name).slice(0, 80).join("");
}

// ---------------------------------------------------------------- formatting

const positive = (n: unknown): n is number => typeof n === "number" && Number.isFinite(n) && n > 0;
/** Kilobytes below 1 MiB (at least 1), else mebibytes with one decimal. */
export function formatSize(bytes: number): string {
  if (!positive(bytes)) return "0 KB";
  if (bytes < 1_048_576) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

/** How long ago a time was, in words; older than a week, the date in the user's locale. */
export function formatRelativeTime(iso: string, now: number = Date.now(), locale?: string): string {
  const then = new Date(iso).getTime();
  if (typeof iso !== "string" || Number.isNaN(then)) return "unknown";
  const minutes = Math.floor((now - then) / 60_000);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} hr ago`;
  if (hours < 48) return "yesterday";
  const days = Math.floor(hours / 24);
  if (days < 7) return `${days} days ago`;
  return new Date(then).toLocaleDateString(locale, { month: "short", day: "numeric", year: "numeric" });
}

/** The frame's shape as a label. */
export function aspectLabel(width: number | undefined | null, height: number | undefined | null): string {
  if (!width || !height) return "\u2014";
  if (height > width) return "9:16";
  if (height === width) return "1:1";
  return "16:9";
}

/** Minutes with one decimal below 10, else whole with the locale's digit grouping. */
export function formatMinutes(minutes: number, locale?: string): string {
  if (!positive(minutes)) return "0";
  if (minutes < 10) {
    return new Intl.NumberFormat(locale, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(minutes);
  }
  return new Intl.NumberFormat(locale, { maximumFractionDigits: 0 }).format(Math.round(minutes));
}
