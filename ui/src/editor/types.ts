// The open editor as its parts see it: one object, complete when it is made,
// and its managers as the other parts hold them (the edits and their undo
// history, the export runner, the runs, the saving). Types only, below every
// folder that uses them (the connectors, the bars, the stage, the timeline,
// the windows, the registered actions, the flows and the edits that make the
// managers), so none of them reaches up to where the editor is put together.
import type { Action, ActionRegistry } from "../lib/actions";
import type { Caption, ScriptMode } from "../model/captions";
import type { TimeRange } from "../model/cuts";
import type { FindOptions } from "../model/editing";
import type { MediaInfo, ReframeChoice } from "../model/media";
import type { SentenceEdit } from "../model/sentences";
import type { AudioSettings } from "../model/sound";
import type { LinePos, Word } from "../model/word";
import type { ChooseFn } from "../shell/ConfirmProvider";
import type { CaptionStyle, StylePatch } from "../style/captionStyle";
import type { EditorStore } from "./editorStore";
import type { EditorOverlays, EditorState, RailTab } from "./editorState";
import type { ExportSlot } from "./exportPort";
import type { MediaSlot } from "./mediaPort";

// ---------------------------------------------------------------- its managers

/** The undo history as the editor's parts read it (edits/UndoHistory.ts keeps the steps). */
export interface EditHistory {
  /** Tells the listener of every step recorded, undone or redone; gives its stop. */
  subscribe: (listener: () => void) => () => void;
  canUndo(): boolean;
  canRedo(): boolean;
  undoLabel(): string;
  redoLabel(): string;
  readonly undoCount: number;
}

/** How an edit made in a window went: "stale" when the list the window was built from was replaced meanwhile. */
export type EditOutcome = "applied" | "unchanged" | "stale";

/** The captions the Caption editor was opened over, and the list they were built from. */
export interface CaptionSource {
  words: readonly Word[];
  captions: readonly Caption[];
}

export interface EditCommands {
  readonly history: EditHistory;
  pushUndo: (label?: string) => void;
  onUndo: () => void;
  onRedo: () => void;
  onStyleChange: (patch: StylePatch) => void;
  onWordEdit: (index: number, text: string) => void;
  onBeginEdit: (label?: string) => void;
  onWordsChange: (words: Word[]) => void;
  /** The Caption editor's lines, one per caption of `from` (the current captions when left out). */
  onApply: (texts: readonly (string | null | undefined)[], from?: CaptionSource) => EditOutcome;
  onLineStyle: (caption: number, style: Partial<CaptionStyle>) => void;
  onClearLineStyle: (caption: number) => void;
  onMoveCaption: (caption: number, pos: LinePos) => void;
  onResetLinePosition: (caption: number) => void;
  onReplaceAll: (find: string, replacement: string, options: FindOptions) => number;
  onHeroWord: (caption: number, word: number | null, add?: boolean) => void;
  onRowBreak: (caption: number, word: number) => void;
  onSplit: () => void;
  onMergeCaption: (caption: number) => void;
  onMerge: () => void;
  onDeleteCaption: (caption: number) => void;
  onDelete: () => void;
  onDelayPreview: (ms: number) => void;
  onDelayCommit: () => void;
  onDelayScopeChange: (scope: "all" | "selected") => void;
  onReset: () => void;
  onSentenceEdit: (edit: SentenceEdit) => EditOutcome;
  onCaptionDrag: (caption: number, pos: LinePos) => void;
  heroAtPlayhead: (add: boolean) => void;
  rowBreakAtPlayhead: () => void;
  stepCaption: (direction: -1 | 1) => void;
  stepFrames: (n: number) => void;
  /** Ends an open caption-delay gesture: the base is dropped and the slider shows 0. */
  endDelayGesture: () => void;
  /** Starts the watcher that ends the gesture on outside word changes; gives its stop. */
  watch: () => () => void;
}

/** The editor's runs, each known from the start; their panels call them. */
export interface EditorRuns {
  translate: (target: string) => Promise<void>;
  setScriptMode: (mode: ScriptMode) => Promise<void>;
  retryEnhance: () => void;
  detectSpeech: () => Promise<void>;
  cutSilences: (ranges: TimeRange[], count: number) => void;
  cutFillers: (fillers: ReadonlySet<string>) => void;
  removeCuts: () => void;
  /** Starts the preview clean-up's watch; gives its stop. */
  watchPreviewCleanup: () => () => void;
}

/** The writes that keep the project on disk (flows/save.ts, the `Autosaver`). */
export interface EditorSaving {
  /** Runs the rule when one of its inputs changed (the playhead is not one). */
  onChange(state: EditorState, previous: EditorState | null): void;
  /** The rule itself; also run when the autosave setting changes. */
  evaluate(): void;
  /** At once, whatever the setting; nothing without media. */
  saveNow(): Promise<void>;
  /** A change still waiting for its timer is written now. */
  flush(): void;
  /** Once the writes asked for so far have ended, landed or failed. */
  settled(): Promise<void>;
  /** Whether what shows differs from what is on disk, once the writes under way have landed. */
  unsaved(): Promise<boolean>;
  /** What is not on disk yet is written at once; true once what shows is on disk. */
  writeBeforeClose(): Promise<boolean>;
  cancel(): void;
}

// ---------------------------------------------------------------- the editor

/** What an editor action reads when it is listed or run. */
export interface EditorActionContext {
  editor: Editor;
  /** The settings route. */
  openSettings: () => void;
  /** The application's theme now, and its switch from the shell; left out where there is no shell. */
  theme?: () => "light" | "dark";
  toggleTheme?: () => void;
}

export type EditorAction = Action<EditorActionContext>;

/**
 * The video and subtitle export the editor runs: the two starts it registers
 * in its export slot, the export dialog's buttons and the stop a window close
 * asks for.
 */
export interface ExportRunner {
  /** Chooses the output path, then runs the export. */
  onExport(): Promise<void>;
  saveSubtitles(format: string): Promise<void>;
  /** Asks the running exporter to stop; the run itself then closes the dialog. */
  cancel(): void;
  /** Stops a running export; resolves once it has ended and left no unfinished file. */
  stop(): Promise<void>;
  /** The same export again, to the same path and format, without a dialog. */
  retry(): Promise<void>;
  /** Drops the finished or failed run's record. */
  close(): void;
  /** Opens the result, or shows it in the file manager. */
  openResult(reveal?: boolean): Promise<void>;
}

/** The overlays the editor opens over its panels. */
export type EditorOverlay = keyof EditorOverlays;

export interface Editor {
  store: EditorStore;

  // Its managers.
  /** Every caption edit, each recording its undo step in `history`. */
  readonly edits: EditCommands;
  readonly history: EditHistory;
  /** Play and pause, through the port the preview stage registers while mounted. */
  readonly media: MediaSlot;
  /**
   * The export's gate: the keys, the palette and the top bar start an export
   * through it, and it is closed while no port is in (the editor registers
   * `exportRunner`'s two starts in it while it is open).
   */
  readonly exportSlot: ExportSlot;
  /** Runs the video and subtitle exports over the services' dialog, files and exporter. */
  readonly exportRunner: ExportRunner;
  /** The clean-up, speech detection, cuts, translation and the script switch. */
  readonly runs: EditorRuns;
  /** The writes that keep the project on disk. */
  readonly saving: EditorSaving;
  /** The registered actions the palette, the shortcuts and the menus list and run. */
  readonly registry: ActionRegistry<EditorActionContext>;

  /** Runs the opening steps and starts the watchers. */
  open: () => void;
  /** The view went away: timers stop, late answers are dropped. */
  close: () => void;
  /**
   * Starts what matters while the editor shows: the end of a caption-delay
   * gesture on outside changes and the preview's clean-up; gives its stop.
   */
  watchWhileShown: () => () => void;
  /** The autosave setting changed. */
  autosaveSettingChanged: () => void;
  /** The window is to close: writes or asks about what is not on disk; false keeps the window. */
  beforeWindowCloses: (choose: ChooseFn) => Promise<boolean>;

  /** Undo and redo act only while the editor is open (its view mounted). */
  canUndo: () => boolean;
  canRedo: () => boolean;
  undo: () => void;
  redo: () => void;

  setRailTab: (tab: RailTab) => void;
  setOverlay: (name: EditorOverlay, open: boolean) => void;
  /** The Caption editor over the current captions; nothing without words. */
  openCaptionEditor: () => void;
  /** The Sentence Editor over the transcript (and its translation); nothing without words. */
  openSentenceEditor: () => void;
  stageMedia: (path: string) => void;
  /** The start card's file choice: the file waits, staged, for "Create project". */
  chooseAndStage: () => Promise<void>;
  clearStaged: () => void;
  create: () => Promise<void>;
  /** Loads without asking (the file was chosen for this very purpose on the Media tab's empty drop zone). */
  loadMedia: (path: string) => Promise<boolean>;
  /** Replace, browsing and the palette's file choice: ask before clearing words. */
  replaceMedia: (path: string) => Promise<void>;
  chooseAndReplace: () => Promise<void>;
  browse: () => Promise<void>;
  dropFiles: (paths: readonly string[]) => Promise<void>;
  rename: (name: string) => void;
  saveNow: () => Promise<void>;
  /** Leaving the editor: refused while busy, else saves and runs `exit`. */
  leave: (exit: () => void) => void;
  setActive: (active: boolean) => void;
  transcribe: () => Promise<void>;

  setKeepFillers: (on: boolean) => void;
  setCleanTranscribe: (on: boolean) => void;
  setLanguage: (code: string) => void;
  setTranslateToEnglish: (on: boolean) => void;
  changeCleanup: (patch: Partial<AudioSettings>) => void;
  setHearing: (hearing: "enhanced" | "original") => void;
  setShowCaptions: (show: boolean) => void;
  setTarget: (target: "all" | "line") => void;
  selectCaption: (index: number | null) => void;
  setFindOpen: (open: boolean) => void;
  setDelayScope: (scope: "all" | "selected") => void;
  seek: (time: number) => void;
  seekComplete: () => void;
  timeUpdate: (time: number) => void;
  setPlaying: (playing: boolean) => void;
  reframe: (choice: ReframeChoice | null) => void;
  changeAudioFrame: (patch: Partial<Pick<MediaInfo, "width" | "height" | "background">>) => void;
}
