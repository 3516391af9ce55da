// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CommandPalette } from "./CommandPalette";
import { ShortcutSheet } from "./ShortcutSheet";
import type { PaletteCommand } from "./paletteCommands";

afterEach(cleanup);

function mount() {
  const ran: string[] = [];
  const onClose = vi.fn(() => ran.push("close"));
  const row = (id: string, group: string, label: string, extra: Partial<PaletteCommand> = {}): PaletteCommand => ({
    id,
    group,
    label,
    disabled: false,
    run: () => ran.push(id),
    ...extra,
  });
  const commands = [
    row("play", "Actions", "Play", { keys: "Space" }),
    row("undo", "Actions", "Undo", { keys: "Ctrl+Z", disabled: true }),
    row("tab-media", "Panels", "Media", { hint: "File, frame, transcription" }),
    row("tpl-Trending-Bold", "Templates", "Bold"),
  ];
  render(<CommandPalette commands={commands} onClose={onClose} />);
  const field = screen.getByRole("combobox", { name: "Search commands" });
  const options = () => screen.queryAllByRole("option");
  const activeId = () => options().find((o) => o.getAttribute("aria-selected") === "true")?.id;
  return { ran, onClose, field, options, activeId };
}

describe("command palette", () => {
  it("opens with the field focused, the first row active and group headings over each run", () => {
    const p = mount();
    expect(document.activeElement).toBe(p.field);
    expect(screen.getByRole("dialog", { name: "Command palette" })).toBeTruthy();
    expect(p.options().map((o) => o.id)).toEqual(["palette-play", "palette-undo", "palette-tab-media"]);
    expect(p.activeId()).toBe("palette-play");
    expect(screen.getByRole("listbox").textContent).toMatch(
      /^ActionsPlaySpaceUndoCtrl\+ZPanelsMediaFile, frame, transcription$/,
    );
    expect(p.field.getAttribute("aria-activedescendant")).toBe("palette-play");
  });

  it("Down and Up move the active row within the list; typing makes the first row active again", () => {
    const p = mount();
    fireEvent.keyDown(p.field, { key: "ArrowUp" });
    expect(p.activeId()).toBe("palette-play");
    for (let i = 0; i < 5; i++) fireEvent.keyDown(p.field, { key: "ArrowDown" });
    expect(p.activeId()).toBe("palette-tab-media");
    fireEvent.change(p.field, { target: { value: "b" } });
    expect(p.activeId()).toBe("palette-tpl-Trending-Bold");
    fireEvent.pointerMove(p.options()[0]);
    expect(p.activeId()).toBe("palette-tpl-Trending-Bold");
  });

  it("Enter closes first and then runs; a disabled row is shown but never runs and the palette stays", () => {
    const p = mount();
    fireEvent.keyDown(p.field, { key: "ArrowDown" });
    fireEvent.keyDown(p.field, { key: "Enter" });
    fireEvent.click(p.options()[1]);
    expect(p.ran).toEqual([]);
    fireEvent.pointerMove(p.options()[2]);
    expect(p.activeId()).toBe("palette-tab-media");
    fireEvent.keyDown(p.field, { key: "Enter" });
    expect(p.ran).toEqual(["close", "tab-media"]);
  });

  it("no match says so; Escape and a click on the backdrop close", () => {
    const p = mount();
    fireEvent.change(p.field, { target: { value: "zebra" } });
    expect(screen.getByRole("listbox").textContent).toBe("Nothing matches “zebra”.");
    fireEvent.keyDown(p.field, { key: "Enter" });
    expect(p.onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(p.field, { key: "Escape" });
    expect(p.onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("dialog"));
    expect(p.onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("dialog").parentElement!);
    expect(p.onClose).toHaveBeenCalledTimes(2);
  });
});

describe("shortcut sheet", () => {
  it("focuses Close, shows three groups, and closes with Escape, ? or the backdrop", () => {
    const onClose = vi.fn();
    render(<ShortcutSheet onClose={onClose} />);
    const dialog = screen.getByRole("dialog", { name: "Keyboard shortcuts" });
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Close" }));
    expect([...dialog.querySelectorAll("h3")].map((h) => h.textContent)).toEqual(["Playback", "Captions", "Project"]);
    expect(dialog.querySelectorAll(".shortcut-sheet__row").length).toBe(20);
    expect(dialog.textContent).toContain("Letter keys work while no text box has the cursor.");
    fireEvent.keyDown(document.activeElement!, { key: "?" });
    fireEvent.keyDown(dialog, { key: "Escape" });
    fireEvent.click(dialog);
    fireEvent.click(dialog.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});
