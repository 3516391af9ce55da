// The bleeped stretches of the open project, while the bleep is on and the media has sound.
import { useMemo } from "react";
import { useStore } from "../../lib/useStore";
import { bleepRanges } from "../../model/textCleanup";
import type { Editor } from "../editor";

export function useBleeps(editor: Editor) {
  const words = useStore(editor.store, (s) => s.doc.words);
  const on = useStore(editor.store, (s) => !!s.doc.audio.bleep && s.doc.videoInfo !== null && s.doc.videoInfo.has_audio !== false);
  const duration = useStore(editor.store, (s) => s.doc.videoInfo?.duration ?? 0);
  return useMemo(() => (on ? bleepRanges(words, duration) : []), [on, words, duration]);
}
