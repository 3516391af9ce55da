// The Captions tab in the editor: its slice of the open project and the
// playhead read from the editor store, its edits sent through the edit
// commands (each recording its undo step).
import { memo, useMemo } from "react";
import { shallowEqual } from "../../lib/store";
import { activeWordsOf, type EditorState } from "../editorState";
import type { Editor } from "../types";
import { useEditorState } from "../useEditorState";
import { CaptionsPanel } from "./CaptionsPanel";

const selectPanel = (s: EditorState) => ({
  words: activeWordsOf(s.doc),
  style: s.doc.style,
  language: s.doc.language,
  scriptMode: s.doc.scriptMode,
  captionsEnabled: s.showCaptions,
  selectedCaption: s.selectedCaption,
  delay: s.delay,
  delayScope: s.delayScope,
  canReset: s.doc.pristineWords !== null,
  canRegenerate: Boolean(s.doc.videoPath),
  isTranscribing: s.isTranscribing,
  findOpen: s.findOpen,
});
const selectTime = (s: EditorState) => s.currentTime;

export const CaptionsPanelConnector = memo(function CaptionsPanelConnector({ editor }: { editor: Editor }) {
  const commands = editor.edits;
  const view = useEditorState(editor, selectPanel, shallowEqual);
  // The list shows the playhead: the row and the word being spoken.
  const currentTime = useEditorState(editor, selectTime);
  const calls = useMemo(
    () => ({
      onCaptionsEnabledChange: editor.setShowCaptions,
      onStyleChange: commands.onStyleChange,
      onSeek: editor.seek,
      onWordEdit: commands.onWordEdit,
      onHeroWord: commands.onHeroWord,
      onRowBreak: commands.onRowBreak,
      onSelectCaption: editor.selectCaption,
      onDelayScopeChange: commands.onDelayScopeChange,
      onDelayPreview: commands.onDelayPreview,
      onDelayCommit: commands.onDelayCommit,
      onReset: commands.onReset,
      onRegenerate: () => void editor.transcribe(),
      onOpenEditor: editor.openSentenceEditor,
      onOpenCaptionEditor: editor.openCaptionEditor,
      onClearLineStyle: commands.onClearLineStyle,
      onFindOpenChange: editor.setFindOpen,
      onReplaceAll: commands.onReplaceAll,
    }),
    [editor, commands],
  );
  return <CaptionsPanel {...view} currentTime={currentTime} {...calls} />;
});
