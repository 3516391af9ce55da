// Every change a user makes to the captions goes through one of these
// commands; each records its undo step before it changes anything, and
// records nothing when the word-list operation hands back the list it was
// given. The caption-delay gesture (delayGesture.ts) and the commands that act
// at the playhead (playheadCommands.ts) are parts of it.
import type { ScriptMode } from "../../model/captions";
import { plural } from "../../lib/plural";
import {
  addHeroWord,
  applyCaptionEdits,
  deleteCaption,
  mergeWithNext,
  replaceAll,
  setCaptionPosition,
  setCaptionStyle,
  setHeroWord,
  splitCaptionAt,
  toggleRowBreak,
} from "../../model/editing";
import { applySentenceEdit } from "../../model/sentences";
import type { LinePos, Word } from "../../model/word";
import { applyStylePatch, isEmptyPatch } from "../../style/captionStyle";
import {
  activeWordsOf,
  activeWordsPatch,
  captionTarget,
  editorCaptions,
  type EditorDocument,
  type EditorState,
  wordsPerCaptionOf,
} from "../editorState";
import type { EditorStore } from "../editorStore";
import { createDelayGesture } from "./delayGesture";
import { createPlayheadCommands, type EditMoves } from "./playheadCommands";
import type { EditCommands } from "../types";
import { UndoHistory, type EditorSnapshot } from "./UndoHistory";

export { frameStepTime, stepTarget, type EditMoves } from "./playheadCommands";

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

export type DragRoute = "line" | "style-from-line" | "style";

/** Where a caption dragged in the preview goes. */
export function dragRoute(state: EditorState, caption: number): DragRoute {
  if (state.target === "line") return "line";
  const own = Boolean(editorCaptions(state.doc)[caption]?.words[0]?.line_pos);
  if (own && state.selectedCaption === caption) return "style-from-line";
  return own ? "line" : "style";
}

export function createEditCommands(store: EditorStore, moves: EditMoves): EditCommands {
  const history = new UndoHistory();
  const info = (message: string) => store.services.toast.info(message);

  const doc = () => store.state.doc;
  const captions = () => editorCaptions(doc());
  const active = () => activeWordsOf(doc());
  const pushUndo = (label = "Edit") => history.pushState(snapshotOf(doc()), label);
  const delay = createDelayGesture(store, pushUndo);
  const endDelayGesture = delay.end;

  /** Records the step, ends the gesture and writes the new active list. */
  const commitWords = (label: string, list: Word[], extra: Partial<EditorState> = {}) => {
    pushUndo(label);
    endDelayGesture();
    store.set({ ...extra, doc: { ...doc(), ...activeWordsPatch(doc(), list) } });
  };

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
    const next =
      wi === null
        ? setHeroWord(list, caption, null)
        : add
          ? addHeroWord(list, caption, wi)
          : setHeroWord(list, caption, wi);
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
      info(
        `A caption holds up to ${wordsPerCaptionOf(doc().style)} words. Raise "Words per line" for longer captions.`,
      );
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
      const next = applyCaptionEdits(list, from ? from.captions : captions(), texts, wordsPerCaptionOf(doc().style));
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
      const result = replaceAll(active(), wordsPerCaptionOf(doc().style), find, replacement, options);
      if (result.count === 0) return 0;
      commitWords("Replace all", result.words);
      info(`Replaced ${plural(result.count, "match", "matches")}`);
      return result.count;
    },

    onHeroWord,
    onRowBreak,

    onSplit: () => {
      // The caption under the playhead, not the selection: a split selects its
      // second half, and playing on and splitting again must cut where the playhead is.
      const ci = captionTarget(store.state).atPlayhead;
      const list = active();
      const next = ci === null ? list : splitCaptionAt(list, captions()[ci], store.state.currentTime);
      if (ci === null || next === list) {
        info("Move the playhead between two words to split there");
        return;
      }
      commitWords("Split caption", next, { selectedCaption: ci + 1 });
    },
    onMergeCaption,
    onMerge: () => {
      const ci = captionTarget(store.state).targetCaption;
      if (ci !== null) onMergeCaption(ci);
    },
    onDeleteCaption,
    onDelete: () => {
      const ci = captionTarget(store.state).selected;
      if (ci !== null) onDeleteCaption(ci);
    },

    onDelayPreview: delay.preview,
    onDelayCommit: delay.commit,
    onDelayScopeChange: (delayScope) => store.set({ delayScope }),

    onReset: () => {
      const pristine = doc().pristineWords;
      if (!pristine) return;
      pushUndo("Reset captions");
      endDelayGesture();
      store.set({
        selectedCaption: null,
        doc: {
          ...doc(),
          words: pristine.slice(),
          romanizedWords: [],
          romanizedTranslatedWords: [],
          scriptMode: "native" as ScriptMode,
        },
      });
      info("Captions restored to the original transcript");
    },

    onSentenceEdit: (edit) => {
      const d = doc();
      const lists = {
        words: d.words,
        active: active(),
        translatedWords: d.translatedWords,
        translatedSentences: d.translatedSentences,
      };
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

    ...createPlayheadCommands(store, moves, { onHeroWord, onRowBreak }),
    endDelayGesture,
    watch: delay.watch,
  };
  return commands;
}
