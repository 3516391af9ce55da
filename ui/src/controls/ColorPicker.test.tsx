// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ColorPicker } from "./ColorPicker";
import { RECENT_COLOURS_KEY, colourOfField, readRecentColours, rememberColour, spectrumValue } from "./recentColours";

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const stored = () => JSON.parse(localStorage.getItem(RECENT_COLOURS_KEY) ?? "null");

function open(value = "#112233") {
  const onChange = vi.fn();
  const view = render(
    createElement(
      "div",
      null,
      createElement(ColorPicker, { value, onChange, label: "Text", id: "c1" }),
      createElement("p", null, "elsewhere"),
    ),
  );
  fireEvent.click(screen.getByRole("button", { name: `Text: ${value}` }));
  return { onChange, view, hex: screen.getByLabelText("Text hexadecimal") as HTMLInputElement };
}

describe("recent colours", () => {
  it("keep one entry per colour ignoring case, newest first in the case it came in, eight at most", () => {
    expect(rememberColour(["#FF0000", "#00ff00"], "#ff0000")).toEqual(["#ff0000", "#00ff00"]);
    const nine = ["#000001", "#000002", "#000003", "#000004", "#000005", "#000006", "#000007", "#000008"];
    expect(rememberColour(nine, "#000009")).toEqual(["#000009", ...nine.slice(0, 7)]);
  });

  it("read as an empty list when missing, corrupt or not an array; non-texts dropped", () => {
    const cases: [string | null, string[]][] = [
      [null, []],
      ["{oops", []],
      ['{"a":1}', []],
      ['["#ABCDEF", 3, null, "#000000"]', ["#ABCDEF", "#000000"]],
    ];
    for (const [text, want] of cases) {
      expect(readRecentColours({ getItem: () => text })).toEqual(want);
    }
    expect(
      readRecentColours({
        getItem: () => {
          throw new Error("blocked");
        },
      }),
    ).toEqual([]);
  });

  it("field text is taken only as six hexadecimal digits, with or without #", () => {
    const cases: [string, string | null][] = [
      ["ff8800", "#ff8800"],
      [" #FF8800 ", "#FF8800"],
      ["ff880", null],
      ["#gg0000", null],
      ["ff88001", null],
      ["", null],
    ];
    for (const [text, want] of cases) expect(colourOfField(text)).toBe(want);
  });

  it("the system input gets #rrggbb with any alpha dropped", () => {
    const cases: [string, string][] = [
      ["#FFE135", "#ffe135"],
      ["#abc", "#aabbcc"],
      ["#11223344", "#112233"],
      ["rgba(190, 242, 100, 0.55)", "#bef264"],
      ["rgb(255 0 0 / 50%)", "#ff0000"],
      ["tomato", "#ff6347"],
      ["no colour", "#000000"],
      ["", "#000000"],
    ];
    for (const [text, want] of cases) expect(spectrumValue(text)).toBe(want);
  });
});

describe("ColorPicker", () => {
  it("shows the value in capitals with its tooltip and opens the panel with palette and system input", () => {
    const { view } = open("#ffe135");
    const button = screen.getByRole("button", { name: "Text: #ffe135" });
    expect(button.getAttribute("title")).toBe("Text: #ffe135");
    expect(button.textContent).toBe("#FFE135");
    expect((view.container.querySelector("#c1") as HTMLInputElement).value).toBe("#ffe135");
    expect(view.container.querySelectorAll(".color-picker__swatch")).toHaveLength(24);
    expect(screen.queryByText("Recent")).toBeNull();
  });

  it("a swatch is sent at once, remembered, stored and ringed; the panel stays open", () => {
    localStorage.setItem(RECENT_COLOURS_KEY, JSON.stringify(["#ff0000", "#123456"]));
    const { onChange } = open();
    fireEvent.click(screen.getAllByRole("button", { name: "#FF0000" })[0]);
    expect(onChange).toHaveBeenCalledWith("#FF0000");
    expect(stored()).toEqual(["#FF0000", "#123456"]);
    expect(screen.getByText("Recent")).toBeTruthy();
    expect(screen.getByRole("dialog")).toBeTruthy();
  });

  it("Enter takes six digits and refuses the rest, which stays in the field", () => {
    const { onChange, hex } = open();
    for (const bad of ["ff880", "gg0000"]) {
      fireEvent.change(hex, { target: { value: bad } });
      fireEvent.keyDown(hex, { key: "Enter" });
      expect(hex.value).toBe(bad);
    }
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.change(hex, { target: { value: "ff8800" } });
    fireEvent.keyDown(hex, { key: "Enter" });
    expect(onChange).toHaveBeenCalledExactlyOnceWith("#ff8800");
    fireEvent.blur(hex);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("a press inside keeps the panel; a press outside takes the typed text and closes it", () => {
    const { onChange, hex } = open();
    fireEvent.mouseDown(hex);
    fireEvent.mouseDown(screen.getAllByRole("button", { name: "#000000" })[0]);
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.change(hex, { target: { value: "00aa11" } });
    fireEvent.mouseDown(screen.getByText("elsewhere"));
    expect(onChange).toHaveBeenCalledExactlyOnceWith("#00aa11");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a storage that refuses writes keeps the list for this picker", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    const { onChange } = open();
    fireEvent.click(screen.getAllByRole("button", { name: "#00FFFF" })[0]);
    expect(onChange).toHaveBeenCalledWith("#00FFFF");
    expect(screen.getByText("Recent")).toBeTruthy();
  });
});

describe("the swatch of a stored colour", () => {
  it.each([
    ["hsl(120, 100%, 25%)", "rgb(0, 128, 0)"],
    ["rebeccapurple", "rgb(102, 51, 153)"],
    ["rgba(255, 0, 0, 0.5)", "rgba(255, 0, 0, 0.5)"],
    // a text the preview cannot read is drawn white, and so is its swatch
    ["not a colour", "rgb(255, 255, 255)"],
  ])("%s shows as the preview draws it", (value, shown) => {
    localStorage.setItem(RECENT_COLOURS_KEY, JSON.stringify([value]));
    const { view } = open(value);
    const chip = view.container.querySelector(".color-picker__chip") as HTMLElement;
    expect(chip.style.backgroundColor).toBe(shown);
    const recent = screen.getAllByRole("button", { name: value }).at(-1) as HTMLElement;
    expect(recent.style.backgroundColor).toBe(shown);
  });
});
