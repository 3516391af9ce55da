// The Media tab, and the start card of a project without media: the media
// record and transcription choices of the open project read from the editor
// store, the engine from the settings.
import { memo, useMemo } from "react";
import { shallowEqual } from "../../lib/store";
import { useSettings } from "../../settings/SettingsProvider";
import type { EditorState } from "../editorState";
import type { Editor } from "../types";
import { useEditorState } from "../useEditorState";
import { MediaPanel } from "./MediaPanel";

const selectPanel = (s: EditorState) => ({
  videoInfo: s.doc.videoInfo,
  stagedMedia: s.stagedMedia,
  isLoadingVideo: s.isLoadingVideo,
  isTranscribing: s.isTranscribing,
  transcribeCleaning: s.transcribeCleaning,
  hasWords: s.doc.words.length > 0,
  language: s.doc.language,
  translateToEnglish: s.doc.translateToEnglish,
  keepFillers: s.doc.keepFillers,
  cleanTranscribe: s.doc.cleanTranscribe,
});

export interface MediaPanelConnectorProps {
  editor: Editor;
  /** "start": the card of a new project, whose file is staged before "Create project". */
  variant: "panel" | "start";
  fileOver: boolean;
  onOpenSettings: () => void;
}

export const MediaPanelConnector = memo(function MediaPanelConnector({
  editor,
  variant,
  fileOver,
  onOpenSettings,
}: MediaPanelConnectorProps) {
  const view = useEditorState(editor, selectPanel, shallowEqual);
  const { settings, activeModel, transcribeKey, updateSettings } = useSettings();
  const calls = useMemo(
    () => ({
      onReframe: editor.reframe,
      onAudioFrameChange: editor.changeAudioFrame,
      onLanguageChange: editor.setLanguage,
      onTranslateToEnglishChange: editor.setTranslateToEnglish,
      onKeepFillersChange: editor.setKeepFillers,
      onCleanTranscribeChange: editor.setCleanTranscribe,
      onTranscribe: () => void editor.transcribe(),
      onClearStaged: editor.clearStaged,
      onCreate: () => void editor.create(),
      onAutoTranscribeChange: (on: boolean) => updateSettings({ autoTranscribe: on }),
      onChooseFile:
        variant === "start"
          ? () => void editor.chooseAndStage()
          : // An empty drop zone loads at once; Replace asks before clearing words.
            () => void (editor.store.state.doc.videoInfo ? editor.chooseAndReplace() : editor.browse()),
    }),
    [editor, variant, updateSettings],
  );
  return (
    <MediaPanel
      variant={variant}
      {...view}
      fileOver={fileOver}
      source={settings.source}
      activeModel={activeModel}
      transcribeKey={transcribeKey}
      autoTranscribe={settings.autoTranscribe !== false}
      onOpenSettings={onOpenSettings}
      {...calls}
    />
  );
});
