// The timeline in the editor: reads the open project from the editor store.
// The caption edits (drags, text, menus, the footer's tools) are handed in
// by the editing commands; until then they do nothing.
import { useStore } from "../../lib/useStore";
import { useBleeps } from "../stage/useBleeps";
import { bridgeCall } from "../../shell/bridgeCall";
import type { Word } from "../../model/word";
import type { Editor } from "../editor";
import { activeWordsOf, cleanedAudioOf, editorCaptions } from "../editorState";
import { Timeline, type TimelineProps } from "./Timeline";

export type TimelineEdits = Pick<
  TimelineProps,
  "onBeginEdit" | "onWordsChange" | "onSplit" | "onMerge" | "onDelete" | "onHeroWord" | "onRowBreak" | "onMergeCaption" | "onDeleteCaption"
>;

const nothing = () => {};
const NO_EDITS: TimelineEdits = {
  onBeginEdit: nothing,
  onWordsChange: (_words: Word[]) => {},
  onSplit: nothing,
  onMerge: nothing,
  onDelete: nothing,
  onHeroWord: nothing,
  onRowBreak: nothing,
  onMergeCaption: nothing,
  onDeleteCaption: nothing,
};

export function EditorTimeline({ editor, edits = NO_EDITS }: { editor: Editor; edits?: TimelineEdits }) {
  const { store } = editor;
  const info = useStore(store, (s) => s.doc.videoInfo);
  const words = useStore(store, (s) => activeWordsOf(s.doc));
  const style = useStore(store, (s) => s.doc.style);
  const cuts = useStore(store, (s) => s.doc.cuts);
  const currentTime = useStore(store, (s) => s.currentTime);
  const isPlaying = useStore(store, (s) => s.isPlaying);
  const selected = useStore(store, (s) => s.selectedCaption);
  const showCaptions = useStore(store, (s) => s.showCaptions);
  const cleaned = useStore(store, (s) => cleanedAudioOf(s));
  const captions = useStore(store, (s) => editorCaptions(s.doc));
  const bleeps = useBleeps(editor);
  const underPlayhead = captions.findIndex((c) => c.start <= currentTime && currentTime <= c.end);
  const target = selected ?? (underPlayhead >= 0 ? underPlayhead : null);
  return (
    <Timeline
      videoInfo={info}
      words={words}
      style={style}
      currentTime={currentTime}
      isPlaying={isPlaying}
      onSeek={editor.seek}
      onTogglePlay={() => void store.media.toggle()}
      selectedCaption={selected}
      onSelectCaption={editor.selectCaption}
      cuts={cuts}
      bleeps={bleeps}
      cleanedAudio={cleaned}
      targetCaption={target}
      canMerge={target !== null && target < captions.length - 1}
      captionsVisible={showCaptions}
      onCaptionsVisibleChange={editor.setShowCaptions}
      call={bridgeCall}
      {...edits}
    />
  );
}
