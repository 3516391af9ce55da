// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { buildCaptions, LINE_BREAK_MARKER } from "../../model/captions";
import { defaultCaptionStyle } from "../../style/captionStyle";
import { words } from "../../../test/editorFakes";
import { CaptionEditor, type CaptionEditorProps } from "./CaptionEditor";
import { SentenceEditor, type SentenceEditorProps } from "./SentenceEditor";
import { captionRowsInView, centredOffset, sentenceOffsets, sentenceRowsInView } from "./sentenceText";

afterEach(() => {
  cleanup();
});

describe("caption editor list", () => {
  it("draws the rows in view and a few more", () => {
    const cases: [number, number | null, number, { first: number; end: number }][] = [
      [0, null, 1000, { first: 0, end: 41 }],
      [0, null, 10, { first: 0, end: 10 }],
      [0, 440, 1000, { first: 0, end: 22 }],
      [4400, 440, 1000, { first: 94, end: 116 }],
      [4420, 430, 1000, { first: 94, end: 116 }],
      [43_900, 440, 1000, { first: 991, end: 1000 }],
    ];
    for (const [top, height, count, expected] of cases)
      expect(captionRowsInView(top, height, count), `${top}/${height}`).toEqual(expected);
    expect(centredOffset(100, 440)).toBe(100 * 44 + 22 - 220);
    expect(centredOffset(1, 440)).toBe(0);
  });
});

describe("sentence editor list", () => {
  it("places rows at their measured heights, the others at the measured average, and draws those near the view", () => {
    expect(sentenceOffsets(4, new Map())).toEqual([0, 52, 104, 156, 208]);
    expect(
      sentenceOffsets(
        4,
        new Map([
          [1, 40],
          [2, 80],
          [9, 1000],
        ]),
      ),
    ).toEqual([0, 60, 100, 180, 240]);
    const offsets = sentenceOffsets(1000, new Map()); // 52 px each
    const cases: [number, number | null, { first: number; end: number }][] = [
      [0, null, { first: 0, end: 14 }],
      [0, 520, { first: 0, end: 18 }], // 520 px in view and 400 below: rows starting before 920
      [5200, 520, { first: 92, end: 118 }], // from 4800 to 6120
      [52_000 - 520, 520, { first: 982, end: 1000 }],
    ];
    for (const [top, height, expected] of cases)
      expect(sentenceRowsInView(offsets, top, height), `${top}/${height}`).toEqual(expected);
    expect(sentenceRowsInView(sentenceOffsets(0, new Map()), 0, 500)).toEqual({ first: 0, end: 0 });
    // Before the window is painted, no rows beyond the view: 5200 to 5720 px holds rows 100 to 109.
    expect(sentenceRowsInView(offsets, 5200, 520, 0)).toEqual({ first: 100, end: 110 });
    expect(sentenceRowsInView(offsets, 5210, 520, 0)).toEqual({ first: 100, end: 111 });
  });
});

function captionEditor(over: Partial<CaptionEditorProps> = {}) {
  const list = words("so", "what", "is", "it", "then", "now");
  const props: CaptionEditorProps = {
    captions: buildCaptions(list, 2),
    rtl: false,
    style: defaultCaptionStyle(),
    currentTime: 0,
    onSeek: vi.fn(),
    onApply: vi.fn(() => "applied" as const),
    onClose: vi.fn(),
    ...over,
  };
  render(createElement(CaptionEditor, props));
  const field = (n: number) => screen.getByLabelText(`Caption line ${n}`) as HTMLInputElement;
  return { props, field };
}

describe("caption editor", () => {
  it("moves with Enter, Shift+Enter and Ctrl+arrows, and puts a line break marker with Alt+Enter", () => {
    const { field } = captionEditor();
    expect(document.activeElement).toBe(field(1));
    fireEvent.keyDown(field(1), { key: "Enter" });
    expect(document.activeElement).toBe(field(2));
    fireEvent.keyDown(field(2), { key: "ArrowDown", ctrlKey: true });
    expect(document.activeElement).toBe(field(3));
    fireEvent.keyDown(field(3), { key: "Enter", shiftKey: true });
    fireEvent.keyDown(field(2), { key: "ArrowUp", ctrlKey: true });
    expect(document.activeElement).toBe(field(1));
    fireEvent.keyDown(field(1), { key: "Enter", shiftKey: true }); // nothing above the first
    expect(document.activeElement).toBe(field(1));

    field(1).setSelectionRange(2, 2); // after "so" in "so what"
    fireEvent.keyDown(field(1), { key: "Enter", altKey: true });
    expect(field(1).value).toBe(`so ${LINE_BREAK_MARKER} what`);
    expect(field(1).selectionStart).toBe(5);
    expect(document.activeElement).toBe(field(1));
  });

  it("asks before dropping edits, counts blank lines as edits, and saves one text per caption", () => {
    const { props, field } = captionEditor();
    const save = () => screen.getByRole("button", { name: /^Save/ });
    expect((save() as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(field(1), { key: "Escape" });
    expect(props.onClose).toHaveBeenCalledTimes(1);

    fireEvent.change(field(1), { target: { value: "" } });
    expect(save().textContent).toBe("Save 1 line");
    fireEvent.change(field(2), { target: { value: "IS IT" } });
    expect(screen.getByText("3 lines · 2 edited")).toBeTruthy();
    fireEvent.keyDown(field(2), { key: "Escape" });
    expect(screen.getByText("Close without keeping 2 edited lines?")).toBeTruthy();
    fireEvent.click(screen.getByText("Keep editing"));
    fireEvent.click(screen.getByText("Cancel"));
    fireEvent.focus(field(1));
    expect(screen.queryByText(/Close without keeping/)).toBeNull();
    fireEvent.click(save());
    expect(props.onApply).toHaveBeenCalledWith(["", "IS IT", "then now"]);
    expect(props.onClose).toHaveBeenCalledTimes(2);

    cleanup();
    const again = captionEditor();
    fireEvent.change(again.field(1), { target: { value: "x" } });
    fireEvent.keyDown(again.field(1), { key: "Escape" });
    fireEvent.click(screen.getByText("Discard"));
    expect(again.props.onClose).toHaveBeenCalledTimes(1);
    expect(again.props.onApply).not.toHaveBeenCalled();
  });

  it("stays open with its drafts when the captions were replaced meanwhile", () => {
    const { props, field } = captionEditor({ onApply: vi.fn(() => "stale" as const) });
    fireEvent.change(field(2), { target: { value: "changed" } });
    fireEvent.click(screen.getByRole("button", { name: "Save 1 line" }));
    expect(props.onClose).not.toHaveBeenCalled();
    expect(screen.getByRole("alert").textContent).toMatch(/changed while this window was open/);
    expect(field(2).value).toBe("changed");
  });

  it.each([
    ["inside a caption", 2.1, 3], // "then now" starts at 2.0
    ["exactly at a caption's end", 1.9, 2], // "is it" ends at 1.9, "then now" starts at 2.0
    ["between captions", 1.95, 1],
  ])("opens on the caption under the playhead: %s", (_name, currentTime, row) => {
    const { field } = captionEditor({ currentTime });
    expect(document.activeElement).toBe(field(row));
  });
});

function sentenceEditor(over: Partial<SentenceEditorProps> = {}) {
  const list = words("Hello", "there.", "How", "are", "you?");
  const props: SentenceEditorProps = {
    activeWords: list,
    originalWords: list,
    translatedSentences: [],
    currentTime: 0,
    hasTranslation: false,
    onSeek: vi.fn(),
    onSentenceEdit: vi.fn(() => "applied" as const),
    onClose: vi.fn(),
    ...over,
  };
  const view = render(createElement(SentenceEditor, props));
  const cell = (text: string) => screen.getByText(text);
  const box = () => screen.getByLabelText("Sentence text") as HTMLTextAreaElement;
  return { props, view, cell, box };
}

describe("sentence editor", () => {
  it("lists sentences with their times; a double-clicked cell commits with Enter, spaces change nothing", () => {
    const { props, cell, box } = sentenceEditor();
    expect(screen.getByText("2 sentences")).toBeTruthy();
    const time = screen.getByTitle("Seek to 0:01.0 (1.4s)");
    fireEvent.click(time);
    expect(props.onSeek).toHaveBeenCalledWith(1);

    fireEvent.doubleClick(cell("How are you?"));
    expect(document.activeElement).toBe(box());
    fireEvent.change(box(), { target: { value: "   " } });
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(props.onSentenceEdit).not.toHaveBeenCalled();
    expect(screen.queryByLabelText("Sentence text")).toBeNull();
    // Left unchanged, the box closes without rewriting (and so retiming) the words.
    fireEvent.doubleClick(cell("How are you?"));
    fireEvent.blur(box());
    expect(props.onSentenceEdit).not.toHaveBeenCalled();
    expect(screen.queryByLabelText("Sentence text")).toBeNull();

    fireEvent.doubleClick(cell("How are you?"));
    fireEvent.change(box(), { target: { value: " Who is it? " } });
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(props.onSentenceEdit).toHaveBeenCalledTimes(1);
    expect(props.onSentenceEdit).toHaveBeenCalledWith({
      cell: "original",
      text: "Who is it?",
      span: { start: 1, end: 2.4 },
      list: "active",
      from: props.activeWords,
    });

    // Escape in the box abandons the edit only; Escape outside it closes.
    fireEvent.doubleClick(cell("Hello there."));
    fireEvent.keyDown(box(), { key: "Escape" });
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it("keeps the box and its text when the list changed meanwhile", () => {
    const { cell, box } = sentenceEditor({ onSentenceEdit: vi.fn(() => "stale" as const) });
    fireEvent.doubleClick(cell("Hello there."));
    fireEvent.change(box(), { target: { value: "Hi." } });
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(box().value).toBe("Hi.");
    expect(screen.getByRole("alert")).toBeTruthy();
  });

  it("with translated sentences shows both columns and edits the translation cell by its sentence", () => {
    const list = words("one", "two.", "three");
    const translated = [
      { text: "uno dos.", start: 0, end: 0.9 },
      { text: "tres", start: 1, end: 1.4 },
    ];
    const { props, cell, box, view } = sentenceEditor({
      activeWords: list,
      originalWords: list,
      translatedSentences: translated,
      hasTranslation: true,
      currentTime: 1.2,
    });
    expect(screen.getByText("Translation")).toBeTruthy();
    expect(view.container.querySelector(".sentence-row--current")?.textContent).toContain("tres");
    fireEvent.doubleClick(cell("tres"));
    fireEvent.change(box(), { target: { value: "drei" } });
    act(() => {
      fireEvent.keyDown(box(), { key: "Enter" });
    });
    expect(props.onSentenceEdit).toHaveBeenCalledWith({
      cell: "translation",
      index: 1,
      text: "drei",
      from: translated,
    });
  });
});
