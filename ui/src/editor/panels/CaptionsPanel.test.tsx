// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { defaultCaptionStyle } from "../../style/captionStyle";
import { words } from "../../../test/editorFakes";
import { CaptionsPanel, type CaptionsPanelProps } from "./CaptionsPanel";
import { delayText, findStatus, findStep, heroFoot, visibleRows } from "./captionsList";

afterEach(cleanup);

describe("captions panel arithmetic", () => {
  it("draws the visible rows plus four each side", () => {
    expect(visibleRows(0, 680, 2000)).toEqual({ start: 0, end: 18 });
    expect(visibleRows(68 * 1000 + 30, 680, 2000)).toEqual({ start: 996, end: 1014 });
    expect(visibleRows(68 * 1990, 680, 2000)).toEqual({ start: 1986, end: 2000 });
  });

  it("find steps wrap both ways; the status counts matches and lines", () => {
    expect(findStep([2, 5, 9], 9, 1)).toBe(2);
    expect(findStep([2, 5, 9], 5, 1)).toBe(9);
    expect(findStep([2, 5, 9], 2, -1)).toBe(9);
    expect(findStep([2, 5, 9], -1, 1)).toBe(2);
    expect(findStep([], 0, 1)).toBe(-1);
    expect(findStatus("", 0, 0)).toBe("Type to find in the captions");
    expect(findStatus("a", 0, 0)).toBe("No matches");
    expect(findStatus("a", 1, 1)).toBe("1 match in 1 line");
    expect(findStatus("a", 3, 2)).toBe("3 matches in 2 lines");
    expect([delayText(250), delayText(-250), delayText(0)]).toEqual(["+250 ms", "-250 ms", "0 ms"]);
  });

  it("the word menu has no foot in hero layouts", () => {
    expect(heroFoot("hero_stack")).toBeUndefined();
    expect(heroFoot("single_line")).toMatch(/^The hero word/);
  });
});

function mount(over: Partial<CaptionsPanelProps> = {}) {
  const fns = {
    onWordEdit: vi.fn(),
    onFindOpenChange: vi.fn(),
    onReplaceAll: vi.fn(() => 1),
  };
  const props = {
    words: words("alpha", "beta", "gamma", "delta"),
    style: defaultCaptionStyle(),
    currentTime: 0,
    language: "en",
    scriptMode: "native",
    captionsEnabled: true,
    selectedCaption: null,
    delay: 0,
    delayScope: "all",
    canReset: false,
    canRegenerate: true,
    isTranscribing: false,
    findOpen: false,
    ...Object.fromEntries(
      [
        "onCaptionsEnabledChange",
        "onStyleChange",
        "onSeek",
        "onHeroWord",
        "onRowBreak",
        "onSelectCaption",
        "onDelayScopeChange",
        "onDelayPreview",
        "onDelayCommit",
        "onReset",
        "onRegenerate",
        "onOpenEditor",
        "onOpenCaptionEditor",
        "onClearLineStyle",
      ].map((n) => [n, vi.fn()]),
    ),
    ...fns,
    ...over,
  } as CaptionsPanelProps;
  render(<CaptionsPanel {...props} />);
  return fns;
}

describe("captions panel", () => {
  it("edits a word in place: Enter commits the trimmed text, Escape cancels, leaving commits", () => {
    const fns = mount();
    fireEvent.doubleClick(screen.getByText("beta"));
    const field = screen.getByLabelText("Edit word");
    fireEvent.change(field, { target: { value: "  BETA " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(fns.onWordEdit).toHaveBeenCalledWith(1, "BETA");
    fireEvent.doubleClick(screen.getByText("gamma"));
    fireEvent.change(screen.getByLabelText("Edit word"), { target: { value: "x" } });
    fireEvent.keyDown(screen.getByLabelText("Edit word"), { key: "Escape" });
    expect(screen.queryByLabelText("Edit word")).toBeNull();
    fireEvent.doubleClick(screen.getByText("delta"));
    fireEvent.blur(screen.getByLabelText("Edit word"));
    expect(fns.onWordEdit).toHaveBeenCalledTimes(2);
  });

  it("the find bar counts matches, replaces only with matches, and Escape closes only the bar", () => {
    const outer = vi.fn();
    window.addEventListener("keydown", outer);
    const fns = mount({ findOpen: true });
    const find = screen.getByLabelText("Find");
    expect(document.activeElement).toBe(find);
    fireEvent.change(find, { target: { value: "zz" } });
    expect(screen.getByText("No matches")).toBeTruthy();
    expect((screen.getByText("Replace all") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(find, { target: { value: "a" } });
    expect(screen.getByText("6 matches in 2 lines")).toBeTruthy();
    fireEvent.click(screen.getByText("Replace all"));
    expect(fns.onReplaceAll).toHaveBeenCalledWith("a", "", { matchCase: false, wholeWord: false });
    fireEvent.keyDown(find, { key: "Escape" });
    expect(fns.onFindOpenChange).toHaveBeenCalledWith(false);
    expect(outer).not.toHaveBeenCalled();
    window.removeEventListener("keydown", outer);
  });
});
