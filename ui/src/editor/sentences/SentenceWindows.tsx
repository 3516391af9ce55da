// The two rewriting windows as the editor opens them: each reads the editor
// store and hands its edits to the edit commands, which record the undo step.
import { useState } from "react";
import { shallowEqual } from "../../lib/store";
import { useStore } from "../../lib/useStore";
import type { Editor } from "../editor";
import { activeWordsOf, editorCaptions, type EditorOverlays } from "../editorState";
import type { EditCommands } from "../history/editCommands";
import { CaptionEditor } from "./CaptionEditor";
import { SentenceEditor } from "./SentenceEditor";

interface WindowProps {
  editor: Editor;
  commands: EditCommands;
}

const closer = (editor: Editor, name: keyof EditorOverlays) => () =>
  editor.store.set({ overlays: { ...editor.store.state.overlays, [name]: false } });

export function CaptionEditorWindow({ editor, commands }: WindowProps) {
  const { store } = editor;
  // The captions as they are when the window opens, and the list they come from.
  const [source] = useState(() => ({ words: activeWordsOf(store.state.doc), captions: editorCaptions(store.state.doc), at: store.state.currentTime }));
  const rtl = useStore(store, (s) => Boolean(s.doc.style.rtl));
  return (
    <CaptionEditor
      captions={source.captions}
      rtl={rtl}
      currentTime={source.at}
      onSeek={editor.seek}
      onApply={(texts) => commands.onApply(texts, source)}
      onClose={closer(editor, "captionEditor")}
    />
  );
}

export function SentenceEditorWindow({ editor, commands }: WindowProps) {
  const { store } = editor;
  const lists = useStore(
    store,
    (s) => ({
      activeWords: activeWordsOf(s.doc),
      originalWords: s.doc.words,
      translatedSentences: s.doc.translatedSentences,
      hasTranslation: s.doc.translatedWords.length > 0,
    }),
    shallowEqual,
  );
  const currentTime = useStore(store, (s) => s.currentTime);
  return (
    <SentenceEditor
      {...lists}
      currentTime={currentTime}
      onSeek={editor.seek}
      onSentenceEdit={commands.onSentenceEdit}
      onClose={closer(editor, "sentenceEditor")}
    />
  );
}
