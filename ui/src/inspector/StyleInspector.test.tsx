// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { createElement, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FontInfo } from "../lib/commands";
import { ConfirmProvider } from "../shell/ConfirmProvider";
import { ToastProvider } from "../shell/ToastProvider";
import {
  applyStylePatch,
  defaultCaptionStyle,
  templateStyleOf,
  type CaptionStyle,
  type StylePatch,
} from "../style/captionStyle";
import type { FontCommands } from "./fontActions";
import { OPEN_SECTIONS_KEY } from "./sections";
import { StyleInspector } from "./StyleInspector";

const FONTS: FontInfo[] = [
  { name: "Inter", path: "/f/inter.ttf", family_name: "Inter", custom: false },
  { name: "Anton", path: "/f/anton.ttf", family_name: "Anton", custom: false },
  { name: "My Brush", path: "/u/brush.ttf", family_name: "My Brush", custom: true },
];

interface Mounted {
  patches: StylePatch[];
  style: () => CaptionStyle;
}

function mount(
  initial: Partial<CaptionStyle>,
  opts: { baseline?: CaptionStyle | null; commands?: FontCommands; fonts?: FontInfo[] } = {},
): Mounted {
  const patches: StylePatch[] = [];
  let current = { ...defaultCaptionStyle(), ...initial } as CaptionStyle;
  function Host() {
    const [style, setStyle] = useState(current);
    return createElement(StyleInspector, {
      style,
      fonts: opts.fonts ?? FONTS,
      baseline: opts.baseline ?? null,
      fontCommands: opts.commands,
      onStyleChange: (patch: StylePatch) => {
        patches.push(patch);
        current = applyStylePatch(current, patch);
        setStyle(current);
      },
    });
  }
  render(createElement(ToastProvider, null, createElement(ConfirmProvider, null, createElement(Host))));
  return { patches, style: () => current };
}

const openSection = (title: string) => fireEvent.click(screen.getByRole("button", { name: new RegExp(`^${title}`) }));
const section = (id: string) => document.querySelector(`[data-section="${id}"]`) as HTMLElement;
const slider = (name: string, root: HTMLElement = document.body) =>
  within(root).getByRole("slider", { name }) as HTMLInputElement;

beforeEach(() => localStorage.clear());
afterEach(() => cleanup());

describe("sections", () => {
  it("a stored list with an unknown id opens only the known sections; toggles are stored", () => {
    localStorage.setItem(OPEN_SECTIONS_KEY, JSON.stringify(["glow", "bogus", 7, "font"]));
    mount({});
    const opened = [...document.querySelectorAll(".insp-section--open")].map((s) => s.getAttribute("data-section"));
    expect(opened).toEqual(["font", "glow"]);
    openSection("Colours");
    expect(JSON.parse(localStorage.getItem(OPEN_SECTIONS_KEY)!)).toEqual(["glow", "font", "colours"]);
  });

  it("no dot or Reset without a baseline; with one, Reset sends the template's values and removes what it lacked", () => {
    mount({ font_size: 90, glow_color: "#FF0000" });
    expect(document.querySelector(".insp-section__dot")).toBeNull();
    cleanup();
    const baseline = templateStyleOf({ font_size: 70, font_name: "Anton" });
    const m = mount({ ...baseline, font_size: 90, glow_color: "#FF0000", x: 20, y: 30 } as CaptionStyle, { baseline });
    const changed = [...document.querySelectorAll(".insp-section__dot")].map((d) =>
      d.closest("[data-section]")!.getAttribute("data-section"),
    );
    // x and y never count, so the layout section stays unmarked.
    expect(changed).toEqual(["font", "glow"]);
    fireEvent.click(within(section("glow")).getByRole("button", { name: "Reset" }));
    expect(m.patches.at(-1)).toHaveProperty("glow_color", undefined);
    expect(m.style()).not.toHaveProperty("glow_color");
    expect(within(section("font")).getByTitle("Put font back as the template had it")).toBeTruthy();
  });
});

describe("fields", () => {
  it("a row gap of -45 % widens the slider; the default shown for an unset gap is 0", () => {
    mount({ caption_layout: "two_line", line_gap: -0.45 });
    openSection("Layout");
    const gap = slider("Space between rows");
    expect([gap.min, gap.value]).toEqual(["-45", "-45"]);
    cleanup();
    localStorage.clear();
    mount({ caption_layout: "hero_stack" });
    openSection("Layout");
    expect([slider("Space between rows").min, slider("Space between rows").value]).toEqual(["-30", "0"]);
  });

  it("frosted blur at 0 removes the field; background controls show only above 1 %", () => {
    const m = mount({ caption_bg_opacity: 0.01 });
    openSection("Background");
    expect(screen.queryByRole("slider", { name: "Frosted glass blur" })).toBeNull();
    expect(screen.getByText(/At 0% there is no background/)).toBeTruthy();
    fireEvent.change(slider("Visibility"), { target: { value: "2" } });
    expect(m.style().caption_bg_opacity).toBe(0.02);
    fireEvent.change(slider("Frosted glass blur"), { target: { value: "40" } });
    expect(m.style().caption_bg_blur).toBe(0.4);
    fireEvent.change(slider("Frosted glass blur"), { target: { value: "0" } });
    expect(m.patches.at(-1)).toEqual({ caption_bg_blur: undefined });
    expect(m.style()).not.toHaveProperty("caption_bg_blur");
  });

  it("Quick position buttons clear a dragged position; the Layout list keeps it", () => {
    const m = mount({ x: 30, y: 40 });
    openSection("Layout");
    fireEvent.change(screen.getByRole("combobox", { name: "Position on screen" }), { target: { value: "top" } });
    expect(m.patches.at(-1)).toEqual({ position: "top" });
    expect([m.style().x, m.style().y]).toEqual([30, 40]);
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Position on screen" })).getByRole("radio", { name: "Middle" }),
    );
    expect(m.patches.at(-1)).toEqual({ position: "center", x: undefined, y: undefined });
  });

  it("unticking the glow keeps the word glows with their pickers and remove button", () => {
    const m = mount({
      caption_layout: "hero_accent",
      glow_color: "#00FF00",
      hero_glow_color: "#FF0000",
      accent_glow_color: "#0000FF",
    });
    openSection("Glow & shadow");
    fireEvent.click(screen.getByRole("checkbox", { name: "Glow around the text" }));
    expect(m.patches.at(-1)).toEqual({ glow_color: undefined });
    expect(m.style()).toMatchObject({ hero_glow_color: "#FF0000", accent_glow_color: "#0000FF" });
    expect(screen.getByRole("button", { name: "Hero word glow: #FF0000" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Remove word glow" }));
    expect(m.patches.at(-1)).toEqual({ hero_glow_color: undefined, accent_glow_color: undefined });
    fireEvent.click(screen.getByRole("checkbox", { name: "Glow around the text" }));
    expect(m.style().glow_color).toBe("#FFFFFF");
  });

  it("hero and accent blocks follow the arrangement; an unknown one counts as a single line", () => {
    const cases: [string, boolean, boolean][] = [
      ["single_line", false, false],
      ["nonsense", false, false],
      ["hero_stack", true, false],
      ["accent_tail", false, true],
      ["hero_accent", true, true],
    ];
    for (const [layout, hero, accent] of cases) {
      mount({ caption_layout: layout });
      openSection("Layout");
      expect([
        !!document.querySelector('[data-group="hero"]'),
        !!document.querySelector('[data-group="accent"]'),
      ]).toEqual([hero, accent]);
      expect(!!screen.queryByText(/Pick an arrangement with more than one row/)).toBe(!hero && !accent);
      cleanup();
      localStorage.clear();
    }
  });

  it("the effect list: None sends only the switch, a style sends both; case buttons send one field", () => {
    const m = mount({});
    const effect = screen.getByRole("combobox", { name: "Spoken word effect" });
    fireEvent.change(effect, { target: { value: "" } });
    expect(m.patches.at(-1)).toEqual({ highlight_current_word: false });
    fireEvent.change(effect, { target: { value: "neon" } });
    expect(m.patches.at(-1)).toEqual({ highlight_current_word: true, highlight_style: "neon" });
    openSection("Font");
    fireEvent.click(within(section("font")).getByTitle("Letter case: AA"));
    expect(m.patches.at(-1)).toEqual({ text_case: "upper" });
  });
});

describe("fonts", () => {
  function commands(results: (FontInfo | Error)[]) {
    const calls: unknown[] = [];
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const fake: FontCommands = {
      pickFontFiles: async () => results.map((_, i) => `/pick/${i}.ttf`),
      reloadFonts: vi.fn(async () => undefined),
      call: (async (name: string, args: unknown) => {
        calls.push([name, args]);
        if (name === "import_font") {
          await gate;
          const r = results[calls.length - 1];
          if (r instanceof Error) throw r;
          return r;
        }
        return null;
      }) as FontCommands["call"],
    };
    return { fake, calls, release };
  }

  it("three files with one failing: one error toast, then two added, the last success selected, buttons off until the end", async () => {
    const a = { name: "Brush A", path: "/u/a.ttf", family_name: "Brush A", custom: true };
    const b = { name: "Brush B", path: "/u/b.ttf", family_name: "Brush B", custom: true };
    const c = commands([a, b, new Error("2.ttf could not be read as a font")]);
    const m = mount({ font_name: "My Brush" }, { commands: c.fake });
    fireEvent.click(screen.getAllByRole("button", { name: "Add font…" })[0]);
    await act(async () => undefined);
    const adding = screen.getAllByRole("button", { name: "Adding…" });
    expect(adding.every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    expect(screen.getAllByRole("button", { name: "Remove" }).every((b) => (b as HTMLButtonElement).disabled)).toBe(
      true,
    );
    await act(async () => c.release());
    expect(c.calls).toEqual([0, 1, 2].map((i) => ["import_font", { path: `/pick/${i}.ttf` }]));
    expect(screen.getAllByRole("alert").map((t) => t.textContent)).toEqual(["2.ttf could not be read as a font"]);
    expect(screen.getByText("2 fonts added")).toBeTruthy();
    expect(m.style().font_name).toBe("Brush B");
    expect(c.fake.reloadFonts).toHaveBeenCalledTimes(1);
    expect(screen.getAllByRole("button", { name: "Add font…" }).every((b) => !(b as HTMLButtonElement).disabled)).toBe(
      true,
    );
  });

  it("a cancelled dialog does nothing; all files failing reloads nothing", async () => {
    const c = commands([new Error("x.ttf is not a .ttf or .otf font")]);
    c.release();
    const cancelled: FontCommands = { ...c.fake, pickFontFiles: async () => null };
    const m = mount({}, { commands: cancelled });
    fireEvent.click(screen.getAllByRole("button", { name: "Add font…" })[0]);
    await act(async () => undefined);
    expect(c.calls).toEqual([]);
    cleanup();
    mount({}, { commands: c.fake });
    fireEvent.click(screen.getAllByRole("button", { name: "Add font…" })[0]);
    await act(async () => undefined);
    expect(screen.getByRole("alert").textContent).toBe("x.ttf is not a .ttf or .otf font");
    expect(c.fake.reloadFonts).not.toHaveBeenCalled();
    expect(m.patches).toEqual([]);
  });

  it("Remove asks first, then falls back to Inter and clears a hero font of that family only", async () => {
    const c = commands([]);
    const m = mount({ font_name: "My Brush", hero_font: "My Brush", accent_font: "Anton" }, { commands: c.fake });
    expect(screen.getAllByRole("button", { name: "Remove" })).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText("Remove My Brush?")).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Remove" }));
    await act(async () => undefined);
    expect(c.calls).toEqual([["remove_font", { familyName: "My Brush" }]]);
    expect(m.patches.at(-1)).toEqual({ font_name: "Inter", hero_font: undefined });
    expect(m.style().accent_font).toBe("Anton");
    expect(screen.getByText("My Brush removed")).toBeTruthy();
  });
});
