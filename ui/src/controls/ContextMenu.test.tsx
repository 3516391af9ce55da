// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ContextMenu, MenuItem, menuPlace } from "./ContextMenu";

afterEach(() => {
  cleanup();
});

describe("context menu shell", () => {
  it("moves a menu in from the window's edges", () => {
    expect(menuPlace(100, 100, 260, 250, 1000, 800)).toEqual({ left: 100, top: 100 });
    expect(menuPlace(990, 790, 260, 250, 1000, 800)).toEqual({ left: 740, top: 550 });
  });

  /** A menu inside a page that listens for presses, clicks and keys, as the timeline does. */
  const open = () => {
    const page = vi.fn();
    const onClose = vi.fn();
    const picked = vi.fn();
    render(
      <div onPointerDown={page} onMouseDown={page} onClick={page} onDoubleClick={page} onKeyDown={page}>
        <ContextMenu x={5000} y={20} width={230} height={230} className="word-menu" onClose={onClose}>
          <MenuItem onSelect={() => picked("first")} keys="H">
            First
          </MenuItem>
          <MenuItem onSelect={() => picked("second")} danger>
            Second
          </MenuItem>
        </ContextMenu>
      </div>,
    );
    const menu = document.querySelector<HTMLElement>(".context-menu")!;
    return { page, onClose, picked, menu };
  };

  it("opens inside the window with its first item focused; an item runs, then closes the menu", () => {
    const { page, onClose, picked, menu } = open();
    expect(menu.className).toBe("context-menu word-menu");
    expect(menu.style.left).toBe(`${window.innerWidth - 230}px`);
    expect(document.activeElement).toBe(screen.getByRole("menuitem", { name: "First H" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Second" }));
    expect(picked.mock.calls).toEqual([["second"]]);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("menuitem", { name: "Second" }).className).toBe(
      "context-menu__item context-menu__item--danger",
    );
    expect(page).not.toHaveBeenCalled();
  });

  it("closes on Escape, a click beside it and a right-click beside it; nothing reaches the page", () => {
    const { page, onClose, picked } = open();
    fireEvent.keyDown(screen.getByRole("menuitem", { name: "First H" }), { key: "a" });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(screen.getByRole("menuitem", { name: "First H" }), { key: "Escape" });
    const backdrop = document.querySelector(".context-menu__backdrop")!;
    fireEvent.pointerDown(backdrop);
    fireEvent.click(backdrop);
    expect(fireEvent.contextMenu(backdrop)).toBe(false);
    expect(fireEvent.contextMenu(document.querySelector(".context-menu")!)).toBe(false);
    expect(onClose).toHaveBeenCalledTimes(3);
    expect(picked).not.toHaveBeenCalled();
    expect(page).not.toHaveBeenCalled();
  });
});
