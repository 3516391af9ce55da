// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ColorPicker } from "./ColorPicker";
import { Dialog } from "./Dialog";
import { overlayOpen } from "./overlayList";
import { Popover } from "./Popover";

/** The page's own key handler behind, as the editor's is: on the window. */
const behind = vi.fn();
beforeEach(() => window.addEventListener("keydown", behind));
afterEach(() => {
  cleanup();
  window.removeEventListener("keydown", behind);
  behind.mockReset();
});

/** A button that opens a menu of three items (the middle one disabled) or a sheet with a button. */
function Page({ role }: { role: "menu" | "dialog" }) {
  const [open, setOpen] = useState(false);
  return (
    <div>
      <button type="button" onClick={() => setOpen((o) => !o)}>
        opener
      </button>
      {open && (
        <Popover className="pop" catcherClassName="catcher" role={role} label="pop" onClose={() => setOpen(false)}>
          {role === "menu" ? (
            <>
              <button type="button" role="menuitem">
                first
              </button>
              <button type="button" role="menuitem" disabled>
                off
              </button>
              <button type="button" role="menuitem">
                last
              </button>
            </>
          ) : (
            <button type="button">inside</button>
          )}
        </Popover>
      )}
    </div>
  );
}

const focused = () => document.activeElement?.textContent || document.activeElement?.getAttribute("aria-label");
const openPage = (role: "menu" | "dialog") => {
  render(<Page role={role} />);
  const opener = screen.getByText("opener");
  opener.focus();
  act(() => opener.click());
  return screen.getByRole(role, { name: "pop" });
};

describe("popover", () => {
  it("holds the keys while open: none reaches the page, wherever the focus is; Escape closes it and gives the focus back", () => {
    const pop = openPage("dialog");
    expect(overlayOpen()).toBe(true);
    expect(document.activeElement).toBe(pop);
    // On the popover itself Space and the arrows scroll nothing; on a button inside, Space stays its press.
    expect(fireEvent.keyDown(pop, { key: " ", code: "Space" })).toBe(false);
    expect(fireEvent.keyDown(pop, { key: "ArrowRight", code: "ArrowRight" })).toBe(false);
    expect(fireEvent.keyDown(screen.getByText("inside"), { key: " ", code: "Space" })).toBe(true);
    // Outside it (the focus back on its button): the key keeps its default action, yet no handler sees it.
    screen.getByText("opener").focus();
    expect(fireEvent.keyDown(screen.getByText("opener"), { key: "e", code: "KeyE" })).toBe(true);
    expect(behind).not.toHaveBeenCalled();

    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(overlayOpen()).toBe(false);
    expect(behind).not.toHaveBeenCalled();
    // Escape from inside closes it too, and the focus goes back to the button that opened it.
    const opener = screen.getByText("opener");
    opener.focus();
    act(() => opener.click());
    const again = screen.getByRole("dialog", { name: "pop" });
    act(() => void fireEvent.keyDown(again, { key: "Escape" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(focused()).toBe("opener");
    expect(behind).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: " ", code: "Space" });
    expect(behind).toHaveBeenCalledTimes(1);
  });

  it("closes on a click beside it, not on one inside", () => {
    openPage("dialog");
    fireEvent.click(screen.getByText("inside"));
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.click(document.querySelector(".catcher")!);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("in a menu the arrows move between the enabled items, round from the last to the first", () => {
    const menu = openPage("menu");
    const moves: [string, string][] = [
      ["ArrowDown", "first"],
      ["ArrowDown", "last"],
      ["ArrowDown", "first"],
      ["ArrowUp", "last"],
      ["Home", "first"],
      ["End", "last"],
    ];
    for (const [key, to] of moves) {
      expect(fireEvent.keyDown(document.activeElement!, { key }), key).toBe(false);
      expect(focused(), `${key} to ${to}`).toBe(to);
    }
    // From the menu itself, Up goes to the last item.
    menu.focus();
    fireEvent.keyDown(menu, { key: "ArrowUp" });
    expect(focused()).toBe("last");
    expect(behind).not.toHaveBeenCalled();
  });

  it("under a dialog that refuses Escape, Escape closes neither", () => {
    function Both() {
      const [popover, setPopover] = useState(true);
      return (
        <>
          {popover && (
            <Popover
              className="pop"
              catcherClassName="catcher"
              role="menu"
              label="pop"
              onClose={() => setPopover(false)}
            >
              <button type="button" role="menuitem">
                first
              </button>
            </Popover>
          )}
          <Dialog backdropClassName="b" className="d" label="busy">
            <button type="button">Cancel export</button>
          </Dialog>
        </>
      );
    }
    render(<Both />);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.getByRole("menu", { name: "pop" })).toBeTruthy();
    expect(screen.getByRole("dialog", { name: "busy" })).toBeTruthy();
    expect(behind).not.toHaveBeenCalled();
  });

  it("the colour picker's panel holds the keys; Escape closes it, keeps a typed colour and gives the focus back", () => {
    const onChange = vi.fn();
    render(<ColorPicker value="#112233" onChange={onChange} label="Text" />);
    const button = screen.getByRole("button", { name: "Text: #112233" });
    button.focus();
    act(() => button.click());
    const panel = screen.getByRole("dialog", { name: "Text" });
    expect(document.activeElement).toBe(panel);
    fireEvent.keyDown(panel, { key: " ", code: "Space" });
    fireEvent.keyDown(panel, { key: "ArrowLeft", code: "ArrowLeft" });
    const hex = screen.getByLabelText("Text hexadecimal");
    fireEvent.change(hex, { target: { value: "ff8800" } });
    fireEvent.keyDown(hex, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(onChange.mock.calls).toEqual([["#ff8800"]]);
    expect(document.activeElement).toBe(button);
    expect(behind).not.toHaveBeenCalled();
  });
});
