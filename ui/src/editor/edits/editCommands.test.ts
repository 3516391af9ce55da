import { describe, expect, it } from "vitest";
import { fakeBackend, openEditor, probe, words } from "../../../test/editorFakes";
import { newProjectData, newProjectMeta } from "../../model/projects";
import { buildCaptions } from "../../model/captions";
import { dragRoute, frameStepTime, stepTarget } from "./editCommands";

function setup(texts = ["one", "two", "three", "four", "five", "six"], over: Record<string, unknown> = {}) {
  const backend = fakeBackend();
  const meta = newProjectMeta("p1", "Test");
  const data = {
    ...newProjectData("p1"),
    videoPath: "/v.mp4",
    videoInfo: probe("/v.mp4"),
    words: words(...texts),
    ...over,
  };
  const editor = openEditor({ meta: { ...meta, videoPath: "/v.mp4" }, data }, backend);
  const cmd = editor.edits;
  cmd.watch();
  const doc = () => editor.store.state.doc;
  const infos = () => backend.toasts.filter((t) => t.type === "info").map((t) => t.message);
  return { backend, editor, cmd, doc, infos };
}

describe("undo history", () => {
  it("keeps 50 of 51 style changes; undo and redo name the step; a new edit empties redo", () => {
    const { cmd, doc, infos } = setup();
    for (let i = 0; i < 51; i++) cmd.onStyleChange({ font_size: 40 + i });
    expect(cmd.history.undoCount).toBe(50);
    for (let i = 0; i < 50; i++) cmd.onUndo();
    expect(cmd.history.canUndo()).toBe(false);
    expect(doc().style.font_size).toBe(40); // the first change can no longer be undone

    const e = setup();
    e.cmd.onWordEdit(1, "  TWO ");
    expect(e.doc().words[1].text).toBe("TWO");
    e.cmd.onUndo();
    expect(e.doc().words[1].text).toBe("two");
    e.cmd.onRedo();
    expect(e.doc().words[1].text).toBe("TWO");
    expect(e.infos()).toEqual(["Undo: Edit word", "Redo: Edit word"]);
    e.cmd.onUndo();
    e.cmd.onStyleChange({ font_size: 20 });
    expect(e.cmd.history.canRedo()).toBe(false);
    expect(infos()).toHaveLength(50);
  });

  it("records nothing for operations that change nothing", () => {
    const cases: [string, (c: ReturnType<typeof setup>) => void][] = [
      ["row break on a first word", (c) => c.cmd.onRowBreak(0, 0)],
      ["empty style patch", (c) => c.cmd.onStyleChange({})],
      ["replace all without a match", (c) => expect(c.cmd.onReplaceAll("zzz", "y", {})).toBe(0)],
      ["a refused merge", (c) => c.cmd.onMergeCaption(0)],
      [
        "split without a point",
        (c) => {
          c.editor.seek(0.1);
          c.cmd.onSplit();
        },
      ],
      ["an empty word edit", (c) => c.cmd.onWordEdit(0, "   ")],
      ["an unchanged word edit", (c) => c.cmd.onWordEdit(0, "one ")],
      ["undo with nothing recorded", (c) => c.cmd.onUndo()],
    ];
    for (const [name, run] of cases) {
      const c = setup();
      const before = c.doc();
      run(c);
      expect(c.cmd.history.undoCount, name).toBe(0);
      expect(c.doc().words, name).toBe(before.words);
    }
  });

  it("a recorded step cannot be changed in place", () => {
    const { cmd, doc } = setup();
    cmd.onWordEdit(0, "uno");
    expect(() => {
      (doc().words[1] as { text: string }).text = "x";
    }).toThrow();
  });

  it("undoing a sentence edit restores the translated sentences with the words", () => {
    const { cmd, doc } = setup(["a", "b"], {
      translatedWords: words("x", "y"),
      translatedSentences: [{ text: "x y", start: 0, end: 1 }],
    });
    expect(cmd.onSentenceEdit({ cell: "translation", index: 0, text: "z", from: doc().translatedSentences })).toBe(
      "applied",
    );
    expect(doc().translatedSentences[0].text).toBe("z");
    expect(cmd.history.undoLabel()).toBe("Sentence edit");
    cmd.onUndo();
    expect(doc().translatedSentences[0]).toMatchObject({ text: "x y" });
    expect(doc().translatedWords.map((w) => w.text)).toEqual(["x", "y"]);
  });

  it("the caption editor's save applies to the list it was opened over, and to nothing once that list is replaced", () => {
    const { cmd, doc, editor } = setup();
    const from = { words: doc().words, captions: buildCaptions(doc().words, doc().style.words_per_caption) };
    const texts = from.captions.map((c, i) => (i === 0 ? "uno dos" : c.text));
    editor.store.updateDoc({ words: words("a", "b", "c", "d", "e", "f") }); // a transcription finished meanwhile
    const replaced = doc().words;
    expect(cmd.onApply(texts, from)).toBe("stale");
    expect(doc().words).toBe(replaced);
    expect(cmd.history.undoCount).toBe(0);

    const fresh = { words: replaced, captions: buildCaptions(replaced, doc().style.words_per_caption) };
    expect(
      cmd.onApply(
        fresh.captions.map((c) => ` ${c.text} `),
        fresh,
      ),
    ).toBe("unchanged");
    expect(
      cmd.onApply(
        fresh.captions.map((_c, i) => (i === 0 ? "uno dos" : "")),
        fresh,
      ),
    ).toBe("applied");
    expect(
      doc()
        .words.slice(0, 3)
        .map((w) => w.text),
    ).toEqual(["uno", "dos", replaced[fresh.captions[0].words.length].text]);
    expect(cmd.history.undoLabel()).toBe("Edit captions");
  });

  it("undo of a reset restores the edited words and leaves the script on native", () => {
    const { cmd, doc, editor } = setup(["a", "b"], {
      pristineWords: words("orig", "b"),
      romanizedWords: words("ra", "rb"),
      scriptMode: "roman",
    });
    cmd.onWordEdit(0, "edited");
    expect(doc().romanizedWords[0].text).toBe("edited");
    cmd.onReset();
    expect(doc()).toMatchObject({ scriptMode: "native", romanizedWords: [] });
    expect(doc().words[0].text).toBe("orig");
    expect(editor.store.state.selectedCaption).toBe(null);
    cmd.onUndo();
    expect(doc().scriptMode).toBe("native");
    expect(doc().romanizedWords[0].text).toBe("edited");
  });
});

describe("caption delay gesture", () => {
  it("one step per gesture from one base; scope changes end it, style changes do not", () => {
    const { cmd, doc, editor } = setup();
    const before = doc().words;
    cmd.onDelayPreview(300);
    cmd.onDelayPreview(100);
    expect(cmd.history.undoCount).toBe(1);
    expect(editor.store.state.delay).toBe(100);
    doc().words.forEach((w, i) => expect(w.start).toBeCloseTo(before[i].start + 0.1));
    cmd.onStyleChange({ font_size: 50 });
    cmd.onDelayPreview(200);
    doc().words.forEach((w, i) => expect(w.start).toBeCloseTo(before[i].start + 0.2));
    cmd.onDelayCommit();
    cmd.onDelayPreview(0);
    expect(cmd.history.undoCount).toBe(3); // delay, style, a second delay step of the same gesture
    cmd.onUndo();
    cmd.onUndo();
    cmd.onUndo();
    expect(doc().words).toBe(before);
    expect(editor.store.state.delay).toBe(0);

    cmd.onDelayPreview(500);
    cmd.onDelayScopeChange("selected");
    expect(editor.store.state.delay).toBe(0);
    cmd.onDelayPreview(100); // a new base: the shifted words
    expect(doc().words[0].start).toBeCloseTo(before[0].start + 0.6);
  });

  it("the selected scope shifts only that caption's words", () => {
    const { cmd, doc, editor } = setup();
    editor.selectCaption(1);
    editor.setDelayScope("selected");
    const first = doc().words[0];
    cmd.onDelayPreview(-2000); // held at -1000
    const w = doc().words;
    expect(w[0]).toBe(first);
    expect(w[3].start).toBeCloseTo(0.5);
    cmd.onDelayPreview(-1000);
    editor.selectCaption(0);
    cmd.onDelayPreview(-1000);
    expect(doc().words[0]).toMatchObject({ start: 0, end: 0.01 }); // never before 0, at least 0.01 s
  });

  it("ends when the words change from outside or another script shows", () => {
    const outside: [string, (e: ReturnType<typeof setup>) => void][] = [
      ["new words (a transcription)", (e) => e.editor.store.updateDoc({ words: words("fresh", "words") })],
      ["another script (the list stays)", (e) => e.editor.store.updateDoc({ scriptMode: "roman" })],
    ];
    for (const [name, change] of outside) {
      const e = setup();
      e.cmd.onDelayPreview(300);
      change(e);
      expect(e.editor.store.state.delay, name).toBe(0);
      const base = e.doc().words;
      e.cmd.onDelayPreview(100); // a new gesture from what shows now
      expect(e.doc().words[0].start, name).toBeCloseTo(base[0].start + 0.1);
    }
  });
});

describe("playhead and selection commands", () => {
  it("split selects the second half; merge and delete set the selection", () => {
    const { cmd, editor, doc } = setup();
    editor.seek(0.7); // inside caption 0, between its first and second word
    cmd.onSplit();
    expect(buildCaptions(doc().words, 3).map((c) => c.text)).toEqual(["one", "two three", "four five six"]);
    expect(editor.store.state.selectedCaption).toBe(1);
    cmd.onMergeCaption(0);
    expect(editor.store.state.selectedCaption).toBe(0);
    cmd.onDelete();
    expect(editor.store.state.selectedCaption).toBe(null);
    expect(cmd.history.undoCount).toBe(3);
  });

  it("B on a caption's first word and H off every word only hint", () => {
    const { cmd, editor, infos } = setup();
    editor.seek(0.1);
    cmd.rowBreakAtPlayhead();
    editor.seek(99);
    cmd.heroAtPlayhead(false);
    expect(infos()).toEqual([
      "Move the playhead to the word that should start the new line",
      "Move the playhead onto a caption word first",
    ]);
    expect(cmd.history.undoCount).toBe(0);
    editor.seek(0.6);
    cmd.heroAtPlayhead(false);
    cmd.heroAtPlayhead(true); // a hero with Shift is left alone
    expect(cmd.history.undoLabel()).toBe("Make hero word");
    expect(cmd.history.undoCount).toBe(1);
  });

  it("stepCaption and stepFrames", () => {
    const caps = buildCaptions(words("a", "b", "c", "d", "e", "f"), 2); // starts 0, 1, 2
    expect(stepTarget(caps, null, -1, 1)).toBe(0);
    expect(stepTarget(caps, null, 1.1, -1)).toBe(1); // 0.1 s in: this caption
    expect(stepTarget(caps, null, 1.3, -1)).toBe(1); // 0.3 s in: this caption
    expect(stepTarget(caps, null, 1.0005, -1)).toBe(0);
    expect(stepTarget(caps, 2, 0, 1)).toBe(3);
    expect(frameStepTime(1, -10, 30, 4)).toBeCloseTo(0.6667, 4);
    expect(frameStepTime(1, 1, 0, 4)).toBeCloseTo(31 / 30);
    expect(frameStepTime(3.99, 10, 30, 4)).toBe(4);
  });

  it("routes a dragged caption", () => {
    const { cmd, editor, doc } = setup();
    expect(dragRoute(editor.store.state, 0)).toBe("style");
    cmd.onCaptionDrag(0, { x: 10, y: 20 });
    expect(doc().style).toMatchObject({ x: 10, y: 20 });
    editor.setTarget("line");
    cmd.onCaptionDrag(1, { x: 30, y: 40 });
    expect(editor.store.state.selectedCaption).toBe(1);
    expect(doc().words[3].line_pos).toEqual({ x: 30, y: 40 });
    editor.setTarget("all");
    expect(dragRoute(editor.store.state, 1)).toBe("style-from-line");
    editor.selectCaption(0);
    expect(dragRoute(editor.store.state, 1)).toBe("line");
    editor.selectCaption(1);
    cmd.onCaptionDrag(1, { x: 50, y: 60 });
    expect(doc().style).toMatchObject({ x: 50, y: 60 });
    expect(doc().words[3].line_pos).toBeUndefined();
  });
});
