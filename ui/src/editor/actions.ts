// The editor's action surface: every operation that menus, buttons, the
// palette and the keyboard reach, registered once with its label, keys and
// when it is enabled. Operations that other parts of the editor provide
// (undo, export, translation, clean-up and cuts) start empty: an empty entry
// is disabled, and its controls with it, until its owner fills it in.
import type { ScriptMode } from "../model/captions";
import type { TimeRange } from "../model/cuts";
import type { AudioSettings } from "../model/sound";
import type { EditorState } from "./editorState";

export interface EditorAction<A extends unknown[] = []> {
  id: string;
  label: string;
  /** "Ctrl+S", "Ctrl+Shift+S"; none for actions without a shortcut. */
  keys?: string;
  /** Extra condition besides being filled in. */
  when?: (state: EditorState) => boolean;
  run: ((...args: A) => void | Promise<void>) | null;
}

/** The typed entries; the editor fills its own, the other parts fill theirs. */
export interface EditorActionTable {
  save: EditorAction;
  transcribe: EditorAction;
  browse: EditorAction;
  openSettings: EditorAction;
  undo: EditorAction;
  redo: EditorAction;
  exportVideo: EditorAction;
  exportSubtitles: EditorAction<[format: string]>;
  translate: EditorAction<[target: string]>;
  setScriptMode: EditorAction<[mode: ScriptMode]>;
  changeCleanup: EditorAction<[patch: Partial<AudioSettings>]>;
  retryEnhance: EditorAction;
  detectSpeech: EditorAction;
  cutSilences: EditorAction<[ranges: TimeRange[], count: number]>;
  cutFillers: EditorAction<[fillers: ReadonlySet<string>]>;
  removeCuts: EditorAction;
  openPalette: EditorAction;
  openShortcuts: EditorAction;
}

export type EditorActionId = keyof EditorActionTable;

type Listener = () => void;

export class EditorActions {
  private readonly table: EditorActionTable;
  private listeners = new Set<Listener>();
  private version = 0;

  constructor() {
    const empty = <A extends unknown[] = []>(id: string, label: string, keys?: string): EditorAction<A> => ({ id, label, keys, run: null });
    this.table = {
      save: empty("save", "Save the project now", "Ctrl+S"),
      transcribe: empty("transcribe", "Transcribe"),
      browse: empty("browse", "Open a video or audio file"),
      openSettings: empty("openSettings", "Settings"),
      undo: empty("undo", "Undo", "Ctrl+Z"),
      redo: empty("redo", "Redo", "Ctrl+Y"),
      exportVideo: empty("exportVideo", "Export the video", "Ctrl+E"),
      exportSubtitles: empty<[string]>("exportSubtitles", "Save subtitles"),
      translate: empty<[string]>("translate", "Translate the captions"),
      setScriptMode: empty<[ScriptMode]>("setScriptMode", "Switch the script"),
      changeCleanup: empty<[Partial<AudioSettings>]>("changeCleanup", "Change the sound clean-up"),
      retryEnhance: empty("retryEnhance", "Clean the sound again"),
      detectSpeech: empty("detectSpeech", "Find pauses"),
      cutSilences: empty<[TimeRange[], number]>("cutSilences", "Cut pauses"),
      cutFillers: empty<[ReadonlySet<string>]>("cutFillers", "Cut filler words"),
      removeCuts: empty("removeCuts", "Remove cuts"),
      openPalette: empty("openPalette", "Search actions", "Ctrl+K"),
      openShortcuts: empty("openShortcuts", "Keyboard shortcuts", "?"),
    };
  }

  get<K extends EditorActionId>(id: K): EditorActionTable[K] {
    return this.table[id];
  }

  all(): EditorAction<never[]>[] {
    return Object.values(this.table) as EditorAction<never[]>[];
  }

  /** Fills an entry (or empties it with null); returns the function that empties it again. */
  fill<K extends EditorActionId>(id: K, run: EditorActionTable[K]["run"], when?: (state: EditorState) => boolean): () => void {
    const entry = this.table[id] as EditorAction<unknown[]>;
    entry.run = run as EditorAction<unknown[]>["run"];
    entry.when = when;
    this.changed();
    return () => {
      if (entry.run === run) {
        entry.run = null;
        entry.when = undefined;
        this.changed();
      }
    };
  }

  enabled(id: EditorActionId, state: EditorState): boolean {
    const entry = this.table[id];
    return entry.run !== null && (entry.when ? entry.when(state) : true);
  }

  /** Runs an entry when it is filled and enabled. */
  run<K extends EditorActionId>(id: K, state: EditorState, ...args: Parameters<NonNullable<EditorActionTable[K]["run"]>>): boolean {
    if (!this.enabled(id, state)) return false;
    void (this.table[id].run as (...a: unknown[]) => unknown)(...args);
    return true;
  }

  /** The entry whose keys match a key press, if any. */
  forKeys(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">): EditorActionId | null {
    const pressed = keysOf(event);
    for (const [id, entry] of Object.entries(this.table) as [EditorActionId, EditorAction<never[]>][]) {
      if (entry.keys && entry.keys === pressed) return id;
    }
    return null;
  }

  /** For views: a number that changes whenever an entry is filled or emptied. */
  getVersion = (): number => this.version;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private changed(): void {
    this.version += 1;
    for (const l of [...this.listeners]) l();
  }
}

/** "Ctrl+Shift+S" for a key press; a single printable key stays as it is ("?"). */
export function keysOf(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">): string {
  const parts: string[] = [];
  if (event.ctrlKey || event.metaKey) parts.push("Ctrl");
  if (event.altKey) parts.push("Alt");
  const key = event.key.length === 1 ? event.key.toUpperCase() : event.key;
  if (event.shiftKey && parts.length > 0) parts.push("Shift");
  if (parts.length === 0) return event.key;
  return [...parts, key].join("+");
}
