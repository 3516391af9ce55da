// @vitest-environment jsdom
// A style that leaves out the caption card's corners or padding, or gives a
// gradient no usable angle, reads the same in the painter, the inspector and
// the gallery's card.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { CaptionPainter, textGradient, type Ctx2D } from "../engine/painter";
import { FakeContext, type FakeGradient } from "../../test/canvasFakes";
import { cardBackground, gradientFill } from "../gallery/cardLook";
import { ConfirmProvider } from "../shell/ConfirmProvider";
import { ToastProvider } from "../shell/ToastProvider";
import { defaultCaptionStyle, type CaptionStyle, type TextGradient } from "../style/captionStyle";
import { StyleInspector } from "./StyleInspector";

beforeEach(() => localStorage.clear());
afterEach(() => cleanup());

function showInspector(style: CaptionStyle, section: string) {
  render(
    createElement(
      ToastProvider,
      null,
      createElement(
        ConfirmProvider,
        null,
        createElement(StyleInspector, { style, fonts: [], baseline: null, onStyleChange: () => {} }),
      ),
    ),
  );
  fireEvent.click(screen.getByRole("button", { name: new RegExp(`^${section}`) }));
}

const sliderValue = (name: string) => Number((screen.getByRole("slider", { name }) as HTMLInputElement).value);

type BoxKey = "caption_bg_radius" | "caption_bg_pad_x" | "caption_bg_pad_y";
const NAMED: Record<BoxKey, number> = { caption_bg_radius: 0.5, caption_bg_pad_x: 0.3, caption_bg_pad_y: 0.25 };
const SLIDERS: Record<BoxKey, string> = {
  caption_bg_radius: "Rounded corners",
  caption_bg_pad_x: "Space at the sides",
  caption_bg_pad_y: "Space above and below",
};

/** The card the painter draws behind one resting word: its radius and its padding across and up and down. */
function paintedCard(style: CaptionStyle) {
  const painter = new CaptionPainter(new FakeContext(1080, 1920));
  painter.setStyle(style);
  painter.setWords([{ text: "card", start: 0, end: 1, confidence: 1 }]);
  const frame = painter.compose(0.5, { w: 1080, h: 1920 })!;
  const [shape] = frame.shapes;
  const [unit] = frame.units;
  return { radius: shape.radius, padX: (shape.w - unit.w) / 2, padY: (shape.h - unit.h) / 2 };
}

describe("a card whose corners or padding the style leaves out", () => {
  // Left out, the radius is 0.2 and the padding 0.12 of the font size, with
  // floors of 10 and 6 px that a 40 px font reaches and a 90 px one does not.
  it.each([
    ["caption_bg_radius", 90, 18, 20],
    ["caption_bg_radius", 40, 10, 20],
    ["caption_bg_pad_x", 90, 10.8, 12],
    ["caption_bg_pad_x", 40, 6, 12],
    ["caption_bg_pad_y", 90, 10.8, 12],
    ["caption_bg_pad_y", 40, 6, 12],
  ] as const)("without %s at font size %d: painted %d px, the inspector shows %d %%", (key, size, px, percent) => {
    const style: CaptionStyle = {
      ...defaultCaptionStyle(),
      ...NAMED,
      [key]: undefined,
      font_size: size,
      caption_bg_opacity: 0.6,
      highlight_current_word: false,
      emphasize_viral_words: false,
    };
    const painted = paintedCard(style);
    const drawn = { caption_bg_radius: painted.radius, caption_bg_pad_x: painted.padX, caption_bg_pad_y: painted.padY };
    for (const k of Object.keys(NAMED) as BoxKey[]) {
      expect(drawn[k], k).toBeCloseTo(k === key ? px : NAMED[k] * size, 6);
    }

    showInspector(style, "Background");
    for (const k of Object.keys(NAMED) as BoxKey[]) {
      expect(sliderValue(SLIDERS[k]), k).toBe(k === key ? percent : Math.round(NAMED[k] * 100));
    }

    // The template card rounds its corners only when the style names a radius.
    expect(cardBackground(style).borderRadius).toBe(
      key === "caption_bg_radius" ? undefined : `${Math.round(NAMED.caption_bg_radius * 15)}px`,
    );
  });
});

describe("a gradient's angle", () => {
  const stops = [
    { color: "#FF0000", at: 0 },
    { color: "#0000FF", at: 1 },
  ];
  it.each([
    ["left out", 180, undefined],
    ["not a number", 180, NaN],
    ["cleared through JSON", 180, null],
    ["written as text", 180, "90"],
    ["infinite", 180, Infinity],
    ["of 0", 0, 0],
    ["of 90", 90, 90],
  ])("an angle %s draws at %d° in the preview, on the card and in the inspector", (_, degrees, angle) => {
    const gradient = { angle, stops } as unknown as TextGradient;

    const g = textGradient(new FakeContext() as unknown as Ctx2D, gradient, 0, 0, 100, 40) as unknown as FakeGradient;
    const [x0, y0, x1, y1] = g.line;
    const a = (degrees * Math.PI) / 180;
    // The gradient line runs through the box centre along (sin a, -cos a).
    expect(Math.atan2(x1 - x0, -(y1 - y0))).toBeCloseTo(Math.atan2(Math.sin(a), Math.cos(a)), 6);

    expect(gradientFill(gradient).backgroundImage).toBe(`linear-gradient(${degrees}deg, #ff0000 0%, #0000ff 100%)`);

    showInspector({ ...defaultCaptionStyle(), text_gradient: gradient }, "Gradient");
    expect(sliderValue("Direction")).toBe(degrees);
    expect(screen.getByText(`${degrees}°`)).toBeTruthy();
  });
});
