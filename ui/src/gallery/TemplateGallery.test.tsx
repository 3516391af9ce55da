// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { createElement, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Caption } from "../model/captions";
import { ConfirmProvider } from "../shell/ConfirmProvider";
import { ToastProvider } from "../shell/ToastProvider";
import {
  applyStylePatch,
  defaultCaptionStyle,
  templateStyleOf,
  type CaptionStyle,
  type StylePatch,
} from "../style/captionStyle";
import { BUILT_IN_TEMPLATES, type CaptionTemplate } from "../templates/builtIn";
import { cardBackground, familyValue, gradientFill, safeColour } from "./cardLook";
import { FAVOURITES_KEY, RECENT_TEMPLATES_KEY, SAVED_TEMPLATES_KEY } from "./savedTemplates";
import { TemplateCard } from "./TemplateCard";
import { TemplateGallery, type ApplyTarget } from "./TemplateGallery";

vi.mock("../fonts/captionFonts", () => ({ useCaptionFonts: () => [], loadCaptionFonts: async () => undefined }));

const caption = (text: string, extra: Record<string, unknown> = {}): Caption => ({
  words: text.split(" ").map((t, i) => ({ text: t, start: i, end: i + 1, confidence: 1, ...(i === 0 ? extra : {}) })),
  startIndex: 0,
  start: 0,
  end: 2,
  text,
});

interface Options {
  selected?: [number, Caption] | null;
  target?: ApplyTarget;
}

function mount(opts: Options = {}) {
  const calls: [string, ...unknown[]][] = [];
  let style = defaultCaptionStyle();
  let setTarget: (t: ApplyTarget) => void = () => undefined;
  function Host() {
    const [s, setS] = useState(style);
    const [target, set] = useState<ApplyTarget>(opts.target ?? "all");
    setTarget = set;
    const record =
      (name: string) =>
      (...args: unknown[]) =>
        calls.push([name, ...args]);
    return createElement(TemplateGallery, {
      style: s,
      onStyleChange: (patch: StylePatch) => {
        calls.push(["style", patch]);
        style = applyStylePatch(style, patch);
        setS(style);
      },
      selectedCaption: opts.selected?.[0] ?? null,
      selectedLine: opts.selected?.[1] ?? null,
      target,
      onTargetChange: (t: ApplyTarget) => {
        calls.push(["target", t]);
        set(t);
      },
      onLineStyle: record("lineStyle"),
      onClearLineStyle: record("clearLineStyle"),
      onResetLinePosition: record("resetLinePosition"),
      onDeselect: record("deselect"),
    });
  }
  render(createElement(ToastProvider, null, createElement(ConfirmProvider, null, createElement(Host))));
  return { calls, style: () => style, setTarget: (t: ApplyTarget) => act(() => setTarget(t)) };
}

const card = (name: string) =>
  [...document.querySelectorAll("[data-template]")].find(
    (c) => c.getAttribute("data-template") === name,
  ) as HTMLElement;
const cardButton = (name: string) => card(name).querySelector(".tcard") as HTMLButtonElement;
const gridNames = () =>
  [...document.querySelectorAll(".rpanel__grid [data-template]")].map((c) => c.getAttribute("data-template"));
const chip = (name: string) => screen.getByRole("button", { name: new RegExp(`^${name}( ?\\d+)?$`) });

beforeEach(() => localStorage.clear());
afterEach(() => cleanup());

// The panel draws all 128 cards in jsdom; under a full parallel run that takes seconds.
describe("template gallery", { timeout: 30000 }, () => {
  it("a card applies to all captions: the full template style goes out and the card is marked", () => {
    const m = mount();
    const t = BUILT_IN_TEMPLATES[3];
    expect(screen.getByPlaceholderText(`Search ${BUILT_IN_TEMPLATES.length} templates…`)).toBeTruthy();
    fireEvent.click(cardButton(t.name));
    expect(m.calls).toEqual([["style", templateStyleOf(t.style)]]);
    expect(cardButton(t.name).className).toContain("tcard--applied");
    expect(JSON.parse(localStorage.getItem(RECENT_TEMPLATES_KEY)!)).toEqual([t.name]);
  });

  it("This line only styles the selected caption, keeps the applied mark and adds to Recent newest first", () => {
    const [a, b, c] = BUILT_IN_TEMPLATES;
    const m = mount({ selected: [4, caption("hello there world")] });
    fireEvent.click(cardButton(a.name));
    fireEvent.click(screen.getByRole("tab", { name: "This line only" }));
    fireEvent.click(cardButton(b.name));
    fireEvent.click(cardButton(c.name));
    expect(m.calls.filter((x) => x[0] === "lineStyle")).toEqual([
      ["lineStyle", 4, { ...b.style }],
      ["lineStyle", 4, { ...c.style }],
    ]);
    expect(cardButton(a.name).className).toContain("tcard--applied");
    expect(cardButton(b.name).className).not.toContain("tcard--applied");
    fireEvent.click(chip("Recent"));
    expect(gridNames()).toEqual([c.name, b.name, a.name]);
  });

  it("favourites come first, the heart filter shows only them, and both are stored", () => {
    mount();
    const third = BUILT_IN_TEMPLATES[2].name;
    fireEvent.click(within(card(third)).getByRole("button", { name: `Add ${third} to favourites` }));
    expect(gridNames()[0]).toBe(third);
    expect(JSON.parse(localStorage.getItem(FAVOURITES_KEY)!)).toEqual([third]);
    fireEvent.click(screen.getByRole("button", { name: "Show favourites only" }));
    expect(gridNames()).toEqual([third]);
    expect(screen.getByRole("button", { name: "Show all templates" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("search with its clear button; empty states for Mine, Recent and no match", () => {
    mount();
    fireEvent.click(chip("Mine"));
    expect(screen.getByText("No saved templates yet")).toBeTruthy();
    fireEvent.click(chip("Recent"));
    expect(screen.getByText("Nothing used yet")).toBeTruthy();
    fireEvent.click(chip("All"));
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "zzzz-nothing" } });
    expect(screen.getByText("No templates match")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Clear search" }));
    expect(gridNames()).toHaveLength(BUILT_IN_TEMPLATES.length);
    expect(chip("Creator").textContent).toBe("Creator12");
    expect(chip("Mine").textContent).toBe("Mine0");
    expect(chip("Recent").textContent).toBe("Recent");
  });

  it("the save row: Enter on empty does nothing, built-in names refused with a hint, Save then Replace, and Mine shown", () => {
    const m = mount();
    const footer = screen.getByRole("button", { name: "Save style" });
    fireEvent.click(footer);
    const field = screen.getByRole("textbox", { name: "Template name" }) as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect(field.maxLength).toBe(40);
    fireEvent.keyDown(field, { key: "Enter" });
    expect(localStorage.getItem(SAVED_TEMPLATES_KEY)).toBeNull();
    const save = () => screen.getByRole("button", { name: /^(Save|Replace)$/ }) as HTMLButtonElement;
    expect(save().disabled).toBe(true);
    fireEvent.change(field, { target: { value: `  ${BUILT_IN_TEMPLATES[0].name.toUpperCase()} ` } });
    expect(save().disabled).toBe(true);
    expect(screen.getByText("A built-in template already uses that name.")).toBeTruthy();
    fireEvent.change(field, { target: { value: " My Look " } });
    expect(save().textContent).toBe("Save");
    fireEvent.keyDown(field, { key: "Enter" });
    expect(screen.queryByRole("textbox", { name: "Template name" })).toBeNull();
    expect(chip("Mine").getAttribute("aria-pressed")).toBe("true");
    expect(gridNames()).toEqual(["My Look"]);
    expect(cardButton("My Look").className).toContain("tcard--applied");
    expect(m.calls).toEqual([]);
    fireEvent.click(footer);
    fireEvent.change(screen.getByRole("textbox", { name: "Template name" }), { target: { value: "my look" } });
    expect(save().textContent).toBe("Replace");
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Template name" }), { key: "Escape" });
    expect(screen.queryByRole("textbox", { name: "Template name" })).toBeNull();
  });

  it("deleting a saved template, once confirmed, drops it and its favourite", async () => {
    localStorage.setItem(
      SAVED_TEMPLATES_KEY,
      JSON.stringify([
        { name: "Keep", style: {} },
        { name: "Old", style: { font_size: 50 } },
      ]),
    );
    localStorage.setItem(FAVOURITES_KEY, JSON.stringify(["Old", "old"]));
    mount();
    fireEvent.click(chip("Mine"));
    expect(gridNames()).toEqual(["Old", "Keep"]);
    fireEvent.click(screen.getByRole("button", { name: "Delete Old" }));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Delete" }));
    await act(async () => undefined);
    expect(gridNames()).toEqual(["Keep"]);
    expect(JSON.parse(localStorage.getItem(FAVOURITES_KEY)!)).toEqual(["old"]);
    expect(JSON.parse(localStorage.getItem(SAVED_TEMPLATES_KEY)!)).toEqual([{ name: "Keep", style: {} }]);
  });

  it("the selection box: texts and actions with and without a caption", () => {
    const m = mount({ target: "line" });
    expect(screen.getByText(/Click a line on the timeline to style just that line\./)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Move all" }));
    expect(m.calls).toEqual([["target", "all"]]);
    cleanup();
    const long = "a caption whose text runs on and on past the width";
    const n = mount({
      selected: [2, caption(long, { line_style: { font_size: 40 }, line_pos: { x: 10, y: 20 } })],
      target: "line",
    });
    expect(screen.getByText("Line 3")).toBeTruthy();
    expect(screen.getByTitle(long).textContent).toBe(`“${long}”`);
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    fireEvent.click(screen.getByRole("button", { name: "Deselect the line" }));
    expect(n.calls).toEqual([["clearLineStyle", 2], ["resetLinePosition", 2], ["deselect"]]);
    expect(screen.queryByText("Drag it in the preview to move this line only")).toBeNull();
    cleanup();
    mount({ selected: [0, caption("plain line")], target: "line" });
    expect(screen.getByText("Drag it in the preview to move this line only")).toBeTruthy();
    expect(screen.queryByText(/own template/)).toBeNull();
  });

  it("Customize shows the inspector with the applied template as its baseline", () => {
    mount();
    const t = BUILT_IN_TEMPLATES.find((x) => x.style.font_size !== 70)!;
    fireEvent.click(cardButton(t.name));
    fireEvent.click(screen.getByRole("tab", { name: "Customize" }));
    expect(document.querySelector(".insp-section__dot")).toBeNull();
    fireEvent.change(screen.getAllByRole("slider", { name: "Size" })[0], { target: { value: "123" } });
    expect(document.querySelector('[data-section="font"] .insp-section__dot')).not.toBeNull();
  });
});

describe("template card", () => {
  const tpl = (name: string, style: Partial<CaptionStyle>): CaptionTemplate => ({
    name,
    emoji: "",
    category: "Mine",
    description: "d",
    style,
  });
  const draw = (t: CaptionTemplate) => {
    const { container } = render(createElement(TemplateCard, { template: t, onApply: () => undefined }));
    return container;
  };

  it("draws the sample its layout calls for", () => {
    const block = BUILT_IN_TEMPLATES.find((t) => t.name === "Block Party")!;
    const cases: [CaptionTemplate, string][] = [
      [block, "makeIMPACT"],
      [tpl("a", { caption_layout: "accent_tail" }), "yourcaptions"],
      [tpl("b", { caption_layout: "two_line" }), "i'm back"],
      [tpl("c", { caption_layout: "not_a_layout" }), "i'm back"],
    ];
    for (const [t, text] of cases) {
      expect(draw(t).querySelector(".tcard__stage")!.textContent).toBe(text);
      cleanup();
    }
    const hero = draw(block).querySelector('[data-sample="hero"]') as HTMLElement;
    expect([hero.style.fontSize, hero.style.textTransform]).toEqual(["21px", "uppercase"]);
  });

  it("the spoken word by effect: a box in a readable colour, an underline, or the colour", () => {
    const spoken = (highlight_style: string) => {
      const el = draw(tpl("x", { highlight_style, highlight_color: "#FFFF00" })).querySelector(
        ".tcard__line span",
      ) as HTMLElement;
      const out = { bg: el.style.backgroundColor, colour: el.style.color, line: el.style.textDecorationLine };
      cleanup();
      return out;
    };
    expect(spoken("box_pop")).toEqual({ bg: "rgb(255, 255, 0)", colour: "rgb(17, 17, 17)", line: "" });
    expect(spoken("underline_draw")).toMatchObject({ bg: "", colour: "rgb(255, 255, 0)", line: "underline" });
    expect(spoken("pop")).toEqual({ bg: "", colour: "rgb(255, 255, 0)", line: "" });
  });

  it("the card background: alpha clamped and padded to two digits, a see-through colour's own alpha times the opacity", () => {
    const cases: [Partial<CaptionStyle>, Record<string, unknown>][] = [
      [{ caption_bg_opacity: 0.03, caption_bg_color: "#112233" }, { backgroundColor: "#11223308" }],
      [
        { caption_bg_opacity: 1.7, caption_bg_color: "#112233", caption_bg_radius: 0.5 },
        { backgroundColor: "#112233ff", borderRadius: "8px" },
      ],
      [{ caption_bg_opacity: 0 }, {}],
      [{ caption_bg_opacity: 0.5, caption_bg_color: "rgba(0, 0, 0, 0.5)" }, { backgroundColor: "#00000040" }],
      [{ caption_bg_opacity: 0.6, caption_bg_color: "hsl(120, 100%, 25%)" }, { backgroundColor: "#00800099" }],
      [{ caption_bg_opacity: 0.6, caption_bg_color: "" }, { backgroundColor: "#00000099" }],
    ];
    for (const [style, want] of cases) expect(cardBackground(style)).toEqual(want);
  });

  it("stored colours and families reach the page only as plain values", () => {
    // a text that is not a plain colour is not even read: white, as the painter draws what it cannot read
    for (const bad of ["red; background: url(x)", "rgb(1,2,3), url(http://x)", "var(--accent)", "#12345g"])
      expect(safeColour(bad)).toBe("#ffffff");
    expect(safeColour(5)).toBeUndefined();
    const t = tpl("evil", {
      font_name: 'X", serif; } body { display: none',
      font_color: "red; background: url(http://x)",
      text_gradient: {
        angle: 90,
        stops: [
          { color: "#FF0000", at: 0 },
          { color: "blue), url(http://x", at: 1 },
        ],
      },
      rtl: true,
    });
    expect(familyValue(t.style.font_name)).toBe('"X\\", serif; } body { display: none", sans-serif');
    const plain = draw(tpl("p", { font_color: t.style.font_color })).querySelector(".tcard__line") as HTMLElement;
    expect(plain.style.color).toBe("rgb(255, 255, 255)");
    cleanup();
    const line = draw(t).querySelector(".tcard__line") as HTMLElement;
    expect(gradientFill(t.style.text_gradient).backgroundImage).toBe(
      "linear-gradient(90deg, #ff0000 0%, #ffffff 100%)",
    );
    expect(line.style.backgroundImage).toContain("linear-gradient(90deg");
    expect(document.querySelector(".tcard__stage")!.getAttribute("dir")).toBe("rtl");
    expect(document.querySelectorAll("style")).toHaveLength(0);
  });
});
