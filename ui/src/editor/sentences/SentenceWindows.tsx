// The two rewriting windows as the editor opens them: each reads the editor
// store and hands its edits to the edit commands, which record the undo step.
import { useState } from "react";
import { shallowEqual } from "../../lib/store";
import { activeWordsOf, editorCaptions, type EditorState } from "../editorState";
import type { Editor } from "../types";
import { useEditorState } from "../useEditorState";
import { CaptionEditor } from "./CaptionEditor";
import { SentenceEditor } from "./SentenceEditor";

interface WindowProps {
  editor: Editor;
}

const selectRtl = (s: EditorState) => Boolean(s.doc.style.rtl);
const selectLists = (s: EditorState) => ({
  activeWords: activeWordsOf(s.doc),
  originalWords: s.doc.words,
  translatedSentences: s.doc.translatedSentences,
  hasTranslation: s.doc.translatedWords.length > 0,
});
const selectTime = (s: EditorState) => s.currentTime;

export function CaptionEditorWindow({ editor }: WindowProps) {
  const { store } = editor;
  // The captions as they are when the window opens, and the list they come from.
  const [source] = useState(() => ({
    words: activeWordsOf(store.state.doc),
    captions: editorCaptions(store.state.doc),
    style: store.state.doc.style,
    at: store.state.currentTime,
  }));
  const rtl = useEditorState(editor, selectRtl);
  return (
    <CaptionEditor
      captions={source.captions}
      rtl={rtl}
      style={source.style}
      currentTime={source.at}
      onSeek={editor.seek}
      onApply={(texts) => editor.edits.onApply(texts, source)}
      onClose={() => editor.setOverlay("captionEditor", false)}
    />
  );
}

export function SentenceEditorWindow({ editor }: WindowProps) {
  const lists = useEditorState(editor, selectLists, shallowEqual);
  const currentTime = useEditorState(editor, selectTime);
  return (
    <SentenceEditor
      {...lists}
      currentTime={currentTime}
      onSeek={editor.seek}
      onSentenceEdit={editor.edits.onSentenceEdit}
      onClose={() => editor.setOverlay("sentenceEditor", false)}
    />
  );
}
