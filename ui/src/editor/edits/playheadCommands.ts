// The commands that act where the playhead is: the hero word and the line
// break at the playhead, stepping from caption to caption and frame by frame.
import { captionIndexAt, wordAtTime } from "../../model/captionAt";
import type { Caption } from "../../model/captions";
import type { CaptionStyle } from "../../style/captionStyle";
import { activeWordsOf, editorCaptions } from "../editorState";
import type { EditorStore } from "../editorStore";

/** The moves of the playhead and the selection the navigation commands make, as the editor makes them. */
export interface EditMoves {
  seek: (time: number) => void;
  selectCaption: (index: number | null) => void;
}

/**
 * Previous or next caption from the selection, or from the playhead without
 * one; -1 when there is none. Up goes to the start of the caption under the
 * playhead (`captionIndexAt` under `style`: the one the preview draws).
 */
export function stepTarget(
  captions: readonly Caption[],
  selected: number | null,
  t: number,
  direction: -1 | 1,
  style?: CaptionStyle,
): number {
  if (captions.length === 0) return -1;
  if (selected !== null) return selected + direction;
  if (direction > 0) return captions.findIndex((c) => c.start > t + 0.001);
  const at = captionIndexAt(captions, t, style);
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

const NO_WORD = "Move the playhead onto a caption word first";

export interface PlayheadCommands {
  heroAtPlayhead: (add: boolean) => void;
  rowBreakAtPlayhead: () => void;
  stepCaption: (direction: -1 | 1) => void;
  stepFrames: (n: number) => void;
}

/** The caption edits the playhead commands end in. */
export interface PlayheadEdits {
  onHeroWord: (caption: number, word: number | null, add?: boolean) => void;
  onRowBreak: (caption: number, word: number) => void;
}

export function createPlayheadCommands(
  store: EditorStore,
  moves: EditMoves,
  { onHeroWord, onRowBreak }: PlayheadEdits,
): PlayheadCommands {
  const info = (message: string) => store.services.toast.info(message);
  const doc = () => store.state.doc;
  const captions = () => editorCaptions(doc());
  const active = () => activeWordsOf(doc());
  // The word the preview shows at the playhead.
  const wordAtPlayhead = (all: readonly Caption[]) => wordAtTime(all, store.state.currentTime, doc().style);
  return {
    heroAtPlayhead: (add) => {
      const at = wordAtPlayhead(captions());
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
      const at = wordAtPlayhead(all);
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
      const { selectedCaption, currentTime } = store.state;
      const target = stepTarget(all, selectedCaption, currentTime, direction, doc().style);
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
  };
}
