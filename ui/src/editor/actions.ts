// The editor's action surface. Two halves:
//  - `EditorEntries`: typed operations that other parts of the editor provide
//    (undo, export, translation and script mode, clean-up and cuts, palette).
//    Each starts empty; an empty entry counts as disabled, and the controls
//    that run it are disabled with it, until its owner fills it in.
//  - `registry`: the editor's registered actions (id, label, key bindings, enabled,
//    run) that the palette, the shortcuts and the menus list and run. The
//    editor registers its own here; the other parts register theirs.
import { ActionRegistry, type Action } from "../lib/actions";
import { Versioned } from "../lib/versioned";
import type { ScriptMode } from "../model/captions";
import type { TimeRange } from "../model/cuts";
import type { Editor } from "./editor";
import { activeWordsOf, type EditorState, type RailTab } from "./editorState";
import { EDITOR_KEYS } from "./shortcuts";

/** What an editor action reads when it is listed or run. */
export interface EditorActionContext {
  editor: Editor;
  entries: EditorEntries;
  /** The settings route. */
  openSettings: () => void;
  /** The application's theme now, and its switch from the shell; left out where there is no shell. */
  theme?: () => "light" | "dark";
  toggleTheme?: () => void;
}

export type EditorAction = Action<EditorActionContext>;

interface EntryTypes {
  undo: [];
  redo: [];
  exportVideo: [];
  exportSubtitles: [format: string];
  translate: [target: string];
  setScriptMode: [mode: ScriptMode];
  retryEnhance: [];
  detectSpeech: [];
  cutSilences: [ranges: TimeRange[], count: number];
  cutFillers: [fillers: ReadonlySet<string>];
  removeCuts: [];
  openPalette: [];
  openShortcuts: [];
  /** The Caption editor over the current captions. */
  openCaptionEditor: [];
  /** The Sentence Editor over the transcript (and its translation). */
  openSentenceEditor: [];
}

export type EntryId = keyof EntryTypes;
type EntryRun<K extends EntryId> = (...args: EntryTypes[K]) => void | Promise<void>;

interface Entry<K extends EntryId> {
  run: EntryRun<K> | null;
  /** Extra condition besides being filled (for example "something to undo"). */
  when?: (state: EditorState) => boolean;
}

const ENTRY_IDS: readonly EntryId[] = [
  "undo",
  "redo",
  "exportVideo",
  "exportSubtitles",
  "translate",
  "setScriptMode",
  "retryEnhance",
  "detectSpeech",
  "cutSilences",
  "cutFillers",
  "removeCuts",
  "openPalette",
  "openShortcuts",
  "openCaptionEditor",
  "openSentenceEditor",
];

/** Views watch it (`getVersion`, `subscribe`) for entries filled or emptied. */
export class EditorEntries extends Versioned {
  private readonly table = new Map<EntryId, Entry<EntryId>>(ENTRY_IDS.map((id) => [id, { run: null }]));

  /** Fills an entry; gives the function that empties it again. */
  fill<K extends EntryId>(id: K, run: EntryRun<K>, when?: (state: EditorState) => boolean): () => void {
    const entry = { run, when } as unknown as Entry<EntryId>;
    this.table.set(id, entry);
    this.changed();
    return () => {
      if (this.table.get(id) !== entry) return;
      this.table.set(id, { run: null });
      this.changed();
    };
  }

  filled(id: EntryId): boolean {
    return this.table.get(id)?.run != null;
  }

  enabled(id: EntryId, state: EditorState): boolean {
    const entry = this.table.get(id);
    return entry?.run != null && (entry.when ? entry.when(state) : true);
  }

  /** Runs a filled, enabled entry; gives whether it ran. */
  call<K extends EntryId>(id: K, state: EditorState, ...args: EntryTypes[K]): boolean {
    const entry = this.table.get(id) as Entry<K> | undefined;
    if (!entry?.run || (entry.when && !entry.when(state))) return false;
    void entry.run(...args);
    return true;
  }
}

const TAB_ACTIONS: readonly { tab: RailTab; label: string; hint: string }[] = [
  { tab: "media", label: "Media", hint: "File, frame, transcription" },
  { tab: "text", label: "Captions", hint: "Transcript, clean-up, delay" },
  { tab: "audio", label: "Audio", hint: "Enhance voice, cut pauses and filler words, bleep" },
  { tab: "translate", label: "Translate", hint: "Translate or convert the script" },
];

/** The actions the editor itself provides: loading, transcribing, saving, settings and the tabs. */
export function editorOwnActions(): EditorAction[] {
  const state = (ctx: EditorActionContext) => ctx.editor.store.state;
  return [
    {
      id: "load",
      group: "Actions",
      label: (ctx) => (state(ctx).doc.videoInfo ? "Replace the media file…" : "Add a video or audio file…"),
      hint: "Media",
      run: (ctx) => void ctx.editor.browse(),
    },
    {
      id: "transcribe",
      group: "Actions",
      label: (ctx) => (activeWordsOf(state(ctx).doc).length > 0 ? "Transcribe again" : "Transcribe"),
      hint: "Media",
      enabled: (ctx) => Boolean(state(ctx).doc.videoPath) && !state(ctx).isTranscribing,
      run: (ctx) => void ctx.editor.transcribe(),
    },
    {
      id: "save",
      group: "Actions",
      label: "Save the project now",
      bindings: EDITOR_KEYS.save,
      run: (ctx) => void ctx.editor.saveNow(),
    },
    {
      id: "settings",
      group: "Actions",
      label: "Open Settings",
      hint: "Engines, models, API keys",
      run: (ctx) => ctx.openSettings(),
    },
    {
      id: "theme",
      group: "Actions",
      label: (ctx) => (ctx.theme?.() === "dark" ? "Switch to the light theme" : "Switch to the dark theme"),
      run: (ctx) => ctx.toggleTheme?.(),
    },
    ...TAB_ACTIONS.map(
      ({ tab, label, hint }): EditorAction => ({
        id: `tab-${tab}`,
        group: "Panels",
        label,
        hint,
        enabled: tab === "translate" ? (ctx) => state(ctx).doc.words.length > 0 : undefined,
        run: (ctx) => ctx.editor.setRailTab(tab),
      }),
    ),
  ];
}

/** The editor's registry with its own actions registered. */
export function editorActionRegistry(): ActionRegistry<EditorActionContext> {
  const registry = new ActionRegistry<EditorActionContext>();
  registry.register(...editorOwnActions());
  return registry;
}
