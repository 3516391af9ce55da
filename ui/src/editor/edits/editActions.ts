// The registered actions built on the editor's managers: undo and redo, the
// caption commands, playback and navigation keys, export and subtitle keys,
// the find bar, the overlays. The palette, the shortcuts and the menus all
// read them from the editor's one registry.
import { SUBTITLE_FORMATS } from "../../subtitles/writers";
import { activeWordsOf, cleanedAudioOf, hasMedia, type EditorState } from "../editorState";
import { EDITOR_KEYS } from "../../shell/shortcuts";
import type { EditorAction, EditorActionContext } from "../types";

export function editActions(): EditorAction[] {
  const st = (ctx: EditorActionContext): EditorState => ctx.editor.store.state;
  const words = (ctx: EditorActionContext) => activeWordsOf(st(ctx).doc).length > 0;
  const edits = (ctx: EditorActionContext) => ctx.editor.edits;
  const seekBy = (ctx: EditorActionContext, dt: number) => {
    const duration = st(ctx).doc.videoInfo?.duration ?? 0;
    ctx.editor.seek(Math.min(Math.max(0, st(ctx).currentTime + dt), duration));
  };
  return [
    {
      id: "play",
      group: "Actions",
      label: (ctx) => (st(ctx).isPlaying ? "Pause" : "Play"),
      bindings: EDITOR_KEYS.play,
      // The stage's port plays the media; without it the key and the row are off.
      enabled: (ctx) => hasMedia(st(ctx)) && ctx.editor.media.registered,
      run: (ctx) => void ctx.editor.media.toggle(),
    },
    {
      id: "export",
      group: "Actions",
      label: "Export the video",
      bindings: EDITOR_KEYS.export,
      // Through the export slot: the key and the row are off while no port is in
      // it (the editor registers its own only while open) or there is nothing to export.
      enabled: (ctx) => ctx.editor.exportSlot.canExportVideo(),
      run: (ctx) => void ctx.editor.exportSlot.exportVideo(),
    },
    ...SUBTITLE_FORMATS.map((f): EditorAction => ({
      id: `subs-${f.value}`,
      group: "Actions",
      label: `Save subtitles as ${f.label}`,
      hint: `.${f.extension}`,
      bindings: f.value === "srt" ? EDITOR_KEYS["subs-srt"] : undefined,
      enabled: (ctx) => words(ctx) && ctx.editor.exportSlot.canSaveSubtitles(),
      run: (ctx) => void ctx.editor.exportSlot.saveSubtitles(f.value),
    })),
    {
      id: "undo",
      group: "Actions",
      label: "Undo",
      bindings: EDITOR_KEYS.undo,
      enabled: (ctx) => ctx.editor.canUndo(),
      run: (ctx) => ctx.editor.undo(),
    },
    {
      id: "redo",
      group: "Actions",
      label: "Redo",
      bindings: EDITOR_KEYS.redo,
      enabled: (ctx) => ctx.editor.canRedo(),
      run: (ctx) => ctx.editor.redo(),
    },
    {
      id: "split",
      group: "Actions",
      label: "Split caption at the playhead",
      hint: "Timeline",
      bindings: EDITOR_KEYS.split,
      enabled: words,
      run: (ctx) => edits(ctx).onSplit(),
    },
    {
      id: "merge",
      group: "Actions",
      label: "Merge caption with the next",
      hint: "Timeline",
      bindings: EDITOR_KEYS.merge,
      enabled: words,
      run: (ctx) => edits(ctx).onMerge(),
    },
    {
      id: "delete",
      group: "Actions",
      label: "Delete the selected caption",
      hint: "Timeline",
      bindings: EDITOR_KEYS.delete,
      enabled: (ctx) => st(ctx).selectedCaption !== null,
      run: (ctx) => edits(ctx).onDelete(),
    },
    {
      id: "find",
      group: "Actions",
      label: "Find and replace",
      hint: "Captions",
      bindings: EDITOR_KEYS.find,
      enabled: words,
      run: (ctx) => {
        ctx.editor.setRailTab("text");
        ctx.editor.setFindOpen(true);
      },
    },
    {
      id: "edit-all",
      group: "Actions",
      label: "Edit all captions",
      hint: "Captions",
      enabled: words,
      run: (ctx) => ctx.editor.openCaptionEditor(),
    },
    {
      id: "sentences",
      group: "Actions",
      label: "Edit sentences",
      hint: "Captions",
      enabled: words,
      run: (ctx) => ctx.editor.openSentenceEditor(),
    },
    {
      id: "reset",
      group: "Actions",
      label: "Reset captions to the original transcript",
      hint: "Captions",
      enabled: (ctx) => st(ctx).doc.pristineWords !== null,
      run: (ctx) => edits(ctx).onReset(),
    },
    {
      id: "show-captions",
      group: "Actions",
      label: (ctx) => (st(ctx).showCaptions ? "Hide captions in the preview" : "Show captions in the preview"),
      run: (ctx) => ctx.editor.setShowCaptions(!st(ctx).showCaptions),
    },
    {
      id: "shortcuts",
      group: "Actions",
      label: "Keyboard shortcuts",
      bindings: EDITOR_KEYS.shortcuts,
      run: (ctx) => ctx.editor.setOverlay("shortcuts", true),
    },
    // Reached by keys only.
    {
      id: "palette",
      label: "Search actions",
      bindings: EDITOR_KEYS.palette,
      run: (ctx) => ctx.editor.setOverlay("palette", true),
    },
    {
      id: "seek-back",
      label: "Back 1 second",
      bindings: EDITOR_KEYS["seek-back"],
      run: (ctx, e) => seekBy(ctx, e?.shiftKey ? -5 : -1),
    },
    {
      id: "seek-forward",
      label: "Forward 1 second",
      bindings: EDITOR_KEYS["seek-forward"],
      run: (ctx, e) => seekBy(ctx, e?.shiftKey ? 5 : 1),
    },
    {
      id: "frame-back",
      label: "One frame back",
      bindings: EDITOR_KEYS["frame-back"],
      run: (ctx, e) => edits(ctx).stepFrames(e?.shiftKey ? -10 : -1),
    },
    {
      id: "frame-forward",
      label: "One frame forward",
      bindings: EDITOR_KEYS["frame-forward"],
      run: (ctx, e) => edits(ctx).stepFrames(e?.shiftKey ? 10 : 1),
    },
    {
      id: "caption-previous",
      label: "Previous caption",
      bindings: EDITOR_KEYS["caption-previous"],
      run: (ctx) => edits(ctx).stepCaption(-1),
    },
    {
      id: "caption-next",
      label: "Next caption",
      bindings: EDITOR_KEYS["caption-next"],
      run: (ctx) => edits(ctx).stepCaption(1),
    },
    {
      id: "seek-start",
      label: "Go to the start",
      bindings: EDITOR_KEYS["seek-start"],
      run: (ctx) => ctx.editor.seek(0),
    },
    {
      id: "seek-end",
      label: "Go to the end",
      bindings: EDITOR_KEYS["seek-end"],
      run: (ctx) => ctx.editor.seek(st(ctx).doc.videoInfo?.duration ?? 0),
    },
    {
      id: "clear-selection",
      label: "Clear the selection",
      bindings: EDITOR_KEYS["clear-selection"],
      run: (ctx) => ctx.editor.selectCaption(null),
    },
    {
      id: "hero",
      label: "Hero word at the playhead",
      bindings: EDITOR_KEYS.hero,
      run: (ctx, e) => edits(ctx).heroAtPlayhead(Boolean(e?.shiftKey)),
    },
    {
      id: "line-break",
      label: "Line break at the playhead",
      bindings: EDITOR_KEYS["line-break"],
      run: (ctx) => edits(ctx).rowBreakAtPlayhead(),
    },
    {
      id: "hearing",
      label: "Compare the original and cleaned sound",
      bindings: EDITOR_KEYS.hearing,
      enabled: (ctx) => cleanedAudioOf(st(ctx)) !== null,
      run: (ctx) => ctx.editor.setHearing(st(ctx).hearing === "enhanced" ? "original" : "enhanced"),
    },
  ];
}
