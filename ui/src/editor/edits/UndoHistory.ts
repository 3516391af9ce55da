// The editor's undo history: up to 50 named steps, each a snapshot of the
// edited content. Snapshots share word records with the live lists and with
// each other; that is safe only because no code changes a word record, a list
// or a style in place (every edit makes new ones). In tests and development
// builds the recorded values are frozen, so a write in place throws at once.
//
// Only the newest step of each stack keeps whole lists. An older step keeps,
// per list, the stretch where it differs from the step after it (found by
// record identity from both ends), so a word edit in a two-hour transcript
// holds one word, not another copy of twenty thousand slots; a step's whole
// lists are put back together when it becomes the newest again.
import { Versioned } from "../../lib/versioned";
import { WORD_LIST_KEYS, type WordListKey } from "../../model/captions";
import type { TimeRange } from "../../model/cuts";
import type { TranslatedSentence } from "../../model/projects";
import type { Word } from "../../model/word";
import type { CaptionStyle } from "../../style/captionStyle";
import type { EditHistory } from "../types";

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

type ListKey = WordListKey | "translatedSentences" | "cuts";
const LISTS: readonly ListKey[] = [...WORD_LIST_KEYS, "translatedSentences", "cuts"];

/** A list as the slots `from`..`from + size` of the next step's list replaced by `items`; none when it is that very list. */
interface ListChange {
  from: number;
  size: number;
  items: readonly unknown[];
}

/** A step kept against the step after it: the changed stretch of each list, and the style. */
interface Delta {
  lists: Partial<Record<ListKey, ListChange>>;
  style: CaptionStyle;
}

function listChange(older: readonly unknown[], newer: readonly unknown[]): ListChange | undefined {
  if (older === newer) return undefined;
  const shared = Math.min(older.length, newer.length);
  let head = 0;
  while (head < shared && older[head] === newer[head]) head++;
  let tail = 0;
  while (tail < shared - head && older[older.length - 1 - tail] === newer[newer.length - 1 - tail]) tail++;
  // A list changed throughout is kept as it is, so undoing gives that very list back.
  const items = head === 0 && tail === 0 ? older : older.slice(head, older.length - tail);
  return { from: head, size: newer.length - head - tail, items };
}

function deltaOf(older: EditorSnapshot, newer: EditorSnapshot): Delta {
  const lists: Delta["lists"] = {};
  for (const key of LISTS) {
    const change = listChange(older[key], newer[key]);
    if (change) lists[key] = change;
  }
  return { lists, style: older.style };
}

function undelta(delta: Delta, newer: EditorSnapshot): EditorSnapshot {
  const lists = {} as Record<ListKey, unknown[]>;
  for (const key of LISTS) {
    const change = delta.lists[key];
    const list = newer[key] as unknown[];
    if (!change) lists[key] = list;
    else if (change.from === 0 && change.size === list.length) lists[key] = change.items as unknown[];
    else lists[key] = list.slice(0, change.from).concat(change.items, list.slice(change.from + change.size));
  }
  return { ...(lists as unknown as Omit<EditorSnapshot, "style">), style: delta.style };
}

/**
 * A stack of named snapshots where only the top one is whole: pushing keeps
 * the previous top as its difference from the new one, popping rebuilds the
 * next one from the popped.
 */
class StepStack {
  private top: UndoEntry | null = null;
  /** Oldest first; each against the entry after it (the last against `top`). */
  private older: { delta: Delta; label: string }[] = [];

  get length(): number {
    return this.top ? this.older.length + 1 : 0;
  }

  get label(): string {
    return this.top?.label ?? "";
  }

  push(entry: UndoEntry, limit = Infinity): void {
    if (this.top) this.older.push({ delta: deltaOf(this.top.state, entry.state), label: this.top.label });
    this.top = entry;
    if (this.length > limit) this.older.shift();
  }

  pop(): UndoEntry | undefined {
    const entry = this.top;
    if (!entry) return undefined;
    const below = this.older.pop();
    this.top = below ? { state: guard(undelta(below.delta, entry.state)), label: below.label } : null;
    return entry;
  }
}

/** Views watch it (`getVersion`, `subscribe`) for steps recorded, undone or redone. */
export class UndoHistory extends Versioned implements EditHistory {
  private undoStack = new StepStack();
  private redoStack = new StepStack();

  pushState(state: EditorSnapshot, label = "Edit"): void {
    this.undoStack.push({ state: guard(state), label }, UNDO_LIMIT);
    this.redoStack = new StepStack();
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
    this.undoStack.push({ state: guard(present), label: entry.label }, UNDO_LIMIT);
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
    return this.undoStack.label;
  }

  redoLabel(): string {
    return this.redoStack.label;
  }

  get undoCount(): number {
    return this.undoStack.length;
  }
}
