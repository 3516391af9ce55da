import { describe, expect, it } from "vitest";
import type { KeyBinding } from "../lib/actions";
import { newProjectData, newProjectMeta } from "../model/projects";
import { fakeBackend, openEditor, probe, words } from "../../test/editorFakes";
import { editorActionRegistry } from "../editor/actions";
import { SHORTCUT_GROUPS } from "../editor/palette/paletteCommands";
import type { EditorActionContext } from "../editor/types";
import { EDITOR_KEYS, keyCap } from "./shortcuts";

function registry() {
  const data = { ...newProjectData("p1"), videoPath: "/v.mp4", videoInfo: probe("/v.mp4"), words: words("one", "two") };
  const editor = openEditor({ meta: { ...newProjectMeta("p1", "T"), videoPath: "/v.mp4" }, data }, fakeBackend());
  const r = editorActionRegistry();
  const ctx: EditorActionContext = { editor, openSettings: () => {} };
  return { r, ctx };
}

/** What a person reads for the key the binding matches, written out here apart from the table. */
const NAMED: Record<string, string> = {
  Space: "Space",
  Delete: "Del",
  Escape: "Esc",
  ArrowLeft: "←",
  ArrowRight: "→",
  ArrowUp: "↑",
  ArrowDown: "↓",
  Comma: ",",
  Period: ".",
  Home: "Home",
  End: "End",
};
function spoken(b: KeyBinding): string {
  const name = b.key ?? NAMED[b.code!] ?? b.code!.replace(/^Key/, "");
  return `${b.ctrl ? "Ctrl+" : ""}${b.shift ? "Shift+" : ""}${name}`;
}

describe("key hints", () => {
  it("name the very key each binding matches, and every bound action can be named", () => {
    const { r } = registry();
    const bound = r.all().filter((a) => a.bindings);
    expect(bound.map((a) => a.id).sort()).toEqual(Object.keys(EDITOR_KEYS).sort());
    for (const action of bound) {
      expect([action.id, action.bindings]).toEqual([action.id, EDITOR_KEYS[action.id as keyof typeof EDITOR_KEYS]]);
      expect([action.id, action.bindings![0].cap]).toEqual([action.id, spoken(action.bindings![0])]);
      for (const b of action.bindings!)
        if (b.cap !== undefined) expect([action.id, b.cap]).toEqual([action.id, spoken(b)]);
    }
  });

  it("give the palette's key caps, the shortcut sheet's rows and the menus' caps their texts", () => {
    const { r, ctx } = registry();
    const caps = Object.fromEntries(r.rows(ctx).flatMap((row) => (row.keys ? [[row.id, row.keys]] : [])));
    expect(caps).toEqual({
      play: "Space",
      export: "Ctrl+E",
      "subs-srt": "Ctrl+Shift+S",
      undo: "Ctrl+Z",
      redo: "Ctrl+Y",
      split: "S",
      merge: "M",
      delete: "Del",
      find: "Ctrl+H",
      save: "Ctrl+S",
      shortcuts: "?",
    });
    expect(SHORTCUT_GROUPS.map((g) => [g.title, g.rows.map((row) => row.keys)])).toEqual([
      ["Playback", ["Space or K", "← →", ", .", "Home End", "E"]],
      ["Captions", ["↑ ↓", "S", "M", "Del", "H", "B", "Esc"]],
      ["Project", ["Ctrl+K", "Ctrl+Z", "Ctrl+Y", "Ctrl+H", "Ctrl+S", "Ctrl+Shift+S", "Ctrl+E", "?"]],
    ]);
    expect((["hero", "line-break", "frame-back", "caption-next"] as const).map((id) => keyCap(id))).toEqual([
      "H",
      "B",
      ",",
      "↓",
    ]);
  });

  it("spell the keys a dialog or a field reads itself as the bindings spell them, and join chords with +", () => {
    expect([keyCap("escape"), keyCap("up"), keyCap("down"), `${keyCap("ctrl", "shift")}+S`]).toEqual([
      keyCap("clear-selection"),
      keyCap("caption-previous"),
      keyCap("caption-next"),
      keyCap("subs-srt"),
    ]);
    expect([
      keyCap("ctrl", "enter"),
      keyCap("shift", "enter"),
      keyCap("alt", "enter"),
      keyCap("shift", "hero"),
    ]).toEqual(["Ctrl+Enter", "Shift+Enter", "Alt+Enter", "Shift+H"]);
  });
});
