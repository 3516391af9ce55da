// The preview stage in the editor: reads the open project from the editor
// store and sends the view's requests back to it; its caption drags and
// style changes go through the edit commands.
import { memo, useMemo } from "react";
import { shallowEqual } from "../../lib/store";
import { useBleeps } from "./useBleeps";
import { activeWordsOf, cleanedAudioOf, type EditorState } from "../editorState";
import type { Editor } from "../types";
import { useEditorState } from "../useEditorState";
import { PreviewStage } from "./PreviewStage";
import { previewPort } from "./previewSource";

const selectStage = (s: EditorState) => ({
  videoInfo: s.doc.videoInfo,
  words: activeWordsOf(s.doc),
  style: s.doc.style,
  cuts: s.doc.cuts,
  showCaptions: s.showCaptions,
  seekTime: s.seekTime,
  isLoading: s.isLoadingVideo,
  enhancedAudio: s.hearing === "enhanced" ? cleanedAudioOf(s) : null,
});

export const StageConnector = memo(function StageConnector({
  editor,
  active,
  fileOver,
}: {
  editor: Editor;
  active: boolean;
  fileOver: boolean;
}) {
  const view = useEditorState(editor, selectStage, shallowEqual);
  const bleeps = useBleeps(editor);
  const calls = useMemo(
    () => ({
      onShowCaptionsChange: editor.setShowCaptions,
      onSeekComplete: editor.seekComplete,
      onTimeUpdate: editor.timeUpdate,
      onStyleChange: editor.edits.onStyleChange,
      onCaptionDrag: (group: number, x: number, y: number) => editor.edits.onCaptionDrag(group, { x, y }),
      onPlayingChange: editor.setPlaying,
      onBrowse: () => void editor.browse(),
      onReframe: editor.reframe,
    }),
    [editor],
  );
  const preview = useMemo(() => previewPort(editor.store.services), [editor]);
  return (
    <PreviewStage
      {...view}
      {...calls}
      media={editor.media}
      bleeps={bleeps}
      fileOver={fileOver}
      active={active}
      preview={preview}
    />
  );
});
