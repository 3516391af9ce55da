// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Word } from "../../model/word";
import { fakeCall } from "../../../test/commandCall";
import { Waveform } from "./MediaTracks";
import { Timeline, type TimelineProps } from "./Timeline";

afterEach(cleanup);

/** A call whose answers the test releases one by one, in any order. */
function heldCall() {
  const asked: {
    name: string;
    args: Record<string, unknown>;
    answer: (v: unknown) => void;
    fail: (e: unknown) => void;
  }[] = [];
  const call = fakeCall((name, args) => new Promise((answer, fail) => asked.push({ name, args, answer, fail })));
  return { call, asked };
}

const state = (el: HTMLElement) => el.querySelector("[data-state]")!.getAttribute("data-state");

describe("waveform track", () => {
  it("asks once per path with the exact path and drops a late answer for an older file", async () => {
    const { call, asked } = heldCall();
    const view = render(createElement(Waveform, { videoPath: "/media/a b.mp4", cleanedPath: null, width: 600, call }));
    expect(asked.map((a) => a.args)).toEqual([{ path: "/media/a b.mp4", buckets: 1200, raw: true }]);
    view.rerender(createElement(Waveform, { videoPath: "/media/b.mp4", cleanedPath: null, width: 900, call }));
    expect(state(view.container)).toBe("loading");
    await act(async () => asked[1].answer([0.5, 0.25]));
    await act(async () => asked[0].answer([]));
    expect(state(view.container)).toBe("drawn");
    view.rerender(createElement(Waveform, { videoPath: "/media/b.mp4", cleanedPath: null, width: 1200, call }));
    expect(asked).toHaveLength(2); // zooming asks nothing
  });

  it("shows silence as a thin band, no sound as a note, and the cleaned sound on the decibel scale", async () => {
    const { call, asked } = heldCall();
    const view = render(createElement(Waveform, { videoPath: "/s.mp4", cleanedPath: null, width: 600, call }));
    await act(async () => asked[0].answer([0, 0]));
    expect(view.container.querySelector("path")!.getAttribute("d")).toContain("49.40");
    const mute = render(createElement(Waveform, { videoPath: "/n.mp4", cleanedPath: null, width: 600, call }));
    await act(async () => asked[1].fail(new Error("no stream")));
    expect(mute.container.textContent).toContain("No audio track");
    view.rerender(createElement(Waveform, { videoPath: "/s.mp4", cleanedPath: "/s.clean.flac", width: 600, call }));
    await act(async () => asked[2].answer([1, 0.5]));
    expect(state(view.container)).toBe("cleaned");
    expect(view.container.textContent).toContain("Original");
    expect(view.container.querySelectorAll("path")).toHaveLength(2);
  });
});

const word = (text: string, start: number, end: number): Word => ({ text, start, end, confidence: 1 });

function timeline(over: Partial<TimelineProps> = {}) {
  const calls = { begin: vi.fn(), change: vi.fn() };
  const props: TimelineProps = {
    videoInfo: {
      path: "/v.mp4",
      filename: "v.mp4",
      width: 320,
      height: 240,
      duration: 10,
      file_size_mb: 1,
      fps: 30,
      codec: "h264",
      audio_only: false,
      has_audio: true,
    },
    words: [word("hello", 0, 0.5), word("world", 0.5, 1), word("again", 2, 3)],
    style: { words_per_caption: 2, rtl: false },
    currentTime: 0,
    isPlaying: false,
    onSeek: vi.fn(),
    onTogglePlay: vi.fn(),
    onBeginEdit: calls.begin,
    onWordsChange: calls.change,
    selectedCaption: null,
    onSelectCaption: vi.fn(),
    targetCaption: null,
    canMerge: false,
    captionAtPlayhead: null,
    onSplit: vi.fn(),
    onMerge: vi.fn(),
    onDelete: vi.fn(),
    onHeroWord: vi.fn(),
    onRowBreak: vi.fn(),
    onMergeCaption: vi.fn(),
    onDeleteCaption: vi.fn(),
    captionsVisible: true,
    onCaptionsVisibleChange: vi.fn(),
    call: fakeCall(() => new Promise(() => {})),
    ...over,
  };
  const view = render(createElement(Timeline, props));
  return { view, calls };
}

describe("timeline text editing", () => {
  const field = (c: HTMLElement) => c.querySelector<HTMLInputElement>(".clip__field")!;
  const open = (c: HTMLElement) => fireEvent.doubleClick(c.querySelector('[data-caption="0"]')!);

  it("opens no step for an unchanged or emptied text, nor when Escape ends it", () => {
    const { view, calls } = timeline();
    for (const [text, key] of [
      ["hello world ", "Enter"],
      ["   ", "Enter"],
      ["changed text", "Escape"],
    ]) {
      open(view.container);
      fireEvent.change(field(view.container), { target: { value: text } });
      fireEvent.keyDown(field(view.container), { key });
      expect(field(view.container)).toBeNull();
    }
    expect(calls.begin).not.toHaveBeenCalled();
    expect(calls.change).not.toHaveBeenCalled();
  });

  it("saves a changed text in one step, also when the field loses focus", () => {
    const { view, calls } = timeline();
    open(view.container);
    fireEvent.change(field(view.container), { target: { value: "hi there" } });
    fireEvent.blur(field(view.container));
    expect(calls.begin).toHaveBeenCalledWith("Edit caption text");
    const words: Word[] = calls.change.mock.calls[0][0];
    expect(words.map((w) => w.text)).toEqual(["hi", "there", "again"]);
  });

  it("puts a line break at the caret with Alt+Enter", () => {
    const { view } = timeline();
    open(view.container);
    const f = field(view.container);
    f.setSelectionRange(5, 5);
    fireEvent.keyDown(f, { key: "Enter", altKey: true });
    expect(field(view.container).value).toBe("hello ↵ world");
  });
});

describe("timeline footer and header", () => {
  it("names the target and enables the tools by it", () => {
    const { view } = timeline({ currentTime: 2.5, targetCaption: 1 });
    const text = view.container.textContent!;
    expect(text).toContain("At playhead · 2");
    expect(text).toContain("00:02.5 / 00:10.0");
    expect(text).toContain("2 captions");
    const button = (label: string) =>
      [...view.container.querySelectorAll<HTMLButtonElement>(".tl-tool")].find((b) =>
        b.textContent!.startsWith(label),
      )!;
    expect(button("Split").disabled).toBe(false);
    expect(button("Delete").disabled).toBe(true);
    expect(button("Delete").title).toBe("Select a caption to delete it");
  });

  it("prints the bound keys in its tools, its play tooltip and its hint line", () => {
    const { view } = timeline();
    const c = view.container;
    expect([...c.querySelectorAll(".tl-tool")].map((b) => b.textContent)).toEqual(["Split S", "Merge M", "Delete Del"]);
    expect(c.querySelector<HTMLButtonElement>(".tl-btn--play")!.title).toBe("Play (Space)");
    const hints = c.querySelector(".timeline__hints")!;
    expect([...hints.querySelectorAll("kbd")].map((k) => k.textContent)).toEqual([
      "Space",
      ",",
      ".",
      "↑",
      "↓",
      "H",
      "B",
      "Ctrl",
    ]);
    expect(hints.textContent).toBe("Space play · ,. frame · ↑↓ caption · H hero · B line break · Ctrl+scroll zoom");
  });
});

describe("timeline menus", () => {
  // Two captions of two words: "again" and "there" are words 2 and 3 of the list.
  const words = [word("hello", 0, 0.5), word("world", 0.5, 1), word("again", 2, 2.5), word("there", 2.5, 3)];
  const item = (label: string) =>
    [...document.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')].find((b) =>
      b.textContent!.startsWith(label),
    )!;

  it("hand the commands the word's index in the whole list, from the word menu and the caption menu's chips", () => {
    const onHeroWord = vi.fn();
    const onRowBreak = vi.fn();
    const { view } = timeline({ words, onHeroWord, onRowBreak });
    const there = () =>
      [...view.container.querySelectorAll('[data-caption="1"] .clip__word')].find((w) => w.textContent === "there")!;

    fireEvent.contextMenu(there());
    fireEvent.click(item("Make hero word"));
    fireEvent.contextMenu(there());
    fireEvent.click(item("Break line before this word"));
    expect(onHeroWord.mock.calls).toEqual([[1, 3]]);
    expect(onRowBreak.mock.calls).toEqual([[1, 3]]);

    const chip = () => [...document.querySelectorAll(".caption-menu__chip")].find((c) => c.textContent === "there")!;
    fireEvent.contextMenu(view.container.querySelector('[data-caption="1"]')!);
    fireEvent.click(chip());
    fireEvent.contextMenu(chip());
    fireEvent.click(item("Make hero word"));
    expect(onHeroWord.mock.calls.slice(1)).toEqual([
      [1, 3, false],
      [1, 3],
    ]);
  });
});
