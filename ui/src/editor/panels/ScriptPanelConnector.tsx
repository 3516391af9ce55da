// The Translate tab in the editor: the script and translation state of the
// open project, read from the editor store; its runs go through the editor's
// entries.
import { memo, useMemo } from "react";
import { shallowEqual } from "../../lib/store";
import { useStore } from "../../lib/useStore";
import type { ScriptMode } from "../../model/captions";
import type { EditorState } from "../editorState";
import type { EditorParts } from "../parts";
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

export const ScriptPanelConnector = memo(function ScriptPanelConnector({ parts }: { parts: EditorParts }) {
  const { editor, entries } = parts;
  const { store } = editor;
  const view = useStore(store, selectPanel, shallowEqual);
  const calls = useMemo(
    () => ({
      onOpenMedia: () => editor.setRailTab("media"),
      onScriptModeChange: (mode: ScriptMode) => void entries.call("setScriptMode", store.state, mode),
      onTranslate: (target: string) => void entries.call("translate", store.state, target),
    }),
    [editor, entries, store],
  );
  return <ScriptPanel {...view} {...calls} />;
});
