// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { createElement, useState, type ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Stepper, SliderRow, Toggle } from "../controls/FormControls";
import { ConfirmProvider, useConfirm } from "./ConfirmProvider";
import { CrashScreen } from "./CrashScreen";
import { Icon, ICON_NAMES, type IconName } from "../controls/Icon";
import { SegmentedControl } from "../controls/SegmentedControl";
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
      { onClick: () => void confirm({ title: "Delete?", message: "Gone for good", variant: "danger", confirmLabel: "Delete" }).then(onAnswer) },
      "ask",
    );
  }

  it.each([
    ["the confirm button", () => screen.getByText("Delete"), true],
    ["the cancel button", () => screen.getByText("Cancel"), false],
    ["the backdrop", () => document.querySelector(".backdrop")!, false],
  ])("answers through %s", async (_name, target, expected) => {
    const onAnswer = vi.fn();
    render(createElement(ConfirmProvider, null, createElement(Asker, { onAnswer })));
    fireEvent.click(screen.getByText("ask"));
    expect(document.activeElement?.textContent).toBe("Delete");
    expect(screen.getByText("Delete").className).toContain("btn--danger");
    fireEvent.click(screen.getByText("Gone for good"));
    expect(document.querySelector(".confirm")).not.toBeNull();
    await act(async () => void fireEvent.click(target()));
    expect(onAnswer).toHaveBeenCalledWith(expected);
    expect(document.querySelector(".confirm")).toBeNull();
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

describe("building blocks", () => {
  it("draws every icon in a 24 box and an empty box for an unknown name", () => {
    const expected = "alert arrow-right back captions check chevron-down chevron-up clock close copy cpu download expand export external eye eye-off film folder frame grid heart info key line-break lock media merge minus moon more music palette pause pencil play plus redo reset scissors search settings shield skip-back skip-fwd sliders spark star sun text translate trash undo video-off wand zoom-in zoom-out".split(" ");
    expect([...ICON_NAMES].sort()).toEqual(expected.sort());
    const { container } = render(createElement(Icon, { name: "nope" as IconName, size: 20 }));
    const svg = container.querySelector("svg")!;
    expect(svg.getAttribute("viewBox")).toBe("0 0 24 24");
    expect(svg.getAttribute("aria-hidden")).toBe("true");
    expect(svg.childElementCount).toBe(0);
  });

  it("segmented control reports any enabled choice, even the current one", () => {
    const onChange = vi.fn();
    const options = [
      { value: "a", label: "A" },
      { value: "b", label: "B", disabled: true },
    ];
    render(createElement(SegmentedControl<string>, { value: "a", options, onChange, stretch: true, size: "md" }));
    fireEvent.click(screen.getByText("A"));
    fireEvent.click(screen.getByText("B"));
    expect(onChange.mock.calls).toEqual([["a"]]);
    expect(screen.getByText("A").getAttribute("aria-selected")).toBe("true");
    expect(document.querySelector(".seg")!.className).toBe("seg seg--md seg--stretch");
  });

  it("stepper clamps and disables at its ends", () => {
    const onChange = vi.fn();
    const { rerender } = render(createElement(Stepper, { value: 10, min: 0, max: 10, step: 3, onChange }));
    expect((screen.getByLabelText("Increase") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByLabelText("Decrease"));
    rerender(createElement(Stepper, { value: 1, min: 0, max: 10, step: 3, onChange }));
    fireEvent.click(screen.getByLabelText("Decrease"));
    rerender(createElement(Stepper, { value: 0, min: 0, max: 10, step: 3, onChange }));
    expect((screen.getByLabelText("Decrease") as HTMLButtonElement).disabled).toBe(true);
    expect(onChange.mock.calls).toEqual([[7], [0]]);
  });

  it("slider row shows its display text and reports numbers", () => {
    const onChange = vi.fn();
    render(createElement(SliderRow, { value: 0.5, min: 0, max: 1, step: 0.1, onChange, display: "50 %" }));
    expect(screen.getByText("50 %")).toBeTruthy();
    fireEvent.change(document.querySelector("input")!, { target: { value: "0.7" } });
    expect(onChange).toHaveBeenCalledWith(0.7);
  });

  it("a toggle inside a clickable card changes only itself", () => {
    const card = vi.fn();
    const onChange = vi.fn();
    render(createElement("div", { onClick: card }, createElement(Toggle, { checked: false, onChange, label: "Autosave" })));
    const toggle = screen.getByRole("switch");
    expect(toggle.getAttribute("aria-checked")).toBe("false");
    fireEvent.click(toggle);
    expect(onChange).toHaveBeenCalledWith(true);
    expect(card).not.toHaveBeenCalled();
  });
});
