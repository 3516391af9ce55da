// The Audio tab in the editor: the sound clean-up, the cuts and the bleep of
// the open project, read from the editor store; its runs go through the
// editor's entries.
import { memo, useMemo } from "react";
import { shallowEqual } from "../../lib/store";
import { useStore } from "../../lib/useStore";
import type { TimeRange } from "../../model/cuts";
import { countProfane } from "../../model/textCleanup";
import { activeWordsOf, cleanedAudioOf, type EditorState } from "../editorState";
import type { EditorParts } from "../parts";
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

export const AudioPanelConnector = memo(function AudioPanelConnector({ parts }: { parts: EditorParts }) {
  const { editor, entries } = parts;
  const { store } = editor;
  const view = useStore(store, selectPanel, shallowEqual);
  const transcript = useStore(store, selectTranscript);
  const profaneCount = useMemo(() => countProfane(transcript), [transcript]);
  const calls = useMemo(
    () => ({
      onDetectSpeech: () => void entries.call("detectSpeech", store.state),
      onCutSilences: (ranges: TimeRange[], count: number) => void entries.call("cutSilences", store.state, ranges, count),
      onCutFillers: (fillers: ReadonlySet<string>) => void entries.call("cutFillers", store.state, fillers),
      onRemoveCuts: () => void entries.call("removeCuts", store.state),
      onOpenMediaTab: () => editor.setRailTab("media"),
      onCleanupChange: editor.changeCleanup,
      onRetryEnhance: () => void entries.call("retryEnhance", store.state),
      onHearingChange: editor.setHearing,
    }),
    [editor, entries, store],
  );
  return <AudioPanel {...view} profaneCount={profaneCount} {...calls} />;
});
