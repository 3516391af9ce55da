// How a word of each role is set: family, colour, letter case, italic, weight
// and size. Hero and accent words take what they do not name of their own
// from the main text, and their colour from the spoken-word colour; the
// accent's italic, case and weight are its own and never follow the main
// text. The painter, the subtitle writer, the inspector and the gallery's
// cards all read a role's face here, so a hero word slants, or not, alike in
// each of them.
import { styleValue, type CaptionStyle, type FontWeight, type LetterCase } from "./captionStyle";
import type { Role } from "./colour";

export interface WordFace {
  /** Family name; an empty family of the role's own falls back on `font_name`. */
  family: string;
  /** Text colour; an empty colour of the role's own falls back on `highlight_color`. */
  colour: string;
  letterCase: LetterCase;
  italic: boolean;
  weight: FontWeight;
  /** Font size in px: `font_size`, times the role's scale rounded to whole px for hero and accent words. */
  size: number;
}

type S = Partial<CaptionStyle>;

/** The face of a word of the given role; a field the style holds no value for is its default. */
export function wordFace(style: S, role: Role): WordFace {
  const main = {
    family: styleValue(style, "font_name"),
    letterCase: styleValue(style, "text_case"),
    italic: !!styleValue(style, "font_italic"),
    weight: styleValue(style, "font_weight"),
    size: styleValue(style, "font_size"),
  };
  if (role === "normal") return { ...main, colour: styleValue(style, "font_color") };
  const spoken = styleValue(style, "highlight_color");
  const scaled = (key: "hero_scale" | "accent_scale") => Math.round(main.size * styleValue(style, key));
  if (role === "hero") {
    return {
      family: styleValue(style, "hero_font") || main.family,
      colour: styleValue(style, "hero_color") || spoken,
      letterCase: styleValue(style, "hero_case") ?? main.letterCase,
      italic: !!(styleValue(style, "hero_italic") ?? main.italic),
      weight: styleValue(style, "hero_weight") ?? main.weight,
      size: scaled("hero_scale"),
    };
  }
  return {
    family: styleValue(style, "accent_font") || main.family,
    colour: styleValue(style, "accent_color") || spoken,
    letterCase: styleValue(style, "accent_case"),
    italic: !!styleValue(style, "accent_italic"),
    weight: styleValue(style, "accent_weight"),
    size: scaled("accent_scale"),
  };
}

/** The faces of the three roles. */
export function wordFaces(style: S): Record<Role, WordFace> {
  return { normal: wordFace(style, "normal"), hero: wordFace(style, "hero"), accent: wordFace(style, "accent") };
}

/** The text in a letter case; the case mapping follows the user's locale, and any other value leaves it. */
export function inLetterCase(text: string, letterCase: unknown): string {
  if (letterCase === "upper") return text.toLocaleUpperCase();
  if (letterCase === "lower") return text.toLocaleLowerCase();
  return text;
}
