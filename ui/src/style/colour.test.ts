import { describe, expect, it } from "vitest";
import { completeStyle, makeGradient, type CaptionStyle } from "./captionStyle";
import {
  contrastTextColour,
  colourText,
  drawnColour,
  hexToHsl,
  hslToHex,
  mixColour,
  parseColour,
  parseHexColour,
  rehueGradient,
  replaceColourEverywhere,
  sameColour,
  setGradientEnd,
  setRoleColour,
  themeAccentColour,
  twoStopGradient,
} from "./colour";

const style = (patch: Partial<CaptionStyle> = {}): CaptionStyle => completeStyle(patch);

describe("parseHexColour", () => {
  it.each([
    ["#abc", [170, 187, 204]],
    ["#F80", [255, 136, 0]],
    ["#FFFFFF80", [255, 255, 255]],
    ["  #10aBcD ", [16, 171, 205]],
    ["rgba(255,255,255,0.85)", undefined],
    ["red", undefined],
    ["#abcd", undefined],
    ["#ggg", undefined],
    ["", undefined],
  ])("%j", (text, expected) => {
    expect(parseHexColour(text)).toEqual(expected);
  });
});

describe("parseColour, the one reader of a style's colours", () => {
  it.each([
    ["#abc", [170, 187, 204, 1]],
    ["#0008", [0, 0, 0, 0x88 / 255]],
    [" #10aBcD ", [16, 171, 205, 1]],
    ["#FFFFFF80", [255, 255, 255, 0x80 / 255]],
    ["rgba(0,0,0,0.7)", [0, 0, 0, 0.7]],
    ["RGB(255, 136, 0)", [255, 136, 0, 1]],
    ["rgb(100% 50% 0 / 25%)", [255, 128, 0, 0.25]],
    ["rgba(300,0,0,2)", [255, 0, 0, 1]],
    ["rgb(12.6, -4, 0.4)", [13, 0, 0, 1]],
    ["red", [255, 0, 0, 1]],
    ["RebeccaPurple", [102, 51, 153, 1]],
    ["transparent", [0, 0, 0, 0]],
    ["hsl(0, 100%, 50%)", [255, 0, 0, 1]],
    // as the colour-shift effect writes it: fractions of a degree and of a percent
    ["hsl(212.75, 95.5%, 62.25%)", [67, 150, 251, 1]],
    ["hsla(120, 100%, 25%, 0.5)", [0, 128, 0, 0.5]],
    ["hsl(240 100% 50% / 40%)", [0, 0, 255, 0.4]],
    ["hsl(-120, 100%, 50%)", [0, 0, 255, 1]],
    ["hsl(0.5turn, 100%, 50%)", [0, 255, 255, 1]],
    ["hsl(1e2, 50%, 50%)", [106, 191, 64, 1]],
    ["#abcde", undefined],
    ["rgba(0,0,0", undefined],
    ["notacolour", undefined],
    ["currentcolor", undefined],
    ["FF8800", undefined],
    ["hsl(120, 100, 50)", undefined],
    ["rgb(1, 2)", undefined],
    ["rgb(1 2 3 4)", undefined],
    ["rgb(1deg, 2, 3)", undefined],
    ["var(--x)", undefined],
    [undefined, undefined],
  ])("%j", (text, expected) => {
    expect(parseColour(text)).toEqual(expected);
  });

  it("draws each colour as the reader reads it, and white for a text it refuses", () => {
    expect(drawnColour("Tomato")).toBe("#ff6347");
    expect(drawnColour("#ABC")).toBe("#aabbcc");
    expect(drawnColour("hsla(0, 100%, 50%, 0.25)")).toBe("rgba(255,0,0,0.25)");
    expect(drawnColour("transparent")).toBe("rgba(0,0,0,0)");
    expect(drawnColour("url(x)")).toBe("#ffffff");
    expect(drawnColour(undefined)).toBe("#ffffff");
  });

  it.each([
    // numbers, the CSS form, the hex form
    [[255, 136, 0, 1], "#ff8800", "#ff8800ff"],
    [[255, 136, 0, 0.5], "rgba(255,136,0,0.5)", "#ff880080"],
    [[17, 34, 51, 0.03], "rgba(17,34,51,0.03)", "#11223308"],
    // what a mix of numbers can leave: held to the channel and alpha ranges
    [[300, -4, 127.6, 2], "#ff0080", "#ff0080ff"],
    [[0, 0, 0, -1], "rgba(0,0,0,0)", "#00000000"],
    [[1, 2, 3, NaN], "#010203", "#010203ff"],
  ] as [[number, number, number, number], string, string][])("writes %j as %s or %s", (rgba, css, hex) => {
    expect(colourText(rgba)).toBe(css);
    expect(colourText(rgba, "hex")).toBe(hex);
  });
});

describe("mixColour and contrastTextColour", () => {
  it("mixes channel by channel, clamping the factor", () => {
    expect(mixColour("#000000", "#FFFFFF", 0.5)).toBe("#808080");
    expect(mixColour("#000000", "#FFFFFF", 2)).toBe("#ffffff");
    expect(mixColour("#000000", "#FFFFFF", -1)).toBe("#000000");
  });
  it("returns the second colour when either does not parse", () => {
    expect(mixColour("rgba(255,255,255,0.85)", "#123456", 0.5)).toBe("#123456");
    expect(mixColour("#000", "rgba(0,0,0,1)", 0.5)).toBe("rgba(0,0,0,1)");
  });
  it.each([
    ["#FFFF00", "#111111"], // luma 225.93
    ["#0000FF", "#FFFFFF"], // 29.07
    ["#969696", "#FFFFFF"], // grey 150: luma exactly 150
    ["#979797", "#111111"],
    ["rgba(255,255,255,0.85)", "#FFFFFF"],
  ])("contrast on %s is %s", (colour, expected) => {
    expect(contrastTextColour(colour)).toBe(expected);
  });
});

describe("HSL", () => {
  it("converts both ways", () => {
    expect(hexToHsl("#FF0000")).toEqual([0, 1, 0.5]);
    expect(hexToHsl("#808080")).toEqual([0, 0, 128 / 255]);
    const [h, s, l] = hexToHsl("#3366cc")!;
    expect(h).toBeCloseTo(220, 6);
    expect(s).toBeCloseTo(0.6, 6);
    expect(l).toBeCloseTo(0.5, 6);
    expect(hslToHex([220, 0.6, 0.5])).toBe("#3366CC");
    expect(hslToHex([300, 1, 0.5])).toBe("#FF00FF");
    expect(hexToHsl("#FF00FF")![0]).toBe(300);
  });
  it("refuses everything but a six-digit hash colour", () => {
    expect(hexToHsl("#abc")).toBeUndefined();
    expect(hexToHsl("ff0000")).toBeUndefined();
    expect(hexToHsl("#FFFFFF80")).toBeUndefined();
    expect(hexToHsl(" #ff0000 ")).toEqual([0, 1, 0.5]);
  });
});

describe("rehueGradient", () => {
  const gradient = makeGradient(90, ["#FF0000", 0], ["#800000", 0.5], ["rgba(0,0,0,0.5)", 1]);
  it("moves the hue and keeps the shape", () => {
    const moved = rehueGradient(gradient, "#FF0000", "#0000FF");
    expect(moved.angle).toBe(90);
    expect(moved.stops.map((s) => s.color)).toEqual(["#0000FF", "#000080", "rgba(0,0,0,0.5)"]);
    expect(moved.stops.map((s) => s.at)).toEqual([0, 0.5, 1]);
  });
  it("leaves the gradient as it is when a base is not six digits", () => {
    expect(rehueGradient(gradient, "#F00", "#0000FF")).toBe(gradient);
    expect(rehueGradient(gradient, "#FF0000", "#00F")).toBe(gradient);
  });
  it("keeps each stop's saturation when the base is grey", () => {
    const g = makeGradient(180, ["#CC3333", 0]);
    const [, sat] = hexToHsl("#CC3333")!;
    const moved = rehueGradient(g, "#808080", "#00FF00");
    const [h, s, l] = hexToHsl(moved.stops[0].color)!;
    expect(s).toBeCloseTo(sat, 2);
    expect(h).toBeCloseTo(120, 0);
    expect(l).toBeCloseTo(0.5 + (0.5 - 128 / 255), 2);
  });
});

describe("setRoleColour", () => {
  it("re-hues the hero gradient from the highlight colour when the hero colour is absent", () => {
    const s = style({
      highlight_color: "#FF0000",
      hero_gradient: makeGradient(180, ["#FF0000", 0], ["#800000", 1]),
      hero_glow_color: "#ff0000",
    });
    const patch = setRoleColour(s, "hero", "#0000FF");
    expect(patch.hero_color).toBe("#0000FF");
    expect(patch.hero_gradient!.stops.map((x) => x.color)).toEqual(["#0000FF", "#000080"]);
    expect(patch.hero_glow_color).toBe("#0000FF");
  });
  it("leaves a glow of another colour and an absent gradient alone", () => {
    const patch = setRoleColour(style({ glow_color: "#00FF00" }), "normal", "#123456");
    expect(patch).toEqual({ font_color: "#123456" });
  });
  it("keeps gradients when a colour is written with three digits", () => {
    const g = makeGradient(180, ["#FF0000", 0], ["#800000", 1]);
    const patch = setRoleColour(style({ font_color: "#F00", text_gradient: g }), "normal", "#0000FF");
    expect(patch.text_gradient).toBe(g);
  });
});

describe("replaceColourEverywhere", () => {
  it("is empty for the same colour", () => {
    expect(replaceColourEverywhere(style(), "#ffd700", " #FFD700 ")).toEqual({});
  });
  it("matches colours regardless of case and spaces, and touches gradients", () => {
    const s = style({
      font_color: " #FFD700 ",
      outline_color: "#ffd700",
      text_gradient: makeGradient(180, ["#FFD700", 0], ["#886600", 1]),
      hero_gradient: makeGradient(90, ["#111111", 0], ["#ffd700", 1]),
    });
    const patch = replaceColourEverywhere(s, "#ffd700", "#00FFFF");
    expect(patch.font_color).toBe("#00FFFF");
    expect(patch.outline_color).toBe("#00FFFF");
    expect(patch.highlight_color).toBeUndefined();
    expect("glow_color" in patch).toBe(false);
    // base colour matched: the whole gradient is re-hued
    expect(patch.text_gradient!.stops[0].color).toBe("#00FFFF");
    expect(patch.text_gradient!.stops[1].color).not.toBe("#886600");
    // only a stop matched: exactly that stop changes
    expect(patch.hero_gradient!.stops.map((x) => x.color)).toEqual(["#111111", "#00FFFF"]);
    expect("accent_gradient" in patch).toBe(false);
  });
});

describe("small helpers", () => {
  it("sameColour never matches an absent field", () => {
    expect(sameColour(undefined, undefined)).toBe(false);
    expect(sameColour("", "")).toBe(false);
    expect(sameColour("#ABC", "#abc ")).toBe(true);
  });
  it("themeAccentColour prefers hero, then accent, then highlight", () => {
    expect(themeAccentColour(style())).toBe("#FFFF00");
    expect(themeAccentColour(style({ accent_color: "#111111" }))).toBe("#111111");
    expect(themeAccentColour(style({ accent_color: "#111111", hero_color: "#222222" }))).toBe("#222222");
  });
  it("two-stop gradients and their ends", () => {
    const g = twoStopGradient("#FFFFFF", "#888888");
    expect(g).toEqual({
      angle: 180,
      stops: [
        { color: "#FFFFFF", at: 0 },
        { color: "#888888", at: 1 },
      ],
    });
    const h = setGradientEnd(g, "last", "#000000");
    expect(h.stops[1].color).toBe("#000000");
    expect(g.stops[1].color).toBe("#888888");
    expect(setGradientEnd(g, "first", "#123456").stops[0].color).toBe("#123456");
  });
});
