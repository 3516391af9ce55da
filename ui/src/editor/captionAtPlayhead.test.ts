import { describe, expect, it } from "vitest";
import { CaptionPainter } from "../engine/painter";
import { captionIndexAt, highlightedCaptionIndex, wordAtTime } from "../model/captionAt";
import { buildCaptions } from "../model/captions";
import type { Word } from "../model/word";
import { defaultCaptionStyle, type CaptionStyle } from "../style/captionStyle";
import { FakeContext } from "../../test/canvasFakes";
import { w } from "../../test/subtitleFakes";
import { captionTargetOf } from "./editorState";
import { stepTarget } from "./edits/playheadCommands";

/** A word that begins a caption of its own. */
const first = (text: string, start: number, end: number) => w(text, start, end, { line_start: true });

// "one two six" 0–5 s, its second word spoken 1–3.5 s.
const OUTER = [w("one", 0, 1), w("two", 1, 3.5), w("six", 3.5, 5)];

/** What each reader names at t: -1 or null for none; a word as [caption, word index in the list]. */
interface Answers {
  painter: number;
  captionIndexAt: number;
  wordAtTime: [number, number] | null;
  list: number;
  target: number | null;
  up: number;
}

describe("every reader of the caption at t names the one the preview draws", () => {
  const rows: [string, Word[], Partial<CaptionStyle>, number, Answers][] = [
    [
      // The caption ending at t has given way to the one starting there.
      "a shared boundary",
      [w("a", 1, 1.5), w("b", 1.5, 2), first("c", 2, 2.5), w("d", 2.5, 3)],
      {},
      2,
      { painter: 1, captionIndexAt: 1, wordAtTime: [1, 2], list: 1, target: 1, up: 0 },
    ],
    [
      // The preview holds the first caption over the pause; the tools name none, and Up goes back to it.
      "a close-gaps pause",
      [w("a", 0, 1), first("b", 2, 3)],
      { close_gaps: true },
      1.5,
      { painter: 0, captionIndexAt: -1, wordAtTime: null, list: -1, target: null, up: 0 },
    ],
    [
      "a caption inside another",
      [...OUTER, first("in", 1.5, 2.9)],
      {},
      2,
      { painter: 1, captionIndexAt: 1, wordAtTime: [1, 3], list: 1, target: 1, up: 1 },
    ],
    [
      // A drag left the first caption ending at 4 s, the second starting at 2.5 s: the later one shows.
      "an overlap",
      [w("one", 0, 2), w("two", 2, 4), first("red", 2.5, 3.5), w("sky", 3.5, 4.5)],
      {},
      3.5,
      { painter: 1, captionIndexAt: 1, wordAtTime: [1, 3], list: 1, target: 1, up: 1 },
    ],
    [
      // A dash hidden by the clean-ups draws nothing: the outer caption shows through and the tools name it.
      "a cleaned-away caption inside another",
      [...OUTER, first("—", 1.5, 2.9)],
      { hide_punctuation: true },
      2,
      { painter: 0, captionIndexAt: 0, wordAtTime: [0, 1], list: 0, target: 0, up: 0 },
    ],
  ];

  it.each(rows)("%s", (_name, words, patch, t, answers) => {
    const style = { ...defaultCaptionStyle(), words_per_caption: 3, ...patch };
    const captions = buildCaptions(words, style.words_per_caption);
    const painter = new CaptionPainter(new FakeContext());
    painter.setWords(words);
    painter.setStyle(style);
    const word = wordAtTime(captions, t, style);
    const target = captionTargetOf(captions, null, t, style);
    expect({
      painter: painter.compose(t, { w: 1280, h: 720 })?.group ?? -1,
      captionIndexAt: captionIndexAt(captions, t, style),
      wordAtTime: word ? [word.captionIndex, word.wordIndex] : null,
      list: highlightedCaptionIndex(captions, t, style),
      target: target.targetCaption,
      up: stepTarget(captions, null, t, -1, style),
    }).toEqual(answers);
    // The footer's label and the clip mark read the same caption as Merge.
    expect(target.atPlayhead).toBe(answers.target);
  });
});
