// The preview stage in the editor: reads the open project from the editor
// store and sends the view's requests back to it.
import { useStore } from "../../lib/useStore";
import { useBleeps } from "./useBleeps";
import type { CaptionStyle } from "../../style/captionStyle";
import type { Editor } from "../editor";
import { activeWordsOf, cleanedAudioOf } from "../editorState";
import { PreviewStage } from "./PreviewStage";

export interface StageEdits {
  onStyleChange: (patch: Partial<CaptionStyle>) => void;
  onCaptionDrag: (group: number, x: number, y: number) => void;
}

const NO_EDITS: StageEdits = { onStyleChange: () => {}, onCaptionDrag: () => {} };

export function EditorStage({ editor, active, fileOver, edits = NO_EDITS }: { editor: Editor; active: boolean; fileOver: boolean; edits?: StageEdits }) {
  const { store } = editor;
  const info = useStore(store, (s) => s.doc.videoInfo);
  const words = useStore(store, (s) => activeWordsOf(s.doc));
  const style = useStore(store, (s) => s.doc.style);
  const cuts = useStore(store, (s) => s.doc.cuts);
  const showCaptions = useStore(store, (s) => s.showCaptions);
  const seekTime = useStore(store, (s) => s.seekTime);
  const isLoading = useStore(store, (s) => s.isLoadingVideo);
  const cleaned = useStore(store, (s) => (s.hearing === "enhanced" ? cleanedAudioOf(s) : null));
  const bleeps = useBleeps(editor);
  return (
    <PreviewStage
      videoInfo={info}
      words={words}
      style={style}
      showCaptions={showCaptions}
      onShowCaptionsChange={editor.setShowCaptions}
      seekTime={seekTime}
      onSeekComplete={editor.seekComplete}
      onTimeUpdate={editor.timeUpdate}
      onStyleChange={edits.onStyleChange}
      onCaptionDrag={edits.onCaptionDrag}
      media={store.media}
      onPlayingChange={editor.setPlaying}
      isLoading={isLoading}
      onBrowse={() => void editor.browse()}
      fileOver={fileOver}
      onReframe={editor.reframe}
      cuts={cuts}
      bleeps={bleeps}
      enhancedAudio={cleaned}
      active={active}
    />
  );
}
