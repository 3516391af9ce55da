// The template panel in the editor's right column: the open project's style,
// selection and apply target read from the editor store, and its changes sent
// through the editor's edit commands, so each records its undo step (a style
// change, a caption's own style, a cleared style or position).
import type { Caption } from "../../model/captions";
import type { Editor } from "../editor";
import { editorCaptions } from "../editorState";
import type { EditCommands } from "../history/editCommands";
import { useStore } from "../../lib/useStore";
import { TemplateGallery } from "../../gallery/TemplateGallery";

/** The same line: the same first word and the very same word records. */
function sameCaption(a: Caption | null, b: Caption | null): boolean {
  if (a === b) return true;
  if (!a || !b || a.startIndex !== b.startIndex || a.words.length !== b.words.length) return false;
  return a.words.every((w, i) => w === b.words[i]);
}

export type RightPanelEdits = Pick<EditCommands, "onStyleChange" | "onLineStyle" | "onClearLineStyle" | "onResetLinePosition">;

export function EditorRightPanel({ editor, commands }: { editor: Editor; commands: RightPanelEdits }) {
  const store = editor.store;
  const style = useStore(store, (s) => s.doc.style);
  const target = useStore(store, (s) => s.target);
  const selected = useStore(store, (s) => s.selectedCaption);
  // Only the selected line: an edit elsewhere in the captions leaves the panel as it is.
  const line = useStore(store, (s) => (s.selectedCaption !== null ? (editorCaptions(s.doc)[s.selectedCaption] ?? null) : null), sameCaption);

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
