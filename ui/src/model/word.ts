import type { CaptionStyle } from "../style/captionStyle";

/** A caption's own position: the centre of the block in percent of the frame. */
export interface LinePos {
  x: number;
  y: number;
}

/**
 * One transcribed word as the interface keeps it: the backend's word plus
 * marks of its own. A mark is present only while it is on; readers test the
 * keys for truth. Words may carry keys not named here: operations that change
 * a word copy them along.
 */
export interface Word {
  text: string;
  start: number;
  end: number;
  confidence: number;
  /** A caption must begin at this word. */
  line_start?: boolean;
  /** Inside its caption a new row begins here (ignored on a caption's first word). */
  row_break?: boolean;
  /** Marked for emphasis by the user. */
  hero?: boolean;
  /** Own style of the caption that begins at this word. */
  line_style?: Partial<CaptionStyle>;
  /** Own position of the caption that begins at this word. */
  line_pos?: LinePos;
}

/** The word record as the backend sends it. */
export interface PlainWord {
  text: string;
  start: number;
  end: number;
  confidence: number;
}
