// Every change a user makes to the captions goes through one of these
// commands; each records its undo step before it changes anything, and
// records nothing when the word-list operation hands back the list it was
// given. The caption-delay gesture lives here too: one base copy of the
// active words, shifted afresh for every slider position.
import { buildCaptions, captionIndexAt, wordAtTime, type Caption, type ScriptMode } from "../../model/captions";
import {
  addHeroWord,
  applyCaptionEdits,
  deleteCaption,
  mergeWithNext,
  replaceAll,
  setCaptionPosition,
  setCaptionStyle,
  setHeroWord,
  shiftWordTimes,
  splitCaptionAt,
  toggleRowBreak,
  type FindOptions,
} from "../../model/editing";
import { applySentenceEdit, type SentenceEdit } from "../../model/sentences";
import type { LinePos, Word } from "../../model/word";
import { applyStylePatch, isEmptyPatch, type CaptionStyle, type StylePatch } from "../../style/captionStyle";
import { activeWordsOf, editorCaptions, type EditorDocument, type EditorState } from "../editorState";
import type { EditorStore } from "../editorStore";
import { UndoHistory, type EditorSnapshot } from "./UndoHistory";

type ListKey = "words" | "romanizedWords" | "translatedWords" | "romanizedTranslatedWords";
const LIST_KEYS: readonly ListKey[] = ["words", "romanizedWords", "translatedWords", "romanizedTranslatedWords"];

export function snapshotOf(doc: EditorDocument): EditorSnapshot {
  return {
    words: doc.words,
    romanizedWords: doc.romanizedWords,
    translatedWords: doc.translatedWords,
    romanizedTranslatedWords: doc.romanizedTranslatedWords,
    translatedSentences: doc.translatedSentences,
    style: doc.style,
    cuts: doc.cuts,
  };
}

/** The list the active words come from: the script mode's own, or `words` when that one is empty. */
export function activeListKey(doc: EditorDocument): ListKey {
  const own: Record<string, ListKey> = {
    roman: "romanizedWords",
    translated: "translatedWords",
    "translated-roman": "romanizedTranslatedWords",
  };
  const key = own[doc.scriptMode];
  return key && doc[key].length > 0 ? key : "words";
}

/** A patch writing `list` where the active words come from. */
export function activeWordsPatch(doc: EditorDocument, list: Word[]): Partial<EditorDocument> {
  return { [activeListKey(doc)]: list };
}

/** The caption a key or palette command acts on: the selection, else the caption under the playhead. */
export function targetCaption(state: EditorState): number | null {
  if (state.selectedCaption !== null) return state.selectedCaption;
  const at = captionIndexAt(editorCaptions(state.doc), state.currentTime);
  return at >= 0 ? at : null;
}

/** Previous or next caption from the selection, or from the playhead without one; -1 when there is none. */
export function stepTarget(captions: readonly Caption[], selected: number | null, t: number, direction: -1 | 1): number {
  if (captions.length === 0) return -1;
  if (selected !== null) return selected + direction;
  if (direction > 0) return captions.findIndex((c) => c.start > t + 0.001);
  const at = captionIndexAt(captions, t);
  if (at >= 0 && t - captions[at].start > 0.25) return at;
  for (let i = captions.length - 1; i >= 0; i--) if (captions[i].start < t - 0.001) return i;
  return -1;
}

/** The playhead `n` frames on: whole frames at the media's rate (30 when unknown), within the media. */
export function frameStepTime(t: number, n: number, fps: number | undefined, duration: number): number {
  const rate = fps && fps > 0 ? fps : 30;
  const next = (Math.round(t * rate) + n) / rate;
  return Math.min(Math.max(0, next), Math.max(0, duration));
}

export type DragRoute = "line" | "style-from-line" | "style";

/** Where a caption dragged in the preview goes. */
export function dragRoute(state: EditorState, caption: number): DragRoute {
  if (state.target === "line") return "line";
  const own = Boolean(editorCaptions(state.doc)[caption]?.words[0]?.line_pos);
  if (own && state.selectedCaption === caption) return "style-from-line";
  return own ? "line" : "style";
}

/** How an edit made in a window went: "stale" when the list the window was built from was replaced meanwhile. */
export type EditOutcome = "applied" | "unchanged" | "stale";

/** The captions the Caption editor was opened over, and the list they were built from. */
export interface CaptionSource {
  words: readonly Word[];
  captions: readonly Caption[];
}

export interface EditCommands {
  readonly history: UndoHistory;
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

const NO_WORD = "Move the playhead onto a caption word first";

/** The moves of the playhead and the selection the navigation commands make, as the editor makes them. */
export interface EditMoves {
  seek: (time: number) => void;
  selectCaption: (index: number | null) => void;
}

export function createEditCommands(store: EditorStore, moves: EditMoves): EditCommands {
  const history = new UndoHistory();
  const info = (message: string) => store.services.toast.info(message);
  let delayBase: Word[] | null = null;
  let delayRecorded = false;
  let ownWrite = false;

  const doc = () => store.state.doc;
  const captions = () => editorCaptions(doc());
  const active = () => activeWordsOf(doc());
  const pushUndo = (label = "Edit") => history.pushState(snapshotOf(doc()), label);

  const endDelayGesture = () => {
    delayBase = null;
    delayRecorded = false;
    if (store.state.delay !== 0) store.set({ delay: 0 });
  };

  /** Records the step, ends the gesture and writes the new active list. */
  const commitWords = (label: string, list: Word[], extra: Partial<EditorState> = {}) => {
    pushUndo(label);
    endDelayGesture();
    store.set({ ...extra, doc: { ...doc(), ...activeWordsPatch(doc(), list) } });
  };

  // Any other change of the word lists or of which one is shown (transcription,
  // translation, a script switch, media loading, cuts, the timeline's own
  // writes) ends the gesture, and so does a new selection while the delay
  // applies to the selected caption alone.
  const watch = () => store.subscribe((state, previous) => {
    if (ownWrite || (delayBase === null && !delayRecorded)) return;
    const listsChanged = state.doc.scriptMode !== previous.doc.scriptMode || LIST_KEYS.some((k) => state.doc[k] !== previous.doc[k]);
    const scopeEnds =
      state.delayScope !== previous.delayScope ||
      (state.delayScope === "selected" && state.selectedCaption !== previous.selectedCaption);
    if (listsChanged || scopeEnds) endDelayGesture();
  });

  const applyEntry = (entry: { state: EditorSnapshot; label: string } | undefined, verb: string) => {
    if (!entry) return;
    const s = entry.state;
    endDelayGesture();
    store.updateDoc({
      words: s.words,
      romanizedWords: s.romanizedWords,
      translatedWords: s.translatedWords,
      romanizedTranslatedWords: s.romanizedTranslatedWords,
      translatedSentences: s.translatedSentences,
      style: s.style,
      cuts: s.cuts,
    });
    info(`${verb}: ${entry.label}`);
  };

  const onHeroWord = (ci: number, wi: number | null, add = false) => {
    const caption = captions()[ci];
    if (!caption) return;
    const list = active();
    const next = wi === null ? setHeroWord(list, caption, null) : add ? addHeroWord(list, caption, wi) : setHeroWord(list, caption, wi);
    if (next === list) return;
    commitWords(wi === null ? "Clear hero word" : add ? "Add to hero" : "Make hero word", next);
  };

  const onRowBreak = (ci: number, wi: number) => {
    const caption = captions()[ci];
    if (!caption) return;
    const list = active();
    const next = toggleRowBreak(list, caption, wi);
    if (next === list) return;
    commitWords(list[wi]?.row_break ? "Remove line break" : "Break line", next);
  };

  const onMergeCaption = (ci: number) => {
    const all = captions();
    const caption = all[ci];
    if (!caption || !all[ci + 1]) return;
    const list = active();
    const next = mergeWithNext(list, caption, all[ci + 1]);
    if (next === list) {
      info(`A caption holds up to ${doc().style.words_per_caption} words. Raise "Words per line" for longer captions.`);
      return;
    }
    commitWords("Merge captions", next, { selectedCaption: ci });
  };

  const onDeleteCaption = (ci: number) => {
    const caption = captions()[ci];
    if (!caption) return;
    commitWords("Delete caption", deleteCaption(active(), caption), { selectedCaption: null });
  };

  const setPosition = (ci: number, pos: LinePos | null, label: string) => {
    const caption = captions()[ci];
    if (!caption) return;
    commitWords(label, setCaptionPosition(active(), caption, pos));
  };

  const commands: EditCommands = {
    history,
    pushUndo,
    onUndo: () => applyEntry(history.undo(snapshotOf(doc())), "Undo"),
    onRedo: () => applyEntry(history.redo(snapshotOf(doc())), "Redo"),

    onStyleChange: (patch) => {
      if (isEmptyPatch(patch)) return;
      pushUndo("Style change");
      store.updateDoc({ style: applyStylePatch(doc().style, patch) });
    },

    onWordEdit: (index, text) => {
      const list = active();
      const word = list[index];
      const trimmed = text.trim();
      // An empty text would leave an invisible word in its slot: it cancels instead.
      if (!word || trimmed === "" || trimmed === word.text) return;
      const next = list.slice();
      next[index] = { ...word, text: trimmed };
      commitWords("Edit word", next);
    },

    onBeginEdit: (label) => {
      pushUndo(label || "Edit");
      endDelayGesture();
    },
    onWordsChange: (list) => store.updateDoc(activeWordsPatch(doc(), list)),

    onApply: (texts, from) => {
      const list = active();
      // Captions of a replaced list would splice the wrong words.
      if (from && from.words !== list) return "stale";
      const next = applyCaptionEdits(list, from ? from.captions : captions(), texts, doc().style.words_per_caption);
      if (next === list) return "unchanged";
      commitWords("Edit captions", next);
      return "applied";
    },

    onLineStyle: (ci, style) => {
      const caption = captions()[ci];
      if (caption) commitWords("Style one caption", setCaptionStyle(active(), caption, style));
    },
    onClearLineStyle: (ci) => {
      const caption = captions()[ci];
      if (caption) commitWords("Clear caption style", setCaptionStyle(active(), caption, null));
    },
    onMoveCaption: (ci, pos) => setPosition(ci, pos, "Move one caption"),
    onResetLinePosition: (ci) => setPosition(ci, null, "Reset caption position"),

    onReplaceAll: (find, replacement, options) => {
      const result = replaceAll(active(), doc().style.words_per_caption, find, replacement, options);
      if (result.count === 0) return 0;
      commitWords("Replace all", result.words);
      info(`Replaced ${result.count} ${result.count === 1 ? "match" : "matches"}`);
      return result.count;
    },

    onHeroWord,
    onRowBreak,

    onSplit: () => {
      const all = captions();
      const ci = captionIndexAt(all, store.state.currentTime);
      const list = active();
      const next = ci >= 0 ? splitCaptionAt(list, all[ci], store.state.currentTime) : list;
      if (next === list) {
        info("Move the playhead between two words to split there");
        return;
      }
      commitWords("Split caption", next, { selectedCaption: ci + 1 });
    },
    onMergeCaption,
    onMerge: () => {
      const ci = targetCaption(store.state);
      if (ci !== null) onMergeCaption(ci);
    },
    onDeleteCaption,
    onDelete: () => {
      const ci = store.state.selectedCaption;
      if (ci !== null) onDeleteCaption(ci);
    },

    onDelayPreview: (ms) => {
      const d = Math.max(-1000, Math.min(1000, Math.round(ms)));
      if (!delayRecorded) {
        pushUndo("Caption delay");
        delayRecorded = true;
      }
      if (delayBase === null) delayBase = active();
      let first = 0;
      let end = delayBase.length;
      const selected = store.state.selectedCaption;
      if (store.state.delayScope === "selected" && selected !== null) {
        const caption = buildCaptions(delayBase, doc().style.words_per_caption)[selected];
        if (caption) {
          first = caption.startIndex;
          end = caption.startIndex + caption.words.length;
        }
      }
      const shifted = shiftWordTimes(delayBase, d, first, end);
      ownWrite = true;
      try {
        store.set({ delay: d, doc: { ...doc(), ...activeWordsPatch(doc(), shifted) } });
      } finally {
        ownWrite = false;
      }
    },
    // Closes the step; the next movement records a new one, still from the same base.
    onDelayCommit: () => {
      delayRecorded = false;
    },
    onDelayScopeChange: (delayScope) => store.set({ delayScope }),

    onReset: () => {
      const pristine = doc().pristineWords;
      if (!pristine) return;
      pushUndo("Reset captions");
      endDelayGesture();
      store.set({
        selectedCaption: null,
        doc: { ...doc(), words: pristine.slice(), romanizedWords: [], romanizedTranslatedWords: [], scriptMode: "native" as ScriptMode },
      });
      info("Captions restored to the original transcript");
    },

    onSentenceEdit: (edit) => {
      const d = doc();
      const lists = { words: d.words, active: active(), translatedWords: d.translatedWords, translatedSentences: d.translatedSentences };
      const result = applySentenceEdit(lists, edit);
      if (!result) return "unchanged";
      if (result.stale) return "stale";
      const patch: Partial<EditorDocument> = {};
      if (result.words) patch.words = result.words;
      if (result.active) Object.assign(patch, activeWordsPatch(d, result.active));
      if (result.translatedWords) patch.translatedWords = result.translatedWords;
      if (result.translatedSentences) patch.translatedSentences = result.translatedSentences;
      pushUndo("Sentence edit");
      endDelayGesture();
      store.updateDoc(patch);
      return "applied";
    },

    onCaptionDrag: (ci, pos) => {
      switch (dragRoute(store.state, ci)) {
        case "line":
          store.set({ selectedCaption: ci });
          setPosition(ci, pos, "Move one caption");
          return;
        case "style-from-line": {
          const caption = captions()[ci];
          pushUndo("Style change");
          endDelayGesture();
          store.set({
            doc: {
              ...doc(),
              style: applyStylePatch(doc().style, { x: pos.x, y: pos.y }),
              ...activeWordsPatch(doc(), setCaptionPosition(active(), caption, null)),
            },
          });
          return;
        }
        case "style":
          commands.onStyleChange({ x: pos.x, y: pos.y });
      }
    },

    heroAtPlayhead: (add) => {
      const at = wordAtTime(captions(), store.state.currentTime);
      if (!at) {
        info(NO_WORD);
        return;
      }
      const hero = Boolean(active()[at.wordIndex]?.hero);
      if (hero && !add) onHeroWord(at.captionIndex, null);
      else if (!hero) onHeroWord(at.captionIndex, at.wordIndex, add);
    },

    rowBreakAtPlayhead: () => {
      const all = captions();
      const at = wordAtTime(all, store.state.currentTime);
      if (!at) {
        info(NO_WORD);
        return;
      }
      if (all[at.captionIndex].startIndex === at.wordIndex) {
        info("Move the playhead to the word that should start the new line");
        return;
      }
      onRowBreak(at.captionIndex, at.wordIndex);
    },

    stepCaption: (direction) => {
      const all = captions();
      const target = stepTarget(all, store.state.selectedCaption, store.state.currentTime, direction);
      if (target < 0 || target >= all.length) return;
      moves.selectCaption(target);
      moves.seek(all[target].start);
    },

    stepFrames: (n) => {
      store.media.pause();
      // From the frame the picture stopped on: while it played, the time updates lag behind it.
      const from = store.media.time() ?? store.state.currentTime;
      const info = doc().videoInfo;
      moves.seek(frameStepTime(from, n, info?.fps, info?.duration ?? 0));
    },

    endDelayGesture,
    watch,
  };
  return commands;
}
