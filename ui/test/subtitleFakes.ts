// Timed words and whole styles for the subtitle writers' tests.
import type { Word } from "../src/model/word";
import { defaultCaptionStyle, type CaptionStyle } from "../src/style/captionStyle";

/** A word spoken from `start` to `end`, with any marks in `extra`. */
export const w = (text: string, start: number, end: number, extra: Partial<Word> = {}): Word => ({
  text,
  start,
  end,
  confidence: 1,
  ...extra,
});

/** The default style with `patch` written over it. */
export const style = (patch: Partial<CaptionStyle> = {}): CaptionStyle => ({ ...defaultCaptionStyle(), ...patch });
