// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { newProjectData, newProjectMeta } from "../../model/projects";
import { ConfirmProvider } from "../../shell/ConfirmProvider";
import { ToastProvider } from "../../shell/ToastProvider";
import { BUILT_IN_TEMPLATES } from "../../templates/builtIn";
import { fakeBackend, openEditor, probe, words } from "../../../test/editorFakes";
import { EditorRightPanel } from "./EditorRightPanel";

vi.mock("../../fonts/captionFonts", () => ({ useCaptionFonts: () => [], loadCaptionFonts: async () => undefined }));

afterEach(cleanup);

describe("the editor's template panel", () => {
  it("applies templates and line styles through the edit commands, each an undo step", () => {
    const data = {
      ...newProjectData("p1"),
      videoPath: "/v.mp4",
      videoInfo: probe("/v.mp4"),
      words: words("one", "two", "three", "four"),
    };
    const editor = openEditor({ meta: { ...newProjectMeta("p1", "T"), videoPath: "/v.mp4" }, data }, fakeBackend());
    const commands = editor.edits;
    render(
      createElement(
        ToastProvider,
        null,
        createElement(ConfirmProvider, null, createElement(EditorRightPanel, { editor })),
      ),
    );
    const [a, b] = BUILT_IN_TEMPLATES;
    const cardButton = (name: string) =>
      document.querySelector(`[data-template="${name}"] .tcard`) as HTMLButtonElement;
    const before = editor.store.state.doc.style;

    fireEvent.click(cardButton(a.name));
    expect(commands.history.undoLabel()).toBe("Style change");
    expect(editor.store.state.doc.style).not.toBe(before);

    act(() => editor.selectCaption(0));
    fireEvent.click(screen.getByRole("tab", { name: "This line only" }));
    fireEvent.click(cardButton(b.name));
    expect(commands.history.undoLabel()).toBe("Style one caption");
    expect(editor.store.state.doc.words[0].line_style).toBeTruthy();

    commands.onUndo();
    commands.onUndo();
    expect(editor.store.state.doc.style).toBe(before);
    expect(editor.store.state.doc.words[0].line_style).toBeUndefined();
  });
});
