import {
  captionFamilyList,
  EMOJI_FAMILY,
  FALLBACK_FAMILIES,
  fontFamiliesFor,
  quoteFamily,
  TEXT_FALLBACK_FAMILY,
} from "./fontFamilies";

describe("caption font families", () => {
  it("draws a family, then Arial, a text face, colour emoji, a face per script, and sans-serif last", () => {
    expect(captionFamilyList('We"ird\\Font')).toBe(
      '"We\\"ird\\\\Font", Arial, "Noto Sans", "Noto Color Emoji", "Noto Sans Arabic", "Noto Sans Hebrew", ' +
        '"Noto Sans Devanagari", "Noto Sans Bengali", "Noto Sans Gurmukhi", "Noto Sans Gujarati", "Noto Sans Tamil", ' +
        '"Noto Sans Telugu", "Noto Sans Kannada", "Noto Sans Malayalam", "Noto Sans Sinhala", "Noto Sans Thai", ' +
        '"Noto Sans Lao", "Noto Sans Khmer", "Noto Sans Myanmar", "Noto Serif Tibetan", "Noto Sans Georgian", ' +
        '"Noto Sans Armenian", "Noto Sans Ethiopic", "Noto Sans CJK SC", sans-serif',
    );
    // The emoji face maps the space and the digits: a text face must come before it.
    expect(FALLBACK_FAMILIES.indexOf(TEXT_FALLBACK_FAMILY)).toBeLessThan(FALLBACK_FAMILIES.indexOf(EMOJI_FAMILY));
  });

  it("draws the Nastaleeq family with the system's Nastaliq face first, and every other family as before", () => {
    const shared = captionFamilyList("X").replace(/^"X", /, "");
    expect(captionFamilyList("Jameel Noori Nastaleeq")).toBe(
      shared.replace('Arial, "Noto Sans", ', '"Jameel Noori Nastaleeq", Arial, "Noto Sans", "Noto Nastaliq Urdu", '),
    );
    // Only that family, by its exact name; names that look up properties of a plain object are families like any other.
    for (const family of [
      "Anton",
      "Noto Nastaliq Urdu",
      "jameel noori nastaleeq",
      "Jameel Noori Nastaleeq Bold",
      "toString",
      "__proto__",
    ]) {
      expect(captionFamilyList(family), family).toBe(`${quoteFamily(family)}, ${shared}`);
    }
    expect([...fontFamiliesFor(["Jameel Noori Nastaleeq"])].slice(0, 3)).toEqual([
      "Jameel Noori Nastaleeq",
      "Noto Nastaliq Urdu",
      "Noto Sans",
    ]);
  });

  it("quotes a family as one CSS string, whatever it holds", () => {
    expect(quoteFamily("Bebas Neue")).toBe('"Bebas Neue"');
    expect(quoteFamily('a"b\\c\u0000\n')).toBe('"a\\"b\\\\c"');
  });

  it("names the fallbacks beside the families a style asks for", () => {
    const wanted = fontFamiliesFor(["Anton", "Noto Sans"]);
    expect([...wanted].slice(0, 3)).toEqual(["Anton", "Noto Sans", EMOJI_FAMILY]);
    expect(wanted.size).toBe(FALLBACK_FAMILIES.length + 1);
  });
});
