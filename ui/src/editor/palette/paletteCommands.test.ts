import { describe, expect, it } from "vitest";
import { newProjectData, newProjectMeta } from "../../model/projects";
import { allTemplates } from "../../gallery/savedTemplates";
import { BUILT_IN_TEMPLATES, type CaptionTemplate } from "../../templates/builtIn";
import type { StylePatch } from "../../style/captionStyle";
import { fakeBackend, openEditor, probe, words } from "../../../test/editorFakes";
import type { EditorActionContext } from "../actions";
import { editorCaptions } from "../editorState";
import {
  PALETTE_LIMIT,
  generatedCommands,
  orderActionRows,
  paletteMatches,
  type PaletteCommand,
} from "./paletteCommands";

const mine: CaptionTemplate = {
  name: "My Loud Look",
  emoji: "⭐",
  category: "Mine",
  description: "Saved from your own style",
  style: { font_size: 70 },
};

function setup(texts = ["one", "two", "three"]) {
  const backend = fakeBackend();
  const data = {
    ...newProjectData("p1"),
    videoPath: "/v.mp4",
    videoInfo: probe("/v.mp4"),
    words: words(...texts),
  };
  const editor = openEditor({ meta: { ...newProjectMeta("p1", "T"), videoPath: "/v.mp4" }, data }, backend);
  const cmd = editor.edits;
  editor.store.media.register({ toggle: () => {}, pause: () => {} }); // the mounted stage's
  editor.exportSlot.register({ exportVideo: () => {}, saveSubtitles: () => {} }); // over the editor's own
  const registry = editor.registry;
  let theme: "light" | "dark" = "dark";
  const ctx: EditorActionContext = {
    editor,
    openSettings: () => {},
    theme: () => theme,
    toggleTheme: () => (theme = theme === "dark" ? "light" : "dark"),
  };
  const sent: StylePatch[] = [];
  const list = (): PaletteCommand[] => [
    ...orderActionRows(registry.rows(ctx)),
    ...generatedCommands({ templates: allTemplates([mine]), onStyleChange: (p) => sent.push(p) }),
  ];
  return { editor, cmd, list, sent, ctx };
}

const ids = (rows: readonly PaletteCommand[]) => rows.map((r) => r.id);

describe("palette list", () => {
  it("an empty query lists the 26 action and panel rows in the table's order, no template", () => {
    const rows = paletteMatches(setup().list(), "");
    expect(ids(rows)).toEqual([
      "play",
      "load",
      "transcribe",
      "export",
      "subs-srt",
      "subs-vtt",
      "subs-ass",
      "subs-txt",
      "undo",
      "redo",
      "split",
      "merge",
      "delete",
      "find",
      "edit-all",
      "sentences",
      "reset",
      "show-captions",
      "save",
      "shortcuts",
      "settings",
      "theme",
      "tab-media",
      "tab-text",
      "tab-audio",
      "tab-translate",
    ]);
    const row = (id: string) => rows.find((r) => r.id === id)!;
    expect(row("subs-srt")).toMatchObject({
      label: "Save subtitles as SRT",
      hint: ".srt",
      keys: "Ctrl+Shift+S",
      disabled: false,
    });
    expect(row("subs-vtt").keys).toBeUndefined();
    expect(row("export")).toMatchObject({ label: "Export the video", keys: "Ctrl+E", disabled: false });
    expect(row("theme").label).toBe("Switch to the light theme");
    // Nothing to undo, nothing selected, no first transcript.
    expect([row("undo").disabled, row("delete").disabled, row("reset").disabled, row("play").disabled]).toEqual([
      true,
      true,
      true,
      false,
    ]);
  });

  it("rows are read when listed: labels and disabled states follow the editor", () => {
    const e = setup();
    e.editor.store.set({ isTranscribing: true, isPlaying: true });
    e.ctx.toggleTheme!();
    const rows = paletteMatches(e.list(), "");
    const row = (id: string) => rows.find((r) => r.id === id)!;
    expect([row("play").label, row("theme").label, row("transcribe").label]).toEqual([
      "Pause",
      "Switch to the dark theme",
      "Transcribe again",
    ]);
    expect([row("export").disabled, row("transcribe").disabled]).toEqual([true, true]);
  });

  it.each([
    ["export", "export", "Actions"],
    ["sub srt", "subs-srt", "Actions"],
    ["  SUB   SRT ", "subs-srt", "Actions"],
    ["my loud", "tpl-Mine-My Loud Look", "Templates"],
    ["rubber band", "hl-rubber_band", "Spoken word effects"],
    ["spiral entry", "in-spiral", "Caption entry animations"],
    ["hero stack", "layout-hero_stack", "Layouts"],
  ])("the query %j puts %s first", (query, id, group) => {
    const first = paletteMatches(setup().list(), query)[0];
    expect([first.id, first.group]).toEqual([id, group]);
  });

  it("label-start matches first, then groups in the order they first occur, list order kept among equals", () => {
    const row = (id: string, group: string, label: string, hint?: string): PaletteCommand => ({
      id,
      group,
      label,
      hint,
      disabled: false,
      run: () => {},
    });
    const list = [
      row("a", "Actions", "Open the pop menu"),
      row("b", "Effects", "Pop"),
      row("c", "Actions", "Pop out"),
      row("d", "Layouts", "Stack", "pop art"),
      row("e", "Effects", "Bubble pop"),
    ];
    // Leading "pop": b, c; then a, d, e. Groups by first occurrence: Effects, Actions, Layouts.
    expect(ids(paletteMatches(list, "pop"))).toEqual(["b", "e", "c", "a", "d"]);
    expect(ids(paletteMatches(list, "pop actions"))).toEqual(["c", "a"]);
    expect(paletteMatches(list, "nothing like it")).toEqual([]);
  });

  it("shows at most 60 rows; a template row applies the template's style without the project's own keys", () => {
    const e = setup();
    const all = paletteMatches(e.list(), "e");
    expect(all.length).toBe(PALETTE_LIMIT);
    const builtIn = BUILT_IN_TEMPLATES[0];
    const tpl = e.list().find((r) => r.id === `tpl-${builtIn.category}-${builtIn.name}`)!;
    expect(tpl.hint).toBe(`${builtIn.category} · ${builtIn.description}`);
    tpl.run();
    expect(e.sent[0]).not.toHaveProperty("x");
    expect(e.sent[0]).not.toHaveProperty("rtl");
    expect(e.sent[0]).toHaveProperty("font_name");
    e.list()
      .find((r) => r.id === "hl-pop")!
      .run();
    e.list()
      .find((r) => r.id === "in-fade")!
      .run();
    e.list()
      .find((r) => r.id === "layout-two_line")!
      .run();
    expect(e.sent.slice(1)).toEqual([
      { highlight_current_word: true, highlight_style: "pop" },
      { caption_animation: "fade" },
      { caption_layout: "two_line" },
    ]);
  });

  it("the groups come in order: actions, panels, templates (saved first), effects, entry animations, layouts", () => {
    const groups = [
      ...new Set(
        setup()
          .list()
          .map((r) => r.group),
      ),
    ];
    expect(groups).toEqual([
      "Actions",
      "Panels",
      "Templates",
      "Spoken word effects",
      "Caption entry animations",
      "Layouts",
    ]);
    expect(
      setup()
        .list()
        .find((r) => r.group === "Templates")!.id,
    ).toBe("tpl-Mine-My Loud Look");
  });

  it("the Split row cuts the caption under the playhead, not the selected one", () => {
    // Captions "one two three" (0–1.4 s) and "four five six" (1.5–2.9 s); the first selected, the playhead on "five".
    const e = setup(["one", "two", "three", "four", "five", "six"]);
    e.editor.selectCaption(0);
    e.editor.seek(2.2);
    const split = paletteMatches(e.list(), "split")[0];
    expect([split.id, split.disabled]).toEqual(["split", false]);
    split.run();
    expect(editorCaptions(e.editor.store.state.doc).map((c) => c.text)).toEqual(["one two three", "four", "five six"]);
    expect(e.cmd.history.undoLabel()).toBe("Split caption");
  });

  it("a palette style change records its undo step", () => {
    const e = setup();
    const rows = [...orderActionRows([]), ...generatedCommands({ templates: [], onStyleChange: e.cmd.onStyleChange })];
    rows.find((r) => r.id === "layout-hero_stack")!.run();
    expect(e.cmd.history.undoLabel()).toBe("Style change");
    expect(e.editor.store.state.doc.style.caption_layout).toBe("hero_stack");
  });
});
