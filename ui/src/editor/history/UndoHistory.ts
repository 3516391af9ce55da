// The editor's undo history: up to 50 named steps, each a snapshot of the
// edited content. Snapshots share word records with the live lists and with
// each other; that is safe only because no code changes a word record, a list
// or a style in place (every edit makes new ones). In tests and development
// builds the recorded values are frozen, so a write in place throws at once.
import type { TimeRange } from "../../model/cuts";
import type { TranslatedSentence } from "../../model/projects";
import type { Word } from "../../model/word";
import type { CaptionStyle } from "../../style/captionStyle";

export interface EditorSnapshot {
  words: Word[];
  romanizedWords: Word[];
  translatedWords: Word[];
  romanizedTranslatedWords: Word[];
  /** Kept with the words, so undoing a sentence edit restores the sentence as well. */
  translatedSentences: TranslatedSentence[];
  style: CaptionStyle;
  cuts: TimeRange[];
}

export interface UndoEntry {
  state: EditorSnapshot;
  label: string;
}

export const UNDO_LIMIT = 50;

const FREEZE = Boolean(import.meta.env?.DEV) || import.meta.env?.MODE === "test";

function freezeDeep<T>(value: T): T {
  if (value === null || typeof value !== "object" || Object.isFrozen(value)) return value;
  Object.freeze(value);
  for (const key of Object.keys(value as object)) freezeDeep((value as Record<string, unknown>)[key]);
  return value;
}

function freezeList<T>(list: T[]): void {
  if (Object.isFrozen(list)) return;
  for (const item of list) freezeDeep(item);
  Object.freeze(list);
}

/** Makes the snapshot's values read-only (tests and development builds). */
function guard(snapshot: EditorSnapshot): EditorSnapshot {
  if (!FREEZE) return snapshot;
  freezeList(snapshot.words);
  freezeList(snapshot.romanizedWords);
  freezeList(snapshot.translatedWords);
  freezeList(snapshot.romanizedTranslatedWords);
  freezeList(snapshot.translatedSentences);
  freezeList(snapshot.cuts);
  freezeDeep(snapshot.style);
  return Object.freeze(snapshot);
}

export class UndoHistory {
  private undoStack: UndoEntry[] = [];
  private redoStack: UndoEntry[] = [];
  private readonly listeners = new Set<() => void>();
  private version = 0;

  pushState(state: EditorSnapshot, label = "Edit"): void {
    this.undoStack.push({ state: guard(state), label });
    if (this.undoStack.length > UNDO_LIMIT) this.undoStack.shift();
    this.redoStack = [];
    this.changed();
  }

  /** Takes the last step back; the present state goes onto the redo stack under the same label. */
  undo(present: EditorSnapshot): UndoEntry | undefined {
    const entry = this.undoStack.pop();
    if (!entry) return undefined;
    this.redoStack.push({ state: guard(present), label: entry.label });
    this.changed();
    return entry;
  }

  redo(present: EditorSnapshot): UndoEntry | undefined {
    const entry = this.redoStack.pop();
    if (!entry) return undefined;
    this.undoStack.push({ state: guard(present), label: entry.label });
    this.changed();
    return entry;
  }

  canUndo(): boolean {
    return this.undoStack.length > 0;
  }

  canRedo(): boolean {
    return this.redoStack.length > 0;
  }

  undoLabel(): string {
    return this.undoStack[this.undoStack.length - 1]?.label ?? "";
  }

  redoLabel(): string {
    return this.redoStack[this.redoStack.length - 1]?.label ?? "";
  }

  get undoCount(): number {
    return this.undoStack.length;
  }

  /** For views: changes whenever a step is recorded, undone or redone. */
  getVersion = (): number => this.version;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  private changed(): void {
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  }
}
