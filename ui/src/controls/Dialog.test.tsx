// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Dialog, type DialogProps } from "./Dialog";

/** The page's own key handlers behind the dialog: one on the window, one on the dialog's parent. */
const behind = vi.fn();
const behindReact = vi.fn();
beforeEach(() => window.addEventListener("keydown", behind));
afterEach(() => {
  cleanup();
  window.removeEventListener("keydown", behind);
  behind.mockReset();
  behindReact.mockReset();
});

type Handlers = Pick<DialogProps, "onBackdrop" | "onEscape" | "onKey">;

/** A page with a field and a button behind, and a dialog of two buttons and a field that uses Escape itself. */
function Page({ name, handlers, opened = true }: { name: string; handlers: Handlers; opened?: boolean }) {
  const [open, setOpen] = useState(opened);
  const home = useRef<HTMLButtonElement>(null);
  return (
    <div onKeyDown={behindReact}>
      <button type="button" onClick={() => setOpen(true)}>
        open {name}
      </button>
      {open && (
        <Dialog
          backdropClassName={`${name}-backdrop`}
          className={name}
          label={name}
          home={home}
          {...handlers}
          onEscape={
            handlers.onEscape &&
            (() => {
              handlers.onEscape!();
              setOpen(false);
            })
          }
        >
          <input
            aria-label={`${name} field`}
            onKeyDown={(e) => {
              if (e.key === "Escape" && e.currentTarget.value !== "") e.preventDefault();
            }}
          />
          <button type="button">{name} first</button>
          <button type="button" ref={home}>
            {name} home
          </button>
        </Dialog>
      )}
    </div>
  );
}

function mount(handlers: Handlers = {}) {
  render(<Page name="d" handlers={handlers} />);
  const backdrop = document.querySelector<HTMLElement>(".d-backdrop")!;
  return { backdrop, card: screen.getByRole("dialog", { name: "d" }) };
}

const focused = () => document.activeElement?.textContent || document.activeElement?.getAttribute("aria-label");

describe("dialog", () => {
  it("gives the keys to the dialog wherever the focus is, and none to the page behind", () => {
    const onEscape = vi.fn();
    const onKey = vi.fn((e: KeyboardEvent) => e.key === "Enter");
    const d = mount({ onEscape, onKey });
    expect(d.card.getAttribute("aria-modal")).toBe("true");
    expect(focused()).toBe("d home");
    const field = screen.getByLabelText("d field");

    // Inside: the dialog's keys, others left to the element (a button's Enter and Space press it).
    expect(fireEvent.keyDown(field, { key: "Enter" })).toBe(false);
    expect(fireEvent.keyDown(field, { key: "a" })).toBe(true);
    // Away from the card (the focus lost to the page): the same keys; one it does not use brings the focus home.
    (document.activeElement as HTMLElement).blur();
    expect(fireEvent.keyDown(document.body, { key: "Enter" })).toBe(false);
    expect(document.activeElement).toBe(document.body);
    expect(fireEvent.keyDown(document.body, { key: "s" })).toBe(false);
    expect(focused()).toBe("d home");
    expect(onKey.mock.calls.map(([e]) => e.key)).toEqual(["Enter", "a", "Enter", "s"]);
    expect(behind).not.toHaveBeenCalled();
    expect(behindReact).not.toHaveBeenCalled();

    // A field that uses Escape keeps it; then Escape closes, from the card or from outside it.
    fireEvent.change(field, { target: { value: "typed" } });
    fireEvent.keyDown(field, { key: "Escape" });
    expect(onEscape).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onEscape).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.keyDown(document.body, { key: "s" });
    expect(behind).toHaveBeenCalledTimes(1);
  });

  it("keeps the focus inside: Tab goes round, a focus that wanders out comes back", () => {
    mount();
    const tab = (shiftKey = false, key = "Tab") =>
      fireEvent.keyDown(document.activeElement!, { key, code: "Tab", shiftKey });
    tab();
    expect(focused()).toBe("d field");
    tab();
    expect(focused()).toBe("d first");
    tab(true, "Unidentified");
    expect(focused()).toBe("d field");
    tab(true);
    expect(focused()).toBe("d home");
    screen.getByText("open d").focus();
    expect(focused()).toBe("d home");
    // Escape without a rule of its own does nothing.
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.getByRole("dialog")).toBeTruthy();
  });

  it.each([
    ["a click on the backdrop", (b: HTMLElement) => void fireEvent.click(b), 1],
    ["a press and release on the backdrop", (b: HTMLElement) => void (fireEvent.pointerDown(b), fireEvent.click(b)), 1],
    ["a click on the card", (b: HTMLElement) => void fireEvent.click(b.firstElementChild!), 0],
    [
      "a drag from the card released on the backdrop",
      (b: HTMLElement) => void (fireEvent.pointerDown(b.querySelector("input")!), fireEvent.click(b)),
      0,
    ],
  ])("%s closes it %i times", (_name, gesture, times) => {
    const onBackdrop = vi.fn();
    const d = mount({ onBackdrop });
    gesture(d.backdrop);
    expect(onBackdrop).toHaveBeenCalledTimes(times);
  });

  it("of two dialogs the last opened has the keys; closed, it gives the focus back to the first", () => {
    const first = vi.fn();
    const second = vi.fn();
    render(
      <>
        <Page name="one" handlers={{ onEscape: first }} />
        <Page name="two" handlers={{ onEscape: second }} opened={false} />
      </>,
    );
    // The second opened while the first shows (as a question over the export dialog): the focus goes over.
    screen.getByText("one first").focus();
    act(() => screen.getByText("open two").click());
    expect(focused()).toBe("two home");
    fireEvent.keyDown(screen.getByText("one first"), { key: "Escape" });
    expect(second).toHaveBeenCalledTimes(1);
    expect(first).not.toHaveBeenCalled();
    expect(focused()).toBe("one first");
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(first).toHaveBeenCalledTimes(1);
  });
});
