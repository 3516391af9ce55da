// The template panel in the editor's right column: the open project's style,
// selection and apply target read from the editor store, and its changes
// written back to the project (a caption's own style and position on the
// active word list).
import { useCallback } from "react";
import type { Editor } from "../editor/editor";
import { activeWordsOf, editorCaptions, type EditorDocument } from "../editor/editorState";
import { useStore } from "../lib/useStore";
import type { Caption } from "../model/captions";
import { setCaptionPosition, setCaptionStyle } from "../model/editing";
import type { Word } from "../model/word";
import { applyStylePatch, type CaptionStyle, type StylePatch } from "../style/captionStyle";
import { TemplateGallery } from "./TemplateGallery";

const WORD_LISTS = ["words", "romanizedWords", "translatedWords", "romanizedTranslatedWords"] as const;

/** The document field holding the list the captions are built from. */
function activeListKey(doc: EditorDocument): (typeof WORD_LISTS)[number] {
  const active = activeWordsOf(doc);
  return WORD_LISTS.find((key) => doc[key] === active) ?? "words";
}

export function EditorRightPanel({ editor }: { editor: Editor }) {
  const store = editor.store;
  const style = useStore(store, (s) => s.doc.style);
  const target = useStore(store, (s) => s.target);
  const selected = useStore(store, (s) => s.selectedCaption);
  const captions = useStore(store, (s) => editorCaptions(s.doc));
  const line = selected !== null ? (captions[selected] ?? null) : null;

  const onStyleChange = useCallback(
    (patch: StylePatch) => {
      const doc = store.state.doc;
      const next = applyStylePatch(doc.style, patch);
      if (next !== doc.style) store.updateDoc({ style: next });
    },
    [store],
  );
  const changeCaption = useCallback(
    (index: number, change: (words: Word[], caption: Caption) => Word[]) => {
      const doc = store.state.doc;
      const caption = editorCaptions(doc)[index];
      if (!caption) return;
      const words = activeWordsOf(doc);
      const next = change(words, caption);
      if (next !== words) store.updateDoc({ [activeListKey(doc)]: next });
    },
    [store],
  );

  return (
    <TemplateGallery
      style={style}
      onStyleChange={onStyleChange}
      selectedCaption={line ? selected : null}
      selectedLine={line}
      target={target}
      onTargetChange={editor.setTarget}
      onLineStyle={(i, own: Partial<CaptionStyle>) => changeCaption(i, (w, c) => setCaptionStyle(w, c, own))}
      onClearLineStyle={(i) => changeCaption(i, (w, c) => setCaptionStyle(w, c, null))}
      onResetLinePosition={(i) => changeCaption(i, (w, c) => setCaptionPosition(w, c, null))}
      onDeselect={() => editor.selectCaption(null)}
    />
  );
}
