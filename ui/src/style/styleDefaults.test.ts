// A style field that holds no value (left out, or cleared to null through
// JSON) is drawn, written and shown as its default wherever a style is read:
// the painter, the subtitle writers, the export's glass, the safe zones, the
// gallery's cards and the editor's grouping of words into captions.
import { describe, expect, it } from "vitest";
import type { Word } from "../model/word";
import {
  DEFAULT_CAPTION_STYLE,
  styleValue,
  withDefaults,
  type CaptionStyle,
  type CaptionStyleKey,
} from "./captionStyle";
import { CaptionPainter, type Ctx2D } from "../engine/painter";
import { writeSubtitleFile } from "../subtitles/writers";
import { glassFor } from "../export/videoExporter";
import { captionExtent } from "../editor/stage/safeZones";
import { editorCaptions } from "../editor/editorState";
import { newProjectData } from "../model/projects";
import { accentLook, cardBackground, heroLook, mainLook, spokenLook } from "../gallery/cardLook";
import { FakeContext, fakeLayers } from "../../test/canvasFakes";

const word = (text: string, start: number, end: number, extra: Partial<Word> = {}): Word => ({
  text,
  start,
  end,
  confidence: 1,
  ...extra,
});

const WORDS: Word[] = [
  word("make", 0, 0.4),
  word("your", 0.4, 0.8),
  word("captions", 0.8, 1.2, { hero: true }),
  word("land", 1.3, 1.7, { line_style: { font_color: "#FFD400", hero_scale: 2.2 } }),
  word("really", 1.7, 2.1),
  word("hard!", 2.1, 2.6),
];
const TIMES = [0.1, 0.6, 1.0, 1.5, 2.4];

/** Looks that between them reach every field: roles, a card, glow, shadow, letters, right to left. */
const LOOKS: [string, Partial<CaptionStyle>][] = [
  ["the default look", {}],
  [
    "hero and accent rows on a card with glow and shadow",
    {
      caption_layout: "hero_accent",
      words_per_caption: 4,
      glow_color: "#33CCFF",
      shadow_color: "#000000",
      caption_bg_opacity: 0.6,
      caption_bg_blur: 0.3,
      caption_animation: "pop_in",
      highlight_style: "underline_draw",
      accent_letter_spacing: 0.1,
    },
  ],
  [
    "letter by letter, right to left, cleaned and held across gaps",
    {
      highlight_style: "typewriter",
      rtl: true,
      hide_punctuation: true,
      close_gaps: true,
      caption_layout: "accent_split",
      shadow_color: "#202020",
      text_case: "upper",
    },
  ],
];

/** Every field whose default holds a value (the others already mean "none" when left out). */
const KEYS = (Object.keys(DEFAULT_CAPTION_STYLE) as CaptionStyleKey[]).filter(
  (key) => DEFAULT_CAPTION_STYLE[key] !== undefined,
);

const FRAME = { width: 1080, height: 1920 };

/** What each reader makes of a style, as plain data. */
function readings(style: CaptionStyle) {
  const ctx = new FakeContext(FRAME.width, FRAME.height);
  const painter = new CaptionPainter(ctx, { createLayer: fakeLayers().create });
  painter.setWords(WORDS);
  painter.setStyle(style);
  const frames = TIMES.map((t) => {
    const frame = painter.compose(t, { w: FRAME.width, h: FRAME.height });
    if (frame) painter.paint(ctx as unknown as Ctx2D, frame, 1);
    return frame && { group: frame.group, bounds: frame.bounds, shapes: frame.shapes };
  });
  return {
    frames,
    drawn: ctx.records.map(({ source: _, ...r }) => r),
    fonts: ctx.fontSets,
    files: (["srt", "vtt", "ass", "txt"] as const).map((f) => writeSubtitleFile(f, WORDS, style, FRAME)),
    glass: glassFor(style, WORDS, 1),
    zone: captionExtent(style, FRAME.height, FRAME.width),
    card: [mainLook(style), heroLook(style), accentLook(style), spokenLook(style), cardBackground(style)],
    // What the editor's lists, timeline and caption commands work on.
    grouping: editorCaptions({ ...newProjectData("p"), words: WORDS, style }).map((c) => c.text),
  };
}

describe("a style field without a value reads as its default", () => {
  describe.each(LOOKS)("%s", (_, look) => {
    const full = { ...DEFAULT_CAPTION_STYLE, ...look };
    it.each(KEYS)("%s", (key) => {
      const given = readings({ ...full, [key]: DEFAULT_CAPTION_STYLE[key] });
      const { [key]: _, ...rest } = full;
      expect(readings(rest as CaptionStyle)).toEqual(given);
      expect(readings({ ...full, [key]: null } as unknown as CaptionStyle)).toEqual(given);
    });
  });

  it("styleValue and withDefaults take a value wherever one is held, falsy ones included", () => {
    const style = { ...DEFAULT_CAPTION_STYLE, outline_size: 0, rtl: true, highlight_style: "" } as CaptionStyle;
    expect(withDefaults(style)).toBe(style);
    expect([styleValue(style, "outline_size"), styleValue(style, "highlight_style")]).toEqual([0, ""]);
    const { font_size: _, ...missing } = style;
    const filled = withDefaults(missing as CaptionStyle);
    expect(filled).toEqual({ ...style, font_size: 70 });
    expect(missing).not.toHaveProperty("font_size");
  });
});
