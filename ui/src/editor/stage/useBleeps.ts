// The bleeped stretches of the open project, while the bleep is on and the media has sound.
import { useMemo } from "react";
import { bleepRanges } from "../../model/textCleanup";
import type { EditorState } from "../editorState";
import type { Editor } from "../types";
import { useEditorState } from "../useEditorState";

const selectWords = (s: EditorState) => s.doc.words;
const selectOn = (s: EditorState) =>
  !!s.doc.audio.bleep && s.doc.videoInfo !== null && s.doc.videoInfo.has_audio !== false;
const selectDuration = (s: EditorState) => s.doc.videoInfo?.duration ?? 0;

export function useBleeps(editor: Editor) {
  const words = useEditorState(editor, selectWords);
  const on = useEditorState(editor, selectOn);
  const duration = useEditorState(editor, selectDuration);
  return useMemo(() => (on ? bleepRanges(words, duration) : []), [on, words, duration]);
}
