// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createElement, createRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Stepper, SliderRow, Toggle } from "./FormControls";
import { Icon, ICON_NAMES, type IconName } from "./Icon";
import { IconButton } from "./IconButton";
import { SegmentedControl } from "./SegmentedControl";

afterEach(() => {
  cleanup();
});

describe("building blocks", () => {
  it("draws every icon in a 24 box and an empty box for an unknown name", () => {
    const expected =
      "alert arrow-right back captions check chevron-down chevron-up clock close copy cpu document download expand export external eye eye-off film folder frame grid heart info key line-break lock media merge minus moon more music palette pause pencil play plus redo reset scissors search settings shield skip-back skip-fwd sliders spark star sun text translate trash undo video-off wand zoom-in zoom-out".split(
        " ",
      );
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

  it("an icon button draws the same button as one written by hand", () => {
    const ref = createRef<HTMLButtonElement>();
    const { container } = render(
      <>
        <IconButton icon="undo" title="Undo (Ctrl+Z)" aria-label="Undo" disabled />
        <IconButton icon="heart" size={13} filled className="tcard__fav" aria-pressed title="Favourite" ref={ref} />
        <button type="button" className="icon-btn" title="Undo (Ctrl+Z)" aria-label="Undo" disabled>
          <Icon name="undo" size={16} />
        </button>
        <button type="button" className="tcard__fav" aria-pressed title="Favourite">
          <Icon name="heart" size={13} filled />
        </button>
      </>,
    );
    const [undo, heart, undoByHand, heartByHand] = container.querySelectorAll("button");
    expect(undo.isEqualNode(undoByHand)).toBe(true);
    expect(heart.isEqualNode(heartByHand)).toBe(true);
    expect(ref.current).toBe(heart);
    // A button that shows only an icon needs a name for a screen reader.
    // @ts-expect-error: neither aria-label nor title
    void (<IconButton icon="close" />);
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
    render(
      createElement("div", { onClick: card }, createElement(Toggle, { checked: false, onChange, label: "Autosave" })),
    );
    const toggle = screen.getByRole("switch");
    expect(toggle.getAttribute("aria-checked")).toBe("false");
    fireEvent.click(toggle);
    expect(onChange).toHaveBeenCalledWith(true);
    expect(card).not.toHaveBeenCalled();
  });
});
