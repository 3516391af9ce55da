// The rail in the editor: the open tab, and Translate locked until there are
// transcribed words.
import { memo } from "react";
import type { EditorState, RailTab } from "../editorState";
import type { Editor } from "../types";
import { useEditorState } from "../useEditorState";
import { EditorRail } from "./EditorRail";

const LOCKED_WITHOUT_WORDS: readonly RailTab[] = ["translate"];
const NOTHING_LOCKED: readonly RailTab[] = [];
const selectTab = (s: EditorState) => s.railTab;
const selectLocked = (s: EditorState) => (s.doc.words.length === 0 ? LOCKED_WITHOUT_WORDS : NOTHING_LOCKED);

export const RailConnector = memo(function RailConnector({ editor }: { editor: Editor }) {
  const tab = useEditorState(editor, selectTab);
  const locked = useEditorState(editor, selectLocked);
  return <EditorRail active={tab} onChange={editor.setRailTab} lockedTabs={locked} />;
});
