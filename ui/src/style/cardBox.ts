// The caption card's corners and padding. A style that names none of them
// (the usual case: only a few templates do) gets corners and padding that
// grow with the font size, but never so small that the card hugs the text.
import type { CaptionStyle } from "./captionStyle";

/** An unnamed corner radius, × `font_size`. */
export const CARD_RADIUS = 0.2;
/** The least unnamed corner radius, px. */
export const CARD_MIN_RADIUS = 10;
/** An unnamed padding, across and up and down, × `font_size`. */
export const CARD_PAD = 0.12;
/** The least unnamed padding, px. */
export const CARD_MIN_PAD = 6;

export interface CardBox {
  radius: number;
  padX: number;
  padY: number;
}

type BoxFields = Pick<CaptionStyle, "font_size" | "caption_bg_radius" | "caption_bg_pad_x" | "caption_bg_pad_y">;

/** The card's corner radius and its padding across and up and down, px; a named value is taken as it is. */
export function cardBox(style: BoxFields): CardBox {
  const F = style.font_size;
  const read = (value: number | undefined, share: number, least: number) =>
    typeof value === "number" ? value * F : Math.max(least, share * F);
  return {
    radius: read(style.caption_bg_radius, CARD_RADIUS, CARD_MIN_RADIUS),
    padX: read(style.caption_bg_pad_x, CARD_PAD, CARD_MIN_PAD),
    padY: read(style.caption_bg_pad_y, CARD_PAD, CARD_MIN_PAD),
  };
}
