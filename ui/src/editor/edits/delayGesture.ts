// The caption-delay gesture: one base copy of the active words, shifted
// afresh for every slider position. The first movement records the undo step;
// letting go closes it, and the next movement records a new one, still from
// the same base. Any outside change of the words ends the gesture.
import { buildCaptions, WORD_LIST_KEYS } from "../../model/captions";
import { shiftWordTimes } from "../../model/editing";
import type { Word } from "../../model/word";
import { activeWordsOf, activeWordsPatch, wordsPerCaptionOf } from "../editorState";
import type { EditorStore } from "../editorStore";

export interface DelayGesture {
  /** Shows the captions `ms` later (earlier when negative), within ±1 s. */
  preview: (ms: number) => void;
  /** Closes the step; the next movement records a new one, still from the same base. */
  commit: () => void;
  /** Ends the gesture: the base is dropped and the slider shows 0. */
  end: () => void;
  /** Starts the watcher that ends the gesture on outside word changes; gives its stop. */
  watch: () => () => void;
}

export function createDelayGesture(store: EditorStore, pushUndo: (label: string) => void): DelayGesture {
  let delayBase: Word[] | null = null;
  let delayRecorded = false;
  let ownWrite = false;
  const doc = () => store.state.doc;

  const end = () => {
    delayBase = null;
    delayRecorded = false;
    if (store.state.delay !== 0) store.set({ delay: 0 });
  };

  // Any other change of the word lists or of which one is shown (transcription,
  // translation, a script switch, media loading, cuts, the timeline's own
  // writes) ends the gesture, and so does a new selection while the delay
  // applies to the selected caption alone.
  const watch = () =>
    store.subscribe((state, previous) => {
      if (ownWrite || (delayBase === null && !delayRecorded)) return;
      const listsChanged =
        state.doc.scriptMode !== previous.doc.scriptMode ||
        WORD_LIST_KEYS.some((k) => state.doc[k] !== previous.doc[k]);
      const scopeEnds =
        state.delayScope !== previous.delayScope ||
        (state.delayScope === "selected" && state.selectedCaption !== previous.selectedCaption);
      if (listsChanged || scopeEnds) end();
    });

  const preview = (ms: number) => {
    const d = Math.max(-1000, Math.min(1000, Math.round(ms)));
    if (!delayRecorded) {
      pushUndo("Caption delay");
      delayRecorded = true;
    }
    if (delayBase === null) delayBase = activeWordsOf(doc());
    let first = 0;
    let last = delayBase.length;
    const selected = store.state.selectedCaption;
    if (store.state.delayScope === "selected" && selected !== null) {
      const caption = buildCaptions(delayBase, wordsPerCaptionOf(doc().style))[selected];
      if (caption) {
        first = caption.startIndex;
        last = caption.startIndex + caption.words.length;
      }
    }
    const shifted = shiftWordTimes(delayBase, d, first, last);
    ownWrite = true;
    try {
      store.set({ delay: d, doc: { ...doc(), ...activeWordsPatch(doc(), shifted) } });
    } finally {
      ownWrite = false;
    }
  };

  return {
    preview,
    commit: () => {
      delayRecorded = false;
    },
    end,
    watch,
  };
}
