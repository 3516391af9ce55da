import type { Word } from "../model/word";
import { defaultCaptionStyle, type CaptionStyle } from "../style/captionStyle";
import { frameKey, hasBackdropBlur } from "./frameKey";
import { CaptionPainter } from "./painter";
import { FakeContext, fakeLayers } from "../../test/canvasFakes";

const STAGE = { w: 1080, h: 1920 };
const word = (text: string, start: number, end: number): Word => ({ text, start, end, confidence: 1 });

function painter(words: Word[], patch: Partial<CaptionStyle> = {}) {
  const p = new CaptionPainter(new FakeContext(), { createLayer: fakeLayers().create });
  p.setWords(words);
  p.setStyle({ ...defaultCaptionStyle(), ...patch });
  return p;
}

describe("frameKey", () => {
  const words = [word("one", 0, 1), word("two", 1, 2), word("three", 2, 3)];

  it("is empty for no frame and stable for a paused time", () => {
    const p = painter(words);
    expect(frameKey(null)).toBe("");
    expect(frameKey(p.compose(0.5, STAGE))).toBe(frameKey(p.compose(0.5, STAGE)));
  });

  it("repeats between word boundaries for a still style, changes at the next word", () => {
    const p = painter(words, { highlight_style: "text_color" });
    // text_color's pop settles within the first fifth of the word
    const a = frameKey(p.compose(0.5, STAGE));
    expect(frameKey(p.compose(0.9, STAGE))).toBe(a);
    expect(frameKey(p.compose(1.5, STAGE))).not.toBe(a);
  });

  it("changes every frame while a track animation plays", () => {
    const p = painter(words, { highlight_style: "goa_settle" });
    expect(frameKey(p.compose(1.3, STAGE))).not.toBe(frameKey(p.compose(1.3 + 1 / 60, STAGE)));
  });

  it("differs between captions with the same geometry, via the caption index", () => {
    const p = painter([word("abc", 0, 1), word("xyz", 2, 3)], { words_per_caption: 1, highlight_current_word: false });
    const k1 = frameKey(p.compose(0.5, STAGE));
    const k2 = frameKey(p.compose(2.5, STAGE));
    expect(k1.slice(k1.indexOf(","))).toBe(k2.slice(k2.indexOf(",")));
    expect(k1).not.toBe(k2);
  });

  it("ignores differences below the rounding tolerance", () => {
    const p = painter(words);
    const f = p.compose(0.5, STAGE)!;
    const k = frameKey(f);
    f.units[0].x += 0.001;
    f.block.alpha -= 0.0001;
    expect(frameKey(f)).toBe(k);
    f.units[0].x += 0.01;
    expect(frameKey(f)).not.toBe(k);
  });

  it("quotes colours so that commas inside them cannot alias", () => {
    const p = painter(words, { font_color: "rgba(1,2,3,0.5)" });
    expect(frameKey(p.compose(0.5, STAGE))).toContain('"rgba(1,2,3,0.5)"');
  });

  it("reports visible frosted cards", () => {
    const p = painter(words, { caption_bg_opacity: 0.5, caption_bg_blur: 0.3 });
    expect(hasBackdropBlur(p.compose(0.5, STAGE))).toBe(true);
    expect(hasBackdropBlur(painter(words, { caption_bg_opacity: 0.5 }).compose(0.5, STAGE))).toBe(false);
  });
});
