// The rail in the editor: the open tab, and Translate locked until there are
// transcribed words.
import { memo } from "react";
import { useStore } from "../../lib/useStore";
import type { Editor } from "../editor";
import type { RailTab } from "../editorState";
import { EditorRail } from "./EditorRail";

const LOCKED_WITHOUT_WORDS: readonly RailTab[] = ["translate"];
const NOTHING_LOCKED: readonly RailTab[] = [];

export const RailConnector = memo(function RailConnector({ editor }: { editor: Editor }) {
  const tab = useStore(editor.store, (s) => s.railTab);
  const locked = useStore(editor.store, (s) => (s.doc.words.length === 0 ? LOCKED_WITHOUT_WORDS : NOTHING_LOCKED));
  return <EditorRail active={tab} onChange={editor.setRailTab} lockedTabs={locked} />;
});
