// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { KeyLike } from "../../lib/actions";
import { paintedCaptionIndex } from "../../model/captionAt";
import { buildCaptions } from "../../model/captions";
import { newProjectData, newProjectMeta } from "../../model/projects";
import type { Word } from "../../model/word";
import type { CaptionStyle } from "../../style/captionStyle";
import { fakeBackend, openEditor, probe, settle } from "../../../test/editorFakes";
import type { EditorActionContext } from "../actions";
import { editorCaptions, keysBlocked } from "../editorState";
import { TimelineConnector } from "./TimelineConnector";

// The real bridge, which nothing here may reach: the editor's own command call answers instead.
const bridgeInvoke = vi.hoisted(() => vi.fn(() => new Promise(() => {})));
vi.mock("../../bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../bridge")>()),
  invoke: bridgeInvoke,
}));

afterEach(cleanup);

const w = (text: string, start: number, end: number, lineStart = false): Word => ({
  text,
  start,
  end,
  confidence: 1,
  ...(lineStart ? { line_start: true } : {}),
});

/**
 * Four captions, each begun by a forced start so any two can merge: "a b"
 * 0–1 s, "c d" 1–2 s, "e f" 2–3 s (sharing its start with the end of the one
 * before), a gap, "g h" 4–5 s.
 */
const WORDS = [
  w("a", 0, 0.5),
  w("b", 0.5, 1),
  w("c", 1, 1.5, true),
  w("d", 1.5, 2),
  w("e", 2, 2.5, true),
  w("f", 2.5, 3),
  w("g", 4, 4.5, true),
  w("h", 4.5, 5),
];
const ORIGINAL = ["a b", "c d", "e f", "g h"];

async function setup(t: number, selected: number | null, words = WORDS, patch: Partial<CaptionStyle> = {}) {
  const backend = fakeBackend();
  // The media tracks ask for a filmstrip and a waveform; they never get an answer here.
  backend.answers.set("get_video_filmstrip", () => new Promise(() => {}));
  backend.answers.set("get_audio_waveform", () => new Promise(() => {}));
  const base = newProjectData("p1");
  const data = {
    ...base,
    videoPath: "/v.mp4",
    videoInfo: probe("/v.mp4", { duration: 6 }),
    words,
    style: { ...base.style, words_per_caption: 4, ...patch },
  };
  const editor = openEditor({ meta: { ...newProjectMeta("p1", "T"), videoPath: "/v.mp4" }, data }, backend);
  editor.edits.watch();
  editor.seek(t);
  editor.selectCaption(selected);
  const view = render(createElement(TimelineConnector, { editor }));
  // What the editor asks the backend when it opens lands before anything is read.
  await act(settle);
  const tool = (name: string) =>
    [...view.container.querySelectorAll<HTMLButtonElement>(".tl-tool")].find((b) => b.textContent!.startsWith(name))!;
  const footer = () => ({
    label: view.container.querySelector(".timeline__target")!.textContent,
    active: [...view.container.querySelectorAll(".clip")].findIndex((c) => c.classList.contains("clip--active")),
    split: !tool("Split").disabled,
    merge: !tool("Merge").disabled,
    delete: !tool("Delete").disabled,
  });
  const ctx: EditorActionContext = { editor, openSettings: () => {} };
  const press = (code: string, key: string) => {
    const event: KeyLike = {
      code,
      key,
      ctrlKey: false,
      metaKey: false,
      altKey: false,
      shiftKey: false,
      preventDefault: () => {},
    };
    act(() => {
      editor.registry.handleKey(event, ctx, { inTextField: false, overlayOpen: keysBlocked(editor.store.state) });
    });
  };
  const texts = () => editorCaptions(editor.store.state.doc).map((c) => c.text);
  const infos = () => backend.toasts.filter((x) => x.type === "info").map((x) => x.message);
  return { editor, view, tool, footer, press, texts, infos };
}

describe("the caption under the playhead", () => {
  const captions = buildCaptions(WORDS, 4);
  const merged = (i: number) => [
    ...ORIGINAL.slice(0, i),
    `${ORIGINAL[i]} ${ORIGINAL[i + 1]}`,
    ...ORIGINAL.slice(i + 2),
  ];

  it.each([
    // case, playhead, selection, footer label, clip marked, Split, Merge, Delete, captions after M, caption painted
    ["a shared boundary", 2, null, "At playhead · 3", 2, true, true, false, merged(2), 2],
    ["just before it", 1.999, null, "At playhead · 2", 1, true, true, false, merged(1), 1],
    ["the first caption's start", 0, null, "At playhead · 1", 0, true, true, false, merged(0), 0],
    ["a gap", 3.5, null, "No caption here", -1, false, false, false, ORIGINAL, -1],
    ["inside the last caption", 4.5, null, "At playhead · 4", 3, true, false, false, ORIGINAL, 3],
    // The preview still draws the last caption on its last instant; there is nothing after it to give way to.
    ["the last caption's end", 5, null, "No caption here", -1, false, false, false, ORIGINAL, 3],
    ["a selection away from the playhead", 2, 0, "Caption 1", 2, true, true, true, merged(0), 2],
    ["the last caption selected", 2, 3, "Caption 4", 2, true, false, true, ORIGINAL, 2],
  ] as const)("%s", async (_name, t, selected, label, active, split, merge, canDelete, afterM, painted) => {
    const e = await setup(t, selected);
    expect(e.footer()).toEqual({ label, active, split, merge, delete: canDelete });
    // What the footer names with nothing selected is what the preview draws there.
    if (selected === null && active >= 0) expect(paintedCaptionIndex(captions, t, false)).toBe(active);
    expect(paintedCaptionIndex(captions, t, false)).toBe(painted);
    e.press("KeyM", "m");
    expect(e.texts()).toEqual(afterM);
    expect(e.editor.edits.history.undoCount).toBe(afterM === ORIGINAL ? 0 : 1);
    if (afterM !== ORIGINAL) {
      // The merged caption selected, and the footer names it.
      const target = selected ?? active;
      expect(e.editor.store.state.selectedCaption).toBe(target);
      expect(e.footer().label).toBe(`Caption ${target + 1}`);
    }
  });

  it("the Merge tool merges what M merges", async () => {
    const e = await setup(2, null);
    act(() => e.tool("Merge").click());
    expect(e.texts()).toEqual(merged(2));
  });

  it("S splits the caption under the playhead, whatever the footer names; Delete removes only a selection", async () => {
    // Caption 1 selected, the playhead between "e" and "f": the footer names caption 1, S splits caption 3.
    const held = await setup(2.6, 0);
    expect(held.footer()).toMatchObject({ label: "Caption 1", split: true });
    held.press("KeyS", "s");
    expect(held.texts()).toEqual(["a b", "c d", "e", "f", "g h"]);
    expect(held.footer().label).toBe("Caption 4");
    held.press("Delete", "Delete");
    expect(held.texts()).toEqual(["a b", "c d", "e", "g h"]);
    expect(held.footer().label).toBe("No caption here");
    held.press("Delete", "Delete");
    expect(held.texts()).toEqual(["a b", "c d", "e", "g h"]);
    // A selection with the playhead in a gap: Split stays on, and S only says why nothing happened.
    const gap = await setup(3.5, 0);
    expect(gap.footer()).toMatchObject({ label: "Caption 1", split: true });
    gap.press("KeyS", "s");
    act(() => gap.tool("Split").click());
    expect(gap.texts()).toEqual(ORIGINAL);
    expect(gap.editor.edits.history.undoCount).toBe(0);
    expect(gap.infos()).toEqual([
      "Move the playhead between two words to split there",
      "Move the playhead between two words to split there",
    ]);
  });

  it("play, S, play on, S, and the footer's Split: each cuts where the playhead is, one undo step each", async () => {
    const e = await setup(0, null);
    // The media element's time updates move the playhead while it plays.
    act(() => e.editor.timeUpdate(0.7));
    e.press("KeyS", "s");
    expect(e.texts()).toEqual(["a", "b", "c d", "e f", "g h"]);
    expect(e.editor.store.state.selectedCaption).toBe(1);
    act(() => e.editor.timeUpdate(2.6));
    e.press("KeyS", "s");
    expect(e.texts()).toEqual(["a", "b", "c d", "e", "f", "g h"]);
    expect(e.footer().label).toBe("Caption 5");
    act(() => e.editor.timeUpdate(4.6));
    act(() => e.tool("Split").click());
    expect(e.texts()).toEqual(["a", "b", "c d", "e", "f", "g", "h"]);
    expect(e.infos()).toEqual([]);
    expect(e.editor.edits.history.undoCount).toBe(3);
    act(() => e.editor.undo());
    act(() => e.editor.undo());
    expect(e.texts()).toEqual(["a", "b", "c d", "e f", "g h"]);
  });
});

describe("the caption the preview draws, where captions overlap", () => {
  it("the footer, the clip mark and S take the later of two overlapping captions", async () => {
    // A drag left "one two" ending at 4 s and "red sky" starting at 2.5 s; at 3.7 s the preview draws "red sky".
    const words = [w("one", 0, 2), w("two", 2, 4), w("red", 2.5, 3.5, true), w("sky", 3.5, 4.5), w("end", 6, 7, true)];
    const e = await setup(3.7, null, words);
    expect(e.footer()).toMatchObject({ label: "At playhead · 2", active: 1, split: true, merge: true });
    e.press("KeyS", "s");
    expect(e.texts()).toEqual(["one two", "red", "sky", "end"]);
    expect(e.editor.store.state.selectedCaption).toBe(2);
  });

  it("a caption cleaned away inside another leaves the tools on the outer one", async () => {
    const words = [w("one", 0, 1), w("two", 1, 3.5), w("six", 3.5, 5), w("—", 1.5, 2.9, true), w("end", 6, 7, true)];
    const e = await setup(2, null, words, { hide_punctuation: true });
    expect(e.footer()).toMatchObject({ label: "At playhead · 1", active: 0 });
    e.press("KeyH", "h");
    expect(e.editor.store.state.doc.words.map((x) => Boolean(x.hero))).toEqual([false, true, false, false, false]);
    e.press("KeyM", "m");
    expect(e.texts()).toEqual(["one two six —", "end"]);
  });
});

describe("the media tracks", () => {
  it("ask the editor's own command call for the filmstrip and the waveform, never the bridge", async () => {
    const backend = fakeBackend();
    backend.answers.set("get_video_filmstrip", "AAAA");
    backend.answers.set("get_audio_waveform", [0.1, 0.8, 0.3]);
    const data = { ...newProjectData("p1"), videoPath: "/v.mp4", videoInfo: probe("/v.mp4"), words: WORDS };
    const editor = openEditor({ meta: { ...newProjectMeta("p1", "T"), videoPath: "/v.mp4" }, data }, backend);
    const view = render(createElement(TimelineConnector, { editor }));
    await act(settle);
    expect(backend.callsOf("get_video_filmstrip")).toEqual([{ path: "/v.mp4", count: expect.any(Number) }]);
    expect(backend.callsOf("get_audio_waveform")).toEqual([{ path: "/v.mp4", buckets: expect.any(Number), raw: true }]);
    const state = (track: string) => view.container.querySelector(`.timeline__track--${track} .track-media`)!;
    expect([state("video").getAttribute("data-state"), state("audio").getAttribute("data-state")]).toEqual([
      "shown",
      "drawn",
    ]);
    expect(bridgeInvoke).not.toHaveBeenCalled();
  });
});
