// The timeline in the editor: reads the open project from the editor store;
// the caption edits (drags, text, menus, the footer's tools) go through the
// edit commands, each recording its undo step. The filmstrip and the waveform
// are asked for through the editor's own command call.
import { memo, useMemo } from "react";
import { shallowEqual } from "../../lib/store";
import { useBleeps } from "../stage/useBleeps";
import { activeWordsOf, captionTargetOf, cleanedAudioOf, editorCaptions, type EditorState } from "../editorState";
import type { Editor } from "../types";
import { useEditorState } from "../useEditorState";
import { Timeline } from "./Timeline";

const selectTimeline = (s: EditorState) => ({
  videoInfo: s.doc.videoInfo,
  words: activeWordsOf(s.doc),
  style: s.doc.style,
  cuts: s.doc.cuts,
  isPlaying: s.isPlaying,
  selectedCaption: s.selectedCaption,
  captionsVisible: s.showCaptions,
  cleanedAudio: cleanedAudioOf(s),
  captions: editorCaptions(s.doc),
});
const selectTime = (s: EditorState) => s.currentTime;

export const TimelineConnector = memo(function TimelineConnector({ editor }: { editor: Editor }) {
  const { captions, ...view } = useEditorState(editor, selectTimeline, shallowEqual);
  // The playhead, and the caption under it.
  const currentTime = useEditorState(editor, selectTime);
  const bleeps = useBleeps(editor);
  const calls = useMemo(() => {
    const edits = editor.edits;
    return {
      onSeek: editor.seek,
      onTogglePlay: () => void editor.media.toggle(),
      onSelectCaption: editor.selectCaption,
      onCaptionsVisibleChange: editor.setShowCaptions,
      onBeginEdit: edits.onBeginEdit,
      onWordsChange: edits.onWordsChange,
      onSplit: edits.onSplit,
      onMerge: edits.onMerge,
      onDelete: edits.onDelete,
      onHeroWord: edits.onHeroWord,
      onRowBreak: edits.onRowBreak,
      onMergeCaption: edits.onMergeCaption,
      onDeleteCaption: edits.onDeleteCaption,
    };
  }, [editor]);
  const { targetCaption, canMerge, atPlayhead } = captionTargetOf(
    captions,
    view.selectedCaption,
    currentTime,
    view.style,
  );
  return (
    <Timeline
      {...view}
      {...calls}
      currentTime={currentTime}
      bleeps={bleeps}
      targetCaption={targetCaption}
      canMerge={canMerge}
      captionAtPlayhead={atPlayhead}
      call={editor.store.services.call}
    />
  );
});
