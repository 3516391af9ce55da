// The template panel in the editor's right column: the open project's style,
// selection and apply target read from the editor store, and its changes sent
// through the editor's edit commands, so each records its undo step (a style
// change, a caption's own style, a cleared style or position).
import type { Caption } from "../../model/captions";
import { editorCaptions, type EditorState } from "../editorState";
import type { Editor } from "../types";
import { useEditorState } from "../useEditorState";
import { TemplateGallery } from "../../gallery/TemplateGallery";

/** The same line: the same first word and the very same word records. */
function sameCaption(a: Caption | null, b: Caption | null): boolean {
  if (a === b) return true;
  if (!a || !b || a.startIndex !== b.startIndex || a.words.length !== b.words.length) return false;
  return a.words.every((w, i) => w === b.words[i]);
}

const selectStyle = (s: EditorState) => s.doc.style;
const selectTarget = (s: EditorState) => s.target;
const selectSelected = (s: EditorState) => s.selectedCaption;
const selectLine = (s: EditorState) =>
  s.selectedCaption !== null ? (editorCaptions(s.doc)[s.selectedCaption] ?? null) : null;

export function EditorRightPanel({ editor }: { editor: Editor }) {
  const commands = editor.edits;
  const style = useEditorState(editor, selectStyle);
  const target = useEditorState(editor, selectTarget);
  const selected = useEditorState(editor, selectSelected);
  // Only the selected line: an edit elsewhere in the captions leaves the panel as it is.
  const line = useEditorState(editor, selectLine, sameCaption);

  return (
    <TemplateGallery
      style={style}
      onStyleChange={commands.onStyleChange}
      selectedCaption={line ? selected : null}
      selectedLine={line}
      target={target}
      onTargetChange={editor.setTarget}
      onLineStyle={commands.onLineStyle}
      onClearLineStyle={commands.onClearLineStyle}
      onResetLinePosition={commands.onResetLinePosition}
      onDeselect={() => editor.selectCaption(null)}
    />
  );
}
