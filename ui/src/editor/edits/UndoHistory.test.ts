import { describe, expect, it } from "vitest";
import type { Word } from "../../model/word";
import { UndoHistory, type EditorSnapshot } from "./UndoHistory";

const word = (text: string, start: number): Word => ({ text, start, end: start + 0.3, confidence: 1 });

function snapshot(words: Word[], over: Partial<EditorSnapshot> = {}): EditorSnapshot {
  return {
    words,
    romanizedWords: [],
    translatedWords: [],
    romanizedTranslatedWords: [],
    translatedSentences: [],
    style: { words_per_caption: 3 } as EditorSnapshot["style"],
    cuts: [],
    ...over,
  };
}

describe("UndoHistory", () => {
  it("gives every step back as it was recorded, through undo, redo and new steps after an undo", () => {
    // Each state is an edit of the one before: words retyped, inserted, removed, the whole list shifted, the style and cuts changed.
    const edits: ((s: EditorSnapshot, i: number) => EditorSnapshot)[] = [
      (s, i) => ({ ...s, words: s.words.map((w, k) => (k === i % s.words.length ? { ...w, text: `t${i}` } : w)) }),
      (s, i) => ({ ...s, words: [...s.words.slice(0, 2), word(`new${i}`, 0.5), ...s.words.slice(2)] }),
      (s) => ({ ...s, words: s.words.slice(1) }),
      (s) => ({ ...s, words: s.words.map((w) => ({ ...w, start: w.start + 0.1 })) }),
      (s, i) => ({ ...s, style: { ...s.style, font_size: 30 + i } }),
      (s, i) => ({ ...s, cuts: [...s.cuts, { start: i, end: i + 0.5 }], romanizedWords: [word(`r${i}`, 0)] }),
    ];
    let present = snapshot(Array.from({ length: 40 }, (_, i) => word(`w${i}`, i)));
    const states: EditorSnapshot[] = [];
    const history = new UndoHistory();
    for (let i = 0; i < 30; i++) {
      history.pushState(present, `step ${i}`);
      states.push(present);
      present = edits[i % edits.length](present, i);
    }
    const last = present;
    for (let i = 29; i >= 0; i--) {
      expect(history.undoLabel()).toBe(`step ${i}`);
      const entry = history.undo(present)!;
      expect(entry.state, `undo to ${i}`).toEqual(states[i]);
      present = entry.state;
    }
    expect(history.canUndo()).toBe(false);
    for (let i = 0; i < 30; i++) {
      const entry = history.redo(present)!;
      expect(entry.state).toEqual(i === 29 ? last : states[i + 1]);
      present = entry.state;
    }
    expect(history.canRedo()).toBe(false);
    // Ten back, one new step: the ten are gone from redo and the older steps still come back whole.
    for (let i = 0; i < 10; i++) present = history.undo(present)!.state;
    history.pushState(present, "fresh");
    expect(history.canRedo()).toBe(false);
    expect(history.undoCount).toBe(21);
    expect(history.undo(edits[0](present, 99))!.state).toEqual(states[20]);
    expect(history.undo(states[20])!.state).toEqual(states[19]);
  });
});
