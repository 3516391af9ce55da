import type { LineOverrides, LinePos } from "../style/captionStyle";

export type { LinePos };

/**
 * One transcribed word as the interface keeps it: the backend's word plus
 * marks of its own. A mark is present only while it is on; readers test the
 * keys for truth. Words may carry keys not named here: operations that change
 * a word copy them along.
 */
export interface Word extends LineOverrides {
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
}

/** The word record as the backend sends it. */
export type { PlainWord } from "../lib/commands";
