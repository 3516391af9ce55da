// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ScriptPanel, type ScriptPanelProps } from "./ScriptPanel";
import { progressSuffix, scriptOptions, targetChoice } from "./scriptText";

afterEach(cleanup);

describe("script options", () => {
  it.each([
    [
      "hi",
      "",
      [
        ["native", "Hindi", "As transcribed"],
        ["roman", "Hinglish", "Latin letters, same words"],
      ],
    ],
    ["en", "", [["native", "English", "As transcribed"]]],
    [
      "en",
      "ja",
      [
        ["native", "English", "As transcribed"],
        ["translated", "Japanese", "Translated captions"],
        ["translated-roman", "Romaji", "Translated, Latin letters"],
      ],
    ],
    [
      "xx",
      "de",
      [
        ["native", "xx", "As transcribed"],
        ["translated", "German", "Translated captions"],
      ],
    ],
  ])("spoken %s, target %j", (language, target, expected) => {
    expect(scriptOptions(language, target).map((o) => [o.mode, o.label, o.detail])).toEqual(expected);
  });

  it("the counter shows only above one chunk; English spoken offers no English and shows the first language", () => {
    expect([
      progressSuffix({ current: 2, total: 3 }),
      progressSuffix({ current: 1, total: 1 }),
      progressSuffix(null),
    ]).toEqual([" 2/3", "", ""]);
    const en = targetChoice("en", "en");
    expect(en.targets.some((t) => t.value === "en" || t.value === "auto")).toBe(false);
    expect(en.shown).toBe(en.targets[0].value);
    expect(targetChoice("hi", "en").shown).toBe("en");
  });
});

function mount(over: Partial<ScriptPanelProps> = {}) {
  const props: ScriptPanelProps = {
    hasWords: true,
    language: "en",
    scriptMode: "native",
    translationTargetLang: "",
    isTransliterating: false,
    transliterateProgress: null,
    isTranslating: false,
    translateProgress: null,
    onOpenMedia: vi.fn(),
    onScriptModeChange: vi.fn(),
    onTranslate: vi.fn(),
    ...over,
  };
  const view = render(<ScriptPanel {...props} />);
  return { props, rerender: (more: Partial<ScriptPanelProps>) => view.rerender(<ScriptPanel {...props} {...more} />) };
}

describe("script panel", () => {
  it("with English spoken, Translate sends the language the list shows; an option click switches the script", () => {
    const p = mount({ translationTargetLang: "ja", scriptMode: "translated" });
    const list = screen.getByRole("combobox", { name: "Target language" }) as HTMLSelectElement;
    fireEvent.click(screen.getByRole("button", { name: /^Translate$/ }));
    expect(p.props.onTranslate).toHaveBeenLastCalledWith(list.value);
    expect(list.value).not.toBe("en");
    fireEvent.change(list, { target: { value: "de" } });
    fireEvent.click(screen.getByRole("button", { name: /^Translate$/ }));
    expect(p.props.onTranslate).toHaveBeenLastCalledWith("de");
    const on = screen.getByRole("button", { pressed: true });
    expect(on.textContent).toBe("JapaneseTranslated captions");
    fireEvent.click(screen.getByText("Romaji"));
    expect(p.props.onScriptModeChange).toHaveBeenCalledWith("translated-roman");
  });

  it("while busy every option and the list are disabled; the running chunk shows on the current option and the button", () => {
    const p = mount({
      language: "hi",
      scriptMode: "roman",
      isTransliterating: true,
      transliterateProgress: { current: 2, total: 3 },
    });
    const options = [...document.querySelectorAll<HTMLButtonElement>(".script-option")];
    expect(options.map((b) => [b.disabled, b.textContent])).toEqual([
      [true, "HindiAs transcribed"],
      [true, "HinglishConverting… 2/3"],
    ]);
    expect((screen.getByRole("combobox") as HTMLSelectElement).disabled).toBe(true);
    p.rerender({
      isTransliterating: false,
      transliterateProgress: null,
      isTranslating: true,
      translateProgress: { current: 1, total: 1 },
    });
    expect(document.querySelector(".script-panel__go")!.textContent).toBe(" Translating…");
    expect(document.querySelectorAll(".script-option:disabled").length).toBe(2);
  });

  it("without words: the empty state leads to the Media tab", () => {
    const p = mount({ hasWords: false });
    expect(screen.getByText("Nothing to translate yet")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Go to Media to transcribe" }));
    expect(p.props.onOpenMedia).toHaveBeenCalled();
  });
});
