// The one list of what crosses the bridge: every backend command with its
// arguments and answer, the shell's own facilities ("plugin:*"), and every
// event with its payload. `invoke`, `listen` and the command call the stores
// are given take only these names, so a misspelt name, a wrong answer type or
// an argument of the wrong shape fails the type check.
//
// Keys are as the wire has them: camelCase arguments, snake_case records.
// Optional arguments may be left out or sent as null. The backend reads the
// keys it declares and ignores any others, so a record with more keys than
// declared here (the interface's own word marks, the clean-up's `bleep`) may
// be passed where a variable is sent.
//
// Pure modules may name these types in type-only imports; the one runtime
// value here, `BACKEND_COMMANDS`, is the list the backend's own list is
// checked against.

// ---------------------------------------------------------------- records

/** A JSON value stored as it is (project documents). */
export type JsonValue = unknown;

/** [start, end] in seconds on the source timeline. */
export type TimeSpan = [start: number, end: number];

/** A timed word as the backend reads and answers it. */
export interface PlainWord {
  text: string;
  start: number;
  end: number;
  confidence: number;
}

/** What the backend's media probe reports. */
export interface VideoInfo {
  path: string;
  filename: string;
  width: number;
  height: number;
  duration: number;
  file_size_mb: number;
  fps: number;
  codec: string;
  audio_only: boolean;
  has_audio: boolean;
}

/** Why a file the probe refused cannot be read: no bytes, not media, or media the probe cannot read. */
export type MediaProblem = "empty" | "not_media" | "damaged";

/**
 * Why the preview's player is served a file in place of the media file:
 * "seek" a seekable copy of a recording that has no seek index; "hdr" an SDR
 * proxy of an HDR picture, tone-mapped as the export does it; "gamut" one of a
 * BT.2020 picture; "range" a copy (or proxy) of a full-range picture the
 * window would show with too much contrast.
 */
export type PreviewKind = "seek" | "hdr" | "gamut" | "range";

/**
 * What the preview's player is served for a media file: `path` null while the
 * original (or the file served before) serves: it needs nothing, or what it
 * needs could not be made, and then `error` says why in one plain clause.
 * `next` names a better file still to come, asked for with `kind` set to it.
 */
export interface PreviewSource {
  path: string | null;
  kind: PreviewKind | null;
  error: string | null;
  next: PreviewKind | null;
}

/** The H.264 encoder an MP4 export uses. */
export interface GpuInfo {
  available: boolean;
  encoder: string;
  name: string;
}

/** One listed project, its meta as the interface wrote it. */
export interface StoredProjectRecord {
  id: string;
  meta: JsonValue;
  thumbnail_path: string | null;
  video_exists: boolean;
  size_bytes: number;
}

export interface ProjectsStats {
  directory: string;
  project_count: number;
  size_bytes: number;
}

export interface FontInfo {
  name: string;
  path: string;
  family_name: string;
  custom: boolean;
}

export interface UsageDay {
  date: string;
  videos_processed: number;
  minutes_transcribed: number;
  videos_exported: number;
  minutes_exported: number;
}

/** The home page's figures over every stored day. */
export interface UsageSummary {
  today_minutes_transcribed: number;
  today_videos_processed: number;
  month_minutes_transcribed: number;
  month_videos_processed: number;
  month_videos_exported: number;
  month_minutes_exported: number;
  all_minutes_transcribed: number;
  all_videos_processed: number;
  active_days: number;
}

export interface WhisperModelInfo {
  name: string;
  display_name: string;
  size_mb: number;
  is_installed: boolean;
  file_size_bytes: number | null;
  download_url: string;
}

/** A chat-completion provider, its key and its model. */
export interface LlmConfig {
  provider: string;
  apiKey: string;
  model: string;
}

export interface TranslationResult {
  words: PlainWord[];
  /** One word per translated sentence, with its text and times. */
  sentences: PlainWord[];
}

export interface TransliterationResult {
  words: PlainWord[];
  converted: number;
  total: number;
}

/** A rectangle in pixels: the caption band of the output, or the kept part of the source. */
export interface PixelRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Glass {
  sigma: number;
  opacity: number;
}

export type ExportFormat = "mp4" | "prores" | "webm" | "png";

export interface ExportStartArgs {
  videoPath: string;
  outputPath: string;
  fps: number;
  outWidth?: number | null;
  outHeight?: number | null;
  band?: PixelRect | null;
  /** "#" and six hexadecimal digits. */
  background?: string | null;
  glass?: Glass | null;
  crop?: PixelRect | null;
  format?: ExportFormat | null;
  keep?: TimeSpan[] | null;
  audioFile?: string | null;
  bleeps?: TimeSpan[] | null;
}

export interface ExportProgress {
  percent: number;
  current_time: number;
  total_duration: number;
  /** The job the event belongs to (absent from the shell's own test events). */
  job?: string;
}

/** The clean-up options the backend reads. */
export interface Cleanup {
  enhance: boolean;
  strength: "light" | "medium" | "strong";
  hum?: "off" | "50" | "60";
  boost?: boolean;
  loudness?: boolean;
}

export interface EnhanceProgress {
  /** Missing counts as "preview". */
  slot?: string;
  stage: "download" | "process" | "polish";
  percent: number;
}

export interface ChunkProgress {
  current: number;
  total: number;
}

export interface ModelDownloadProgress {
  model: string;
  downloaded: number;
  total: number;
  progress: number;
}

export interface StoredApiKeys {
  /** By credential-store entry name; entries that could not be read are left out. */
  keys: Record<string, string>;
  error: string | null;
}

/** How a key write or removal ended: in the keyring (null), or for this run only (why, and what that means). */
export interface KeyWriteAnswer {
  notice: string | null;
}

export interface DialogFilter {
  name: string;
  /** Without the dot: "mp4". */
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  title?: string;
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface DropPosition {
  x: number;
  y: number;
}

// ---------------------------------------------------------------- commands

/** A command without arguments is sent an empty object. */
export type NoArgs = Record<string, never>;

/** A command that takes a raw byte body and request headers instead of named arguments. */
interface RawBody<Headers> {
  args: Uint8Array;
  headers: Headers;
}

/** The backend's commands (those `morvela-invoke --list` prints). */
export interface BackendCommands {
  get_video_info: { args: { path: string }; answer: VideoInfo };
  /** Why a file the probe refused cannot be read; null when that cannot be told. */
  media_problem: { args: { path: string }; answer: MediaProblem | null };
  /**
   * Whether the file's picture and sound can be read to their end: null when
   * they can (or the file cannot tell), else the sentence saying how far.
   */
  check_media_end: { args: { path: string }; answer: string | null };
  detect_gpu: { args: NoArgs; answer: GpuInfo };
  get_video_filmstrip: { args: { path: string; count: number }; answer: string };
  get_audio_waveform: { args: { path: string; buckets: number; raw?: boolean | null }; answer: number[] };
  /**
   * `request` names the one waiting, so that `cancel_preview` can let it go; the
   * call then rejects with "Preview cancelled".
   */
  prepare_preview: {
    args: { path: string; request?: string | null; kind?: PreviewKind | null };
    answer: PreviewSource;
  };
  /** Lets the waiter go; work nobody else waits for stops, its partial file removed. */
  cancel_preview: { args: { request: string }; answer: null };

  list_projects: { args: NoArgs; answer: StoredProjectRecord[] };
  read_project: { args: { id: string }; answer: JsonValue };
  write_project: { args: { id: string; meta: JsonValue; data: JsonValue }; answer: null };
  delete_project: { args: { id: string }; answer: null };
  copy_project_thumbnail: { args: { fromId: string; toId: string }; answer: null };
  get_projects_stats: { args: NoArgs; answer: ProjectsStats };
  capture_project_thumbnail: { args: { id: string; videoPath: string; timeSeconds: number }; answer: string };
  reveal_projects_dir: { args: NoArgs; answer: null };

  get_fonts: { args: NoArgs; answer: FontInfo[] };
  import_font: { args: { path: string }; answer: FontInfo };
  remove_font: { args: { familyName: string }; answer: null };

  get_usage_history: { args: { days: number }; answer: UsageDay[] };
  get_usage_summary: { args: NoArgs; answer: UsageSummary };
  record_export: { args: { durationSecs: number }; answer: null };
  get_usage_reporting: { args: NoArgs; answer: boolean };
  set_usage_reporting: { args: { enabled: boolean }; answer: null };

  transcribe_whisper: {
    args: { videoPath: string; model: string; language: string; translate: boolean; prompt?: string | null };
    answer: PlainWord[];
  };
  transcribe_cloud: {
    args: {
      videoPath: string;
      /** "groq", "openai" or "deepgram" as the settings hold it; the backend refuses any other. */
      provider: string;
      apiKey: string;
      language: string;
      model: string;
      prompt?: string | null;
      keyterms?: string[] | null;
      fillerWords?: boolean | null;
    };
    answer: PlainWord[];
  };
  detect_speech: { args: { path: string }; answer: TimeSpan[] };
  get_installed_models: { args: NoArgs; answer: WhisperModelInfo[] };
  download_whisper_model: { args: { modelName: string }; answer: string };
  delete_whisper_model: { args: { modelName: string }; answer: string };
  get_models_directory: { args: NoArgs; answer: string };

  translate_words: {
    args: { words: readonly PlainWord[]; llm: LlmConfig; sourceLanguage: string; targetLanguage: string };
    answer: TranslationResult;
  };
  transliterate_words: {
    args: { words: readonly PlainWord[]; llm: LlmConfig; language: string };
    answer: TransliterationResult;
  };

  export_stream_start: { args: ExportStartArgs; answer: string };
  export_stream_frames: RawBody<{ "x-job": string; "x-enc"?: "deflate" }> & { answer: null };
  export_stream_finish: { args: { job: string }; answer: string };
  export_stream_cancel: { args: { job: string }; answer: null };
  open_export: { args: { path: string }; answer: null };
  reveal_export: { args: { path: string }; answer: null };

  enhance_audio: { args: { path: string; cleanup: Cleanup; slot?: string | null }; answer: string };
  cancel_enhance: { args: { slot?: string | null }; answer: null };

  get_api_keys: { args: NoArgs; answer: StoredApiKeys };
  set_api_key: { args: { name: string; value: string }; answer: KeyWriteAnswer };
  delete_api_key: { args: { name: string }; answer: KeyWriteAnswer };
}

/** The shell's own facilities: answered by the window, not by the backend's dispatcher. */
export interface ShellCommands {
  "plugin:app|version": { args: NoArgs; answer: string };
  "plugin:dialog|open": { args: OpenDialogOptions; answer: string | string[] | null };
  "plugin:dialog|save": { args: SaveDialogOptions; answer: string | null };
  /** UTF-8 text in the body; `path` URI-component encoded, `options` JSON text. */
  "plugin:fs|write_text_file": RawBody<{ path: string; options: string }> & { answer: null };
  "plugin:fs|exists": { args: { path: string; options: Record<string, unknown> }; answer: boolean };
  "plugin:event|listen": { args: { event: EventName }; answer: number };
  "plugin:event|unlisten": { args: { event: EventName; eventId: number | null }; answer: null };
  /** Opens one of the providers' key pages in the desktop's browser; any other address is refused. */
  "plugin:shell|open": { args: { url: string }; answer: null };
  /** The page has the window's close request: the shell waits for its answer however long it takes. */
  "plugin:window|acknowledge_close": { args: { request: number }; answer: null };
  /** Closes the window, or keeps it. */
  "plugin:window|answer_close": { args: { request: number; close: boolean }; answer: null };
}

type AllCommands = BackendCommands & ShellCommands;

export type BackendCommandName = keyof BackendCommands;
export type CommandName = keyof AllCommands;
export type ArgsOf<K extends CommandName> = AllCommands[K]["args"];
export type AnswerOf<K extends CommandName> = AllCommands[K]["answer"];

/**
 * What follows the name in a call: a raw-body command takes its bytes and its
 * headers; a command whose arguments may all be left out may be called with
 * none; any other takes its arguments, and optionally headers.
 */
export type CallRest<K extends CommandName> = AllCommands[K] extends { headers: infer H }
  ? [args: Uint8Array, options: { headers: H }]
  : Record<string, never> extends ArgsOf<K>
    ? [args?: ArgsOf<K>, options?: { headers?: Record<string, string> }]
    : [args: ArgsOf<K>, options?: { headers?: Record<string, string>; json?: string }];

/**
 * Calls a backend command; rejects with the backend's message. Stores and
 * clients are handed one, so tests pass a fake or the real backend, and the
 * running app passes the bridge's `invoke`.
 */
export type CommandCall = <K extends BackendCommandName>(name: K, ...rest: CallRest<K>) => Promise<AnswerOf<K>>;

/** How the backend runs each command: on the thread that delivers it, or as a task. */
export type CommandMode = "sync" | "async";

/** Every backend command by name, with how it runs: the interface's half of the command list. */
export const BACKEND_COMMANDS = {
  get_video_info: "async",
  media_problem: "async",
  check_media_end: "async",
  detect_gpu: "async",
  get_video_filmstrip: "async",
  get_audio_waveform: "async",
  prepare_preview: "async",
  cancel_preview: "sync",
  list_projects: "sync",
  read_project: "sync",
  write_project: "sync",
  delete_project: "sync",
  copy_project_thumbnail: "sync",
  get_projects_stats: "sync",
  capture_project_thumbnail: "async",
  reveal_projects_dir: "async",
  get_fonts: "sync",
  import_font: "sync",
  remove_font: "sync",
  get_usage_history: "sync",
  get_usage_summary: "sync",
  record_export: "async",
  get_usage_reporting: "sync",
  set_usage_reporting: "sync",
  transcribe_whisper: "async",
  transcribe_cloud: "async",
  detect_speech: "async",
  get_installed_models: "async",
  download_whisper_model: "async",
  delete_whisper_model: "async",
  get_models_directory: "async",
  translate_words: "async",
  transliterate_words: "async",
  export_stream_start: "async",
  export_stream_frames: "async",
  export_stream_finish: "async",
  export_stream_cancel: "async",
  open_export: "async",
  reveal_export: "async",
  enhance_audio: "async",
  cancel_enhance: "sync",
  get_api_keys: "async",
  set_api_key: "async",
  delete_api_key: "async",
} as const satisfies { [K in BackendCommandName]: CommandMode };

// ---------------------------------------------------------------- events

export interface Events {
  "model-download-progress": ModelDownloadProgress;
  "export-progress": ExportProgress;
  "translate-progress": ChunkProgress;
  "transliterate-progress": ChunkProgress;
  "enhance-progress": EnhanceProgress;
  /** Files dragged over and dropped on the window, as the shell reports them (positions in physical pixels). */
  "morvela://drag-enter": { paths: string[]; position: DropPosition };
  "morvela://drag-over": { position: DropPosition };
  "morvela://drag-drop": { paths: string[]; position: DropPosition };
  "morvela://drag-leave": Record<string, never>;
  /** The window was asked to close (title bar, keys, desktop); acknowledge at once, then answer. */
  "morvela://close-requested": { request: number };
}

export type EventName = keyof Events;
export type PayloadOf<E extends EventName> = Events[E];
