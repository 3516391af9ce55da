import { describe, expect, it } from "vitest";
import type { Word } from "../model/word";
import {
  DEFAULT_CAPTION_STYLE,
  LINE_INHERITED_KEYS,
  TEMPLATE_SKIPPED_KEYS,
  applyStylePatch,
  captionStyleFor,
  completeStyle,
  makeGradient,
  mergeLineStyle,
  templateStyleOf,
  type CaptionStyle,
  type StylePatch,
} from "./captionStyle";

const word = (extra: Partial<Word> = {}): Word => ({ text: "hi", start: 0, end: 1, confidence: 1, ...extra });

describe("defaults", () => {
  it("holds every optional field as a key without a value", () => {
    const keys = Object.keys(DEFAULT_CAPTION_STYLE);
    expect(keys[0]).toBe("font_name");
    expect(keys[keys.length - 1]).toBe("caption_bg_blur");
    expect(keys).toHaveLength(57);
    expect("glow_color" in DEFAULT_CAPTION_STYLE).toBe(true);
    expect(DEFAULT_CAPTION_STYLE.glow_color).toBeUndefined();
    expect("x" in DEFAULT_CAPTION_STYLE).toBe(false);
    expect(JSON.parse(JSON.stringify(DEFAULT_CAPTION_STYLE)).glow_color).toBeUndefined();
  });
  it("lists the key sets in order", () => {
    expect(TEMPLATE_SKIPPED_KEYS).toEqual([
      "rtl",
      "x",
      "y",
      "hide_punctuation",
      "hide_emojis",
      "mask_profanity",
      "add_emojis",
      "close_gaps",
    ]);
    expect(LINE_INHERITED_KEYS.slice(0, 5)).toEqual(["rtl", "x", "y", "position", "words_per_caption"]);
  });
  it("makeGradient keeps the stops in order", () => {
    expect(makeGradient(45, ["#111111", 0], ["#222222", 0.4])).toEqual({
      angle: 45,
      stops: [
        { color: "#111111", at: 0 },
        { color: "#222222", at: 0.4 },
      ],
    });
  });
});

describe("completeStyle", () => {
  it("fills missing fields and keeps unknown keys", () => {
    const stored = { font_size: 90, some_future_key: [1, 2] };
    const style = completeStyle(stored) as CaptionStyle & { some_future_key?: unknown };
    expect(style.font_size).toBe(90);
    expect(style.close_gaps).toBe(false);
    expect(style.some_future_key).toEqual([1, 2]);
    expect(JSON.parse(JSON.stringify(style)).some_future_key).toEqual([1, 2]);
  });
  it("gives a field stored as null its default, and keeps every stored value, falsy ones included", () => {
    // What JSON makes of a NaN, beside fields a hand edit cleared.
    const stored = JSON.parse(
      JSON.stringify({
        words_per_caption: NaN,
        highlight_current_word: null,
        glow_color: null,
        outline_size: 0,
        emphasize_viral_words: false,
        highlight_style: "",
        some_future_key: null,
      }),
    );
    const style = completeStyle(stored);
    expect(style).toEqual({
      ...DEFAULT_CAPTION_STYLE,
      outline_size: 0,
      emphasize_viral_words: false,
      highlight_style: "",
      some_future_key: null,
    });
    expect(JSON.parse(JSON.stringify(style))).toMatchObject({ words_per_caption: 3, highlight_current_word: true });
    expect(JSON.parse(JSON.stringify(style))).not.toHaveProperty("glow_color");
  });
  it("treats a stored value that is not an object as empty", () => {
    expect(completeStyle(null)).toEqual({ ...DEFAULT_CAPTION_STYLE });
    expect(completeStyle([1])).toEqual({ ...DEFAULT_CAPTION_STYLE });
  });
});

describe("applyStylePatch: not named, set, cleared", () => {
  const base = completeStyle({ glow_color: "#FF0000", shadow_color: "#000000", font_size: 80 });
  it("sets named keys, clears keys named without a value, leaves the rest", () => {
    const patch: StylePatch = { font_size: 100, glow_color: undefined };
    const next = applyStylePatch(base, patch);
    expect(next.font_size).toBe(100);
    expect("glow_color" in next).toBe(false);
    expect(next.shadow_color).toBe("#000000");
    expect(base.glow_color).toBe("#FF0000");
  });
  it("reads null as cleared, so a patch that went through JSON still clears", () => {
    const viaJson = JSON.parse(JSON.stringify({ glow_color: null }));
    expect("glow_color" in applyStylePatch(base, viaJson)).toBe(false);
  });
  it("gives back the very style for an empty patch", () => {
    expect(applyStylePatch(base, {})).toBe(base);
  });
});

describe("templates", () => {
  const project = completeStyle({ rtl: false, x: 40, y: 70, glow_color: "#00FF00", mask_profanity: true });
  const template: Partial<CaptionStyle> = {
    rtl: true,
    font_name: "Noto",
    words_per_caption: 2,
    position: "center",
    hide_emojis: true,
  };

  it("a template patch sets its look, clears what it does not name and skips project keys", () => {
    const patch = templateStyleOf(template);
    for (const key of TEMPLATE_SKIPPED_KEYS) expect(key in patch).toBe(false);
    expect("glow_color" in patch).toBe(true);
    const next = applyStylePatch(project, patch);
    expect(next.rtl).toBe(false); // a template's rtl never reaches a project
    expect(next.x).toBe(40); // the dragged position survives
    expect(next.y).toBe(70);
    expect(next.mask_profanity).toBe(true);
    expect(next.hide_emojis).toBe(false);
    expect(next.glow_color).toBeUndefined(); // no glow named: glow removed
    expect(next.font_name).toBe("Noto");
    expect(next.words_per_caption).toBe(2);
    expect(next.position).toBe("center");
    // a quick position afterwards clears the drag
    const placed = applyStylePatch(next, { position: "top", x: undefined, y: undefined });
    expect("x" in placed || "y" in placed).toBe(false);
  });

  it("a caption's own style takes missing look fields from the defaults and project keys from the video", () => {
    const merged = mergeLineStyle(project, template);
    expect(merged.glow_color).toBeUndefined();
    expect(merged.font_name).toBe("Noto");
    expect(merged.words_per_caption).toBe(3);
    expect(merged.position).toBe("bottom");
    expect(merged.rtl).toBe(false);
    expect(merged.hide_emojis).toBe(false);
    expect(merged.mask_profanity).toBe(true);
    expect(merged.x).toBe(40);
  });

  it("absent inherited keys stay absent", () => {
    const merged = mergeLineStyle(completeStyle({}), { x: 5, y: 6 });
    expect("x" in merged).toBe(false);
    expect("y" in merged).toBe(false);
  });
});

describe("captionStyleFor", () => {
  const video = completeStyle({ glow_color: "#00FF00", x: 10, y: 20 });
  it("is the whole-video style itself without overrides", () => {
    expect(captionStyleFor(video, word())).toBe(video);
    expect(captionStyleFor(video, undefined)).toBe(video);
  });
  it("a position alone keeps the whole-video look at its own place", () => {
    const s = captionStyleFor(video, word({ line_start: true, line_pos: { x: 20, y: 30 } }));
    expect(s.glow_color).toBe("#00FF00");
    expect([s.x, s.y]).toEqual([20, 30]);
  });
  it("the position is written last, over the line style", () => {
    const s = captionStyleFor(video, word({ line_style: { font_size: 99 }, line_pos: { x: 1, y: 2 } }));
    expect(s.font_size).toBe(99);
    expect(s.glow_color).toBeUndefined();
    expect([s.x, s.y]).toEqual([1, 2]);
  });
});
