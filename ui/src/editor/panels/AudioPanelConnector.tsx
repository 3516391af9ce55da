// The Audio tab in the editor: the sound clean-up, the cuts and the bleep of
// the open project, read from the editor store; its runs are the editor's.
import { memo, useMemo } from "react";
import { shallowEqual } from "../../lib/store";
import type { TimeRange } from "../../model/cuts";
import { countProfane } from "../../model/textCleanup";
import { activeWordsOf, cleanedAudioOf, type EditorState } from "../editorState";
import type { Editor } from "../types";
import { useEditorState } from "../useEditorState";
import { AudioPanel } from "./AudioPanel";

const selectPanel = (s: EditorState) => ({
  videoInfo: s.doc.videoInfo,
  words: activeWordsOf(s.doc),
  cuts: s.doc.cuts,
  speech: s.speech && s.speech.path === s.doc.videoPath ? s.speech.ranges : null,
  isDetecting: s.isDetecting,
  keepFillers: s.doc.keepFillers,
  audio: s.doc.audio,
  enhanceProgress: s.enhanceProgress,
  enhanceError: s.enhanceError,
  cleanedReady: cleanedAudioOf(s) !== null,
  hearing: s.hearing,
});
const selectTranscript = (s: EditorState) => s.doc.words;

export const AudioPanelConnector = memo(function AudioPanelConnector({ editor }: { editor: Editor }) {
  const { runs } = editor;
  const view = useEditorState(editor, selectPanel, shallowEqual);
  const transcript = useEditorState(editor, selectTranscript);
  const profaneCount = useMemo(() => countProfane(transcript), [transcript]);
  const calls = useMemo(
    () => ({
      onDetectSpeech: () => void runs.detectSpeech(),
      onCutSilences: (ranges: TimeRange[], count: number) => runs.cutSilences(ranges, count),
      onCutFillers: (fillers: ReadonlySet<string>) => runs.cutFillers(fillers),
      onRemoveCuts: runs.removeCuts,
      onOpenMediaTab: () => editor.setRailTab("media"),
      onCleanupChange: editor.changeCleanup,
      onRetryEnhance: runs.retryEnhance,
      onHearingChange: editor.setHearing,
    }),
    [editor, runs],
  );
  return <AudioPanel {...view} profaneCount={profaneCount} {...calls} />;
});
