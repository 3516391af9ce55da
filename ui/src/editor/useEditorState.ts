// How every part of the editor reads its state: one selector per thing it
// shows, redrawn only when that changes (pass `shallowEqual` for a selector
// that builds a small record; the playhead has a selector of its own).
import { useStore } from "../lib/useStore";
import type { EditorState } from "./editorState";
import type { Editor } from "./types";

export function useEditorState<T>(
  editor: Editor,
  select: (state: EditorState) => T,
  isEqual?: (a: T, b: T) => boolean,
): T {
  return useStore(editor.store, select, isEqual);
}
