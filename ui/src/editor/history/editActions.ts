// The registered actions built on the editor's managers: undo and redo, the
// caption commands, playback and navigation keys, export and subtitle keys,
// the find bar, the overlays. The palette, the shortcuts and the menus all
// read them from the editor's one registry.
import type { KeyBinding } from "../../lib/actions";
import { SUBTITLE_FORMATS } from "../../subtitles/writers";
import { activeWordsOf, cleanedAudioOf, hasMedia, type EditorState } from "../editorState";
import type { EditorAction, EditorActionContext } from "../types";

const key = (code: string, over: Partial<KeyBinding> = {}): KeyBinding => ({ code, ...over });
const ctrl = (code: string, shift?: boolean): KeyBinding => ({ code, ctrl: true, shift, inTextField: true });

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
      keys: "Space",
      bindings: [key("Space"), key("KeyK")],
      // The stage's port plays the media; without it the key and the row are off.
      enabled: (ctx) => hasMedia(st(ctx)) && ctx.editor.media.registered,
      run: (ctx) => void ctx.editor.media.toggle(),
    },
    {
      id: "export",
      group: "Actions",
      label: "Export the video",
      keys: "Ctrl+E",
      bindings: [ctrl("KeyE")],
      // The export dialog's port exports; without it the key and the row are off.
      enabled: (ctx) => ctx.editor.exports.canExportVideo(),
      run: (ctx) => void ctx.editor.exports.exportVideo(),
    },
    ...SUBTITLE_FORMATS.map(
      (f): EditorAction => ({
        id: `subs-${f.value}`,
        group: "Actions",
        label: `Save subtitles as ${f.label}`,
        hint: `.${f.extension}`,
        keys: f.value === "srt" ? "Ctrl+Shift+S" : undefined,
        bindings: f.value === "srt" ? [ctrl("KeyS", true)] : undefined,
        enabled: (ctx) => words(ctx) && ctx.editor.exports.canSaveSubtitles(),
        run: (ctx) => void ctx.editor.exports.saveSubtitles(f.value),
      }),
    ),
    {
      id: "undo",
      group: "Actions",
      label: "Undo",
      keys: "Ctrl+Z",
      bindings: [ctrl("KeyZ", false)],
      enabled: (ctx) => ctx.editor.canUndo(),
      run: (ctx) => ctx.editor.undo(),
    },
    {
      id: "redo",
      group: "Actions",
      label: "Redo",
      keys: "Ctrl+Y",
      bindings: [ctrl("KeyY"), ctrl("KeyZ", true)],
      enabled: (ctx) => ctx.editor.canRedo(),
      run: (ctx) => ctx.editor.redo(),
    },
    {
      id: "split",
      group: "Actions",
      label: "Split caption at the playhead",
      hint: "Timeline",
      keys: "S",
      bindings: [key("KeyS")],
      enabled: words,
      run: (ctx) => edits(ctx).onSplit(),
    },
    {
      id: "merge",
      group: "Actions",
      label: "Merge caption with the next",
      hint: "Timeline",
      keys: "M",
      bindings: [key("KeyM")],
      enabled: words,
      run: (ctx) => edits(ctx).onMerge(),
    },
    {
      id: "delete",
      group: "Actions",
      label: "Delete the selected caption",
      hint: "Timeline",
      keys: "Del",
      bindings: [key("Delete"), key("Backspace")],
      enabled: (ctx) => st(ctx).selectedCaption !== null,
      run: (ctx) => edits(ctx).onDelete(),
    },
    {
      id: "find",
      group: "Actions",
      label: "Find and replace",
      hint: "Captions",
      keys: "Ctrl+H",
      bindings: [ctrl("KeyH", false)],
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
      keys: "?",
      bindings: [{ key: "?" }],
      run: (ctx) => ctx.editor.setOverlay("shortcuts", true),
    },
    // Reached by keys only.
    { id: "palette", label: "Search actions", bindings: [ctrl("KeyK", false)], run: (ctx) => ctx.editor.setOverlay("palette", true) },
    { id: "seek-back", label: "Back 1 second", bindings: [key("ArrowLeft")], run: (ctx, e) => seekBy(ctx, e?.shiftKey ? -5 : -1) },
    { id: "seek-forward", label: "Forward 1 second", bindings: [key("ArrowRight")], run: (ctx, e) => seekBy(ctx, e?.shiftKey ? 5 : 1) },
    { id: "frame-back", label: "One frame back", bindings: [key("Comma")], run: (ctx, e) => edits(ctx).stepFrames(e?.shiftKey ? -10 : -1) },
    { id: "frame-forward", label: "One frame forward", bindings: [key("Period")], run: (ctx, e) => edits(ctx).stepFrames(e?.shiftKey ? 10 : 1) },
    { id: "caption-previous", label: "Previous caption", bindings: [key("ArrowUp")], run: (ctx) => edits(ctx).stepCaption(-1) },
    { id: "caption-next", label: "Next caption", bindings: [key("ArrowDown")], run: (ctx) => edits(ctx).stepCaption(1) },
    { id: "seek-start", label: "Go to the start", bindings: [key("Home")], run: (ctx) => ctx.editor.seek(0) },
    { id: "seek-end", label: "Go to the end", bindings: [key("End")], run: (ctx) => ctx.editor.seek(st(ctx).doc.videoInfo?.duration ?? 0) },
    { id: "clear-selection", label: "Clear the selection", bindings: [key("Escape", { keepDefault: true })], run: (ctx) => ctx.editor.selectCaption(null) },
    { id: "hero", label: "Hero word at the playhead", bindings: [key("KeyH")], run: (ctx, e) => edits(ctx).heroAtPlayhead(Boolean(e?.shiftKey)) },
    { id: "line-break", label: "Line break at the playhead", bindings: [key("KeyB")], run: (ctx) => edits(ctx).rowBreakAtPlayhead() },
    {
      id: "hearing",
      label: "Compare the original and cleaned sound",
      bindings: [key("KeyE")],
      enabled: (ctx) => cleanedAudioOf(st(ctx)) !== null,
      run: (ctx) => ctx.editor.setHearing(st(ctx).hearing === "enhanced" ? "original" : "enhanced"),
    },
  ];
}

/** Whether an overlay that takes the keys is open (the editor's shortcuts are off meanwhile). */
export function keysBlocked(state: EditorState): boolean {
  const o = state.overlays;
  return o.captionEditor || o.sentenceEditor || o.palette || o.shortcuts || state.job !== null;
}
