import { describe, expect, it } from "vitest";
import type { KeyLike } from "../../lib/actions";
import { newProjectData, newProjectMeta } from "../../model/projects";
import { fakeBackend, openEditor, probe, words } from "../../../test/editorFakes";
import type { EditorActionContext } from "../actions";
import { createEditor } from "../editor";
import { keysBlocked } from "../editorState";

function setup() {
  const backend = fakeBackend();
  const data = {
    ...newProjectData("p1"),
    videoPath: "/v.mp4",
    videoInfo: probe("/v.mp4"),
    words: words("one", "two", "three", "four"),
  };
  const editor = openEditor({ meta: { ...newProjectMeta("p1", "T"), videoPath: "/v.mp4" }, data }, backend);
  const cmd = editor.edits;
  const exported: string[] = [];
  editor.exportSlot.register({ exportVideo: () => void exported.push("video"), saveSubtitles: () => {} });
  const registry = editor.registry;
  const ctx: EditorActionContext = { editor, openSettings: () => {} };
  const press = (code: string, mods: Partial<KeyLike> = {}, inTextField = false) => {
    let suppressed = false;
    const event: KeyLike = {
      code,
      key: code,
      ctrlKey: false,
      metaKey: false,
      altKey: false,
      shiftKey: false,
      ...mods,
      preventDefault: () => (suppressed = true),
    };
    const decision = registry.decideKey(event, { inTextField, overlayOpen: keysBlocked(editor.store.state) });
    registry.handleKey(event, ctx, { inTextField, overlayOpen: keysBlocked(editor.store.state) });
    return { id: decision?.id ?? null, suppressed };
  };
  return { editor, cmd, press, exported, registry, ctx };
}

describe("editor keys", () => {
  it("follow the key table", () => {
    const e = setup();
    e.editor.seek(0.7);
    expect(e.press("KeyS", { key: "s" }, true)).toEqual({ id: null, suppressed: false }); // types in the field
    expect(e.cmd.history.undoCount).toBe(0);
    expect(e.press("KeyS", { key: "s", ctrlKey: true }, true)).toEqual({ id: "save", suppressed: true });
    expect(e.press("KeyS", { key: "s" })).toEqual({ id: "split", suppressed: true });
    expect(e.cmd.history.undoLabel()).toBe("Split caption");
    expect(e.press("KeyZ", { ctrlKey: true }, true).id).toBe("undo");
    expect(e.cmd.history.canRedo()).toBe(true);
    expect(e.press("KeyZ", { ctrlKey: true, shiftKey: true }).id).toBe("redo");
    expect(e.press("Slash", { key: "?", shiftKey: true }).id).toBe("shortcuts"); // by character
    expect(e.editor.store.state.overlays.shortcuts).toBe(true);
    expect(e.press("KeyS")).toEqual({ id: null, suppressed: false }); // an overlay is open
    e.editor.store.set({ overlays: { ...e.editor.store.state.overlays, shortcuts: false } });
    expect(e.press("KeyK", { key: "л" }).id).toBe("play"); // by physical key on any layout
    expect(e.press("Escape")).toEqual({ id: "clear-selection", suppressed: false });
    expect(e.press("KeyS", { altKey: true }).id).toBe(null);
  });

  it("Space and K play and pause through the stage's port; without a port the play row is disabled and the keys do nothing", () => {
    const e = setup();
    const play = () => e.registry.rows(e.ctx).find((r) => r.id === "play")!;
    let toggles = 0;
    expect(play().disabled).toBe(true);
    expect(e.press("Space")).toEqual({ id: "play", suppressed: true });
    const unregister = e.editor.store.media.register({ toggle: () => void toggles++, pause: () => {} });
    expect(play().disabled).toBe(false);
    e.press("Space");
    e.press("KeyK");
    expect(toggles).toBe(2);
    play().run();
    expect(toggles).toBe(3);
    e.editor.store.set({ isPlaying: true });
    expect(play().label).toBe("Pause");
    unregister();
    e.press("Space");
    expect(toggles).toBe(3);
    expect(play().disabled).toBe(true);
  });

  it("export and subtitle rows are on only while a port is in the export slot; undo and redo act only while the editor is open", () => {
    const backend = fakeBackend();
    const data = {
      ...newProjectData("p2"),
      videoPath: "/v.mp4",
      videoInfo: probe("/v.mp4"),
      words: words("one", "two"),
    };
    const editor = createEditor(
      { meta: { ...newProjectMeta("p2", "T"), videoPath: "/v.mp4" }, data },
      null,
      backend.services,
    );
    const ctx: EditorActionContext = { editor, openSettings: () => {} };
    const disabled = () =>
      Object.fromEntries(
        editor.registry
          .rows(ctx)
          .filter((r) => ["export", "subs-srt", "undo"].includes(r.id))
          .map((r) => [r.id, r.disabled]),
      );
    const exported: string[] = [];
    expect(disabled()).toEqual({ export: true, "subs-srt": true, undo: true });
    expect(editor.registry.run("export", ctx)).toBe(false);
    const unregister = editor.exportSlot.register({
      exportVideo: () => void exported.push("video"),
      saveSubtitles: (f) => void exported.push(f),
    });
    expect([disabled().export, disabled()["subs-srt"]]).toEqual([false, false]);
    editor.registry.run("subs-srt", ctx);
    expect(exported).toEqual(["srt"]);
    unregister();
    expect([disabled().export, disabled()["subs-srt"]]).toEqual([true, true]);
    expect(editor.exportSlot.exportVideo()).toBe(false);

    editor.edits.onStyleChange({ font_size: 80 });
    expect([editor.history.canUndo(), editor.canUndo()]).toEqual([true, false]); // not open yet
    editor.open();
    expect(disabled().undo).toBe(false);
    editor.undo();
    expect(editor.store.state.doc.style.font_size).not.toBe(80);
    editor.redo();
    editor.close();
    expect([editor.canUndo(), disabled().undo]).toEqual([false, true]);
  });

  it("Ctrl+E does nothing while transcribing, and E nothing without a cleaned sound", () => {
    const e = setup();
    e.editor.store.set({ isTranscribing: true });
    expect(e.press("KeyE", { ctrlKey: true })).toEqual({ id: "export", suppressed: true });
    expect(e.exported).toEqual([]);
    e.editor.store.set({ isTranscribing: false });
    e.press("KeyE", { ctrlKey: true });
    expect(e.exported).toEqual(["video"]);
    expect(e.press("KeyE").id).toBe("hearing");
    expect(e.editor.store.state.hearing).toBe("enhanced");
  });

  it("Shift+comma at 1.0 s of 30 fps pauses and steps ten frames back; arrows clamp to the media", () => {
    const e = setup();
    let paused = 0;
    e.editor.store.media.register({ toggle: () => {}, pause: () => void paused++ });
    e.editor.seek(1);
    e.press("Comma", { shiftKey: true });
    expect(paused).toBe(1);
    expect(e.editor.store.state.currentTime).toBeCloseTo(0.6667, 4);
    e.press("ArrowRight", { shiftKey: true });
    expect(e.editor.store.state.currentTime).toBe(4);
    e.press("ArrowDown");
    expect(e.editor.store.state.selectedCaption).toBe(null); // no caption after the end
    e.press("Home");
    e.press("ArrowDown");
    expect(e.editor.store.state.selectedCaption).toBe(1);
  });

  it("a frame step while playing starts from the frame the picture stopped on, not from the last time update", () => {
    const e = setup();
    let picture = 2.71;
    e.editor.store.media.register({ toggle: () => {}, pause: () => {}, time: () => picture });
    e.editor.timeUpdate(2.5);
    e.press("Period");
    expect(e.editor.store.state.currentTime).toBeCloseTo(82 / 30, 6);
    picture = 1;
    e.press("Comma", { shiftKey: true });
    expect(e.editor.store.state.currentTime).toBeCloseTo(20 / 30, 6);
  });
});
