// The Translate tab in the editor: the script and translation state of the
// open project, read from the editor store; its runs are the editor's.
import { memo, useMemo } from "react";
import { shallowEqual } from "../../lib/store";
import type { ScriptMode } from "../../model/captions";
import type { EditorState } from "../editorState";
import type { Editor } from "../types";
import { useEditorState } from "../useEditorState";
import { ScriptPanel } from "./ScriptPanel";

const selectPanel = (s: EditorState) => ({
  hasWords: s.doc.words.length > 0,
  language: s.doc.language,
  scriptMode: s.doc.scriptMode,
  translationTargetLang: s.doc.translationTargetLang,
  isTransliterating: s.isTransliterating,
  transliterateProgress: s.transliterateProgress,
  isTranslating: s.isTranslating,
  translateProgress: s.translateProgress,
});

export const ScriptPanelConnector = memo(function ScriptPanelConnector({ editor }: { editor: Editor }) {
  const { runs } = editor;
  const view = useEditorState(editor, selectPanel, shallowEqual);
  const calls = useMemo(
    () => ({
      onOpenMedia: () => editor.setRailTab("media"),
      onScriptModeChange: (mode: ScriptMode) => void runs.setScriptMode(mode),
      onTranslate: (target: string) => void runs.translate(target),
    }),
    [editor, runs],
  );
  return <ScriptPanel {...view} {...calls} />;
});
