// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { createElement, useState, type ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfirmProvider, useChoice, useConfirm } from "./ConfirmProvider";
import { CrashScreen } from "./CrashScreen";
import { THEME_KEY, applyTheme, initialTheme } from "./theme";
import { ToastProvider, useToast } from "./ToastProvider";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("toasts", () => {
  const wrapper = ({ children }: { children: ReactNode }) => createElement(ToastProvider, null, children);

  it("fails outside its provider", () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(() => useToast())).toThrow("useToast must be used within ToastProvider");
    spy.mockRestore();
  });

  it.each([
    ["success", 5000],
    ["info", 5000],
    ["warning", 6000],
    ["error", 8000],
  ] as const)("a %s toast stays %d ms", (type, ms) => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useToast(), { wrapper });
    act(() => void result.current[type]("Hello\nthere"));
    expect(result.current.toasts).toHaveLength(1);
    expect(result.current.toasts[0]).toMatchObject({ type, duration: ms, dismissible: true });
    expect(result.current.toasts[0].id).toMatch(/^toast-\d+-[0-9a-z]{5}$/);
    act(() => void vi.advanceTimersByTime(ms - 1));
    expect(result.current.toasts).toHaveLength(1);
    act(() => void vi.advanceTimersByTime(1));
    expect(result.current.toasts).toHaveLength(0);
  });

  it("keeps a toast of duration 0, dismisses by hand once, ignores unknown ids", () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useToast(), { wrapper });
    let sticky = "";
    let timed = "";
    act(() => {
      sticky = result.current.showToast("stays", "info", 0);
      timed = result.current.showToast("goes");
    });
    expect(result.current.toasts.map((t) => t.message)).toEqual(["stays", "goes"]);
    act(() => result.current.dismissToast(timed));
    act(() => result.current.dismissToast("toast-nope"));
    act(() => void vi.advanceTimersByTime(60_000));
    expect(result.current.toasts.map((t) => t.id)).toEqual([sticky]);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("confirmation dialog", () => {
  function Asker({ onAnswer }: { onAnswer: (v: boolean) => void }) {
    const confirm = useConfirm();
    return createElement(
      "button",
      {
        onClick: () =>
          void confirm({ title: "Delete?", message: "Gone for good", variant: "danger", confirmLabel: "Delete" }).then(
            onAnswer,
          ),
      },
      "ask",
    );
  }

  const click = (target: () => Element) => () => void fireEvent.click(target());
  const escape = () => void fireEvent.keyDown(document.activeElement!, { key: "Escape", code: "Escape" });
  it.each([
    ["the confirm button", click(() => screen.getByText("Delete")), true],
    ["the cancel button", click(() => screen.getByText("Cancel")), false],
    ["the backdrop", click(() => document.querySelector(".backdrop")!), false],
    ["Escape", escape, false],
  ])("answers through %s", async (_name, act_, expected) => {
    const onAnswer = vi.fn();
    render(createElement(ConfirmProvider, null, createElement(Asker, { onAnswer })));
    fireEvent.click(screen.getByText("ask"));
    expect(document.activeElement?.textContent).toBe("Delete");
    expect(screen.getByText("Delete").className).toContain("btn--danger");
    fireEvent.click(screen.getByText("Gone for good"));
    expect(document.querySelector(".confirm")).not.toBeNull();
    await act(async () => act_());
    expect(onAnswer).toHaveBeenCalledTimes(1);
    expect(onAnswer).toHaveBeenCalledWith(expected);
    expect(document.querySelector(".confirm")).toBeNull();
  });
});

describe("confirmation dialog with a third answer", () => {
  it.each([
    ["Save", "confirm"],
    ["Don't save", "other"],
    ["Cancel", "cancel"],
    ["Escape", "cancel"],
  ] as const)("%s answers %s", async (label, expected) => {
    const onAnswer = vi.fn();
    function Chooser() {
      const choose = useChoice();
      const ask = () =>
        void choose({
          title: "Save changes?",
          message: "Not on disk",
          confirmLabel: "Save",
          otherLabel: "Don't save",
        }).then(onAnswer);
      return createElement("button", { onClick: ask }, "ask");
    }
    render(createElement(ConfirmProvider, null, createElement(Chooser)));
    fireEvent.click(screen.getByText("ask"));
    expect(document.activeElement?.textContent).toBe("Save");
    await act(async () => {
      // Escape on the focused Save button: the key, not the button it sits on, answers.
      if (label === "Escape") fireEvent.keyDown(document.activeElement!, { key: "Escape", code: "Escape" });
      else fireEvent.click(screen.getByText(label));
    });
    expect(onAnswer).toHaveBeenCalledWith(expected);
    expect(document.querySelector(".confirm")).toBeNull();
  });
});

describe("confirmation dialog and the keys", () => {
  it("keeps every key from the handlers behind it, Tab goes round its buttons and the focus stays in it", async () => {
    const behind = vi.fn();
    window.addEventListener("keydown", behind);
    let answer: Promise<boolean> = Promise.resolve(false);
    function Screen() {
      const confirm = useConfirm();
      return createElement(
        "div",
        null,
        createElement("input", { "aria-label": "field behind" }),
        createElement(
          "button",
          {
            onClick: () =>
              (answer = confirm({ title: "Replace?", message: "Words are cleared", confirmLabel: "Replace" })),
          },
          "ask",
        ),
      );
    }
    render(createElement(ConfirmProvider, null, createElement(Screen)));
    fireEvent.keyDown(document.body, { key: "s", code: "KeyS" });
    expect(behind).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByText("ask"));

    const field = screen.getByLabelText("field behind");
    for (const target of [document.body, screen.getByText("Replace"), field]) {
      fireEvent.keyDown(target, { key: "Delete", code: "Delete" });
      fireEvent.keyDown(target, { key: "z", code: "KeyZ", ctrlKey: true });
    }
    expect(behind).toHaveBeenCalledTimes(1);

    field.focus();
    expect(document.activeElement?.textContent).toBe("Replace");
    fireEvent.keyDown(document.activeElement!, { key: "Tab" });
    expect(document.activeElement?.textContent).toBe("Cancel");
    fireEvent.keyDown(document.activeElement!, { key: "Tab" });
    expect(document.activeElement?.textContent).toBe("Replace");
    fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey: true });
    expect(document.activeElement?.textContent).toBe("Cancel");

    await act(async () => void fireEvent.click(screen.getByText("Cancel")));
    expect(await answer).toBe(false);
    fireEvent.keyDown(document.body, { key: "s", code: "KeyS" });
    expect(behind).toHaveBeenCalledTimes(2);
    window.removeEventListener("keydown", behind);
  });
});

describe("confirmation dialog and Escape", () => {
  it("answers Cancel wherever the key lands, reaches no handler behind, and is the screen's own again once answered", async () => {
    // As the export dialog and the palette listen for their own Escape.
    const behind = vi.fn();
    window.addEventListener("keydown", behind);
    const answers: boolean[] = [];
    function Screen() {
      const confirm = useConfirm();
      return createElement(
        "div",
        null,
        createElement("input", { "aria-label": "field behind" }),
        createElement(
          "button",
          {
            onClick: () =>
              void confirm({ title: "Replace?", message: "Words are cleared" }).then((a) => answers.push(a)),
          },
          "ask",
        ),
      );
    }
    render(createElement(ConfirmProvider, null, createElement(Screen)));
    for (const target of [
      () => document.activeElement!,
      () => screen.getByLabelText("field behind"),
      () => document.body,
    ]) {
      fireEvent.click(screen.getByText("ask"));
      await act(async () => void fireEvent.keyDown(target(), { key: "Escape", code: "Escape" }));
      expect(document.querySelector(".confirm")).toBeNull();
    }
    expect(answers).toEqual([false, false, false]);
    expect(behind).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: "Escape", code: "Escape" });
    expect(behind).toHaveBeenCalledTimes(1);
    window.removeEventListener("keydown", behind);
  });
});

describe("crash screen", () => {
  it("shows the failure and mounts everything afresh on Try again", () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    let mounts = 0;
    let fail = true;
    function Fragile() {
      const [n] = useState(() => ++mounts);
      if (fail) throw new Error("boom");
      return createElement("span", null, `mount ${n}`);
    }
    render(createElement(CrashScreen, null, createElement(Fragile)));
    expect(screen.getByText("Something broke while drawing the editor")).toBeTruthy();
    expect(screen.getByText("boom")).toBeTruthy();
    expect(spy.mock.calls.some((c) => c[0] === "Render failed:")).toBe(true);
    fail = false;
    fireEvent.click(screen.getByText("Try again"));
    expect(screen.getByText(/^mount \d+$/)).toBeTruthy();
    spy.mockRestore();
  });
});

describe("theme", () => {
  const store = (value: string | null) => ({ getItem: () => value });
  it.each([
    ["light", false, "light"],
    ["dark", false, "dark"],
    ["light", true, "light"],
    [null, true, "dark"],
    [null, false, "light"],
    ["Dark", true, "dark"],
    ["blue", false, "light"],
  ] as const)("stored %j with system dark %j starts %s", (stored, dark, expected) => {
    expect(initialTheme(store(stored), () => dark)).toBe(expected);
  });

  it("counts an unreadable storage as nothing stored and writes the value back", () => {
    const broken = {
      getItem(): string | null {
        throw new Error("no");
      },
    };
    expect(initialTheme(broken, () => true)).toBe("dark");
    const written: string[] = [];
    applyTheme("dark", { setItem: (k, v) => void written.push(`${k}=${v}`) });
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(written).toEqual([`${THEME_KEY}=dark`]);
    expect(() =>
      applyTheme("light", {
        setItem() {
          throw new Error("full");
        },
      }),
    ).not.toThrow();
  });
});
