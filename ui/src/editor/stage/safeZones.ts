// Where short-video apps draw over the picture, and where the caption block
// lies in the frame: the preview warns when captions fall under an app's
// buttons and can move them into the safe area. Fractions of the frame.
import { styleValue, type CaptionStyle } from "../../style/captionStyle";

export interface SafeZone {
  id: string;
  label: string;
  note: string;
  /** Covered fractions of the frame's height (top, bottom) or width (left, right). */
  top: number;
  bottom: number;
  left: number;
  right: number;
  /** A zone of a portrait platform. */
  vertical: boolean;
}

export const SAFE_ZONES: readonly SafeZone[] = Object.freeze([
  {
    id: "all",
    label: "All platforms",
    note: "Strictest of TikTok, Reels, Shorts and Facebook — safe everywhere.",
    top: 0.08,
    bottom: 0.26,
    left: 0.05,
    right: 0.2,
    vertical: true,
  },
  {
    id: "tiktok",
    label: "TikTok",
    note: "Right action rail and the caption / music ticker along the bottom.",
    top: 0.07,
    bottom: 0.26,
    left: 0.04,
    right: 0.2,
    vertical: true,
  },
  {
    id: "reels",
    label: "Instagram Reels",
    note: "Right action rail, plus username and caption at the bottom.",
    top: 0.06,
    bottom: 0.22,
    left: 0.04,
    right: 0.18,
    vertical: true,
  },
  {
    id: "facebook",
    label: "Facebook Reels",
    note: "Similar to Reels, with a slightly taller bottom overlay.",
    top: 0.075,
    bottom: 0.24,
    left: 0.04,
    right: 0.18,
    vertical: true,
  },
  {
    id: "shorts",
    label: "YouTube Shorts",
    note: "Right rail, plus title and channel row at the bottom.",
    top: 0.05,
    bottom: 0.18,
    left: 0.04,
    right: 0.17,
    vertical: true,
  },
  {
    id: "title",
    label: "Title safe (10%)",
    note: "Classic broadcast margin — for landscape or general delivery.",
    top: 0.1,
    bottom: 0.1,
    left: 0.1,
    right: 0.1,
    vertical: false,
  },
]);

/** The zone with that id; an unknown one (an old stored value) gives the first. */
export function safeZoneById(id: string | null | undefined): SafeZone {
  return SAFE_ZONES.find((z) => z.id === id) ?? SAFE_ZONES[0];
}

/** The zones the platform menu lists: all for a portrait frame, else the landscape ones and "all". */
export function menuZones(width: number, height: number): readonly SafeZone[] {
  if (height > width) return SAFE_ZONES;
  return SAFE_ZONES.filter((z) => !z.vertical || z.id === "all");
}

/** What the block's size and place are read from; a field left out reads as its default. */
type BlockStyle = Partial<
  Pick<
    CaptionStyle,
    | "caption_layout"
    | "font_size"
    | "outline_size"
    | "hero_scale"
    | "accent_scale"
    | "line_gap"
    | "position"
    | "x"
    | "y"
  >
>;

/** The size of each row of the layout as a multiple of the font size. */
export function lineScales(style: Pick<BlockStyle, "caption_layout" | "hero_scale" | "accent_scale">): number[] {
  const hero = styleValue(style, "hero_scale");
  const accent = styleValue(style, "accent_scale");
  switch (styleValue(style, "caption_layout")) {
    case "hero_stack":
    case "balanced_two":
      return [1, hero];
    case "hero_accent":
      return [1, hero, accent];
    case "accent_tail":
    case "accent_pair":
      return [1, accent];
    case "accent_head":
      return [accent, 1];
    default:
      return [1];
  }
}

/** The caption block's height in frame pixels. */
export function captionBlockHeight(style: BlockStyle): number {
  const scales = lineScales(style);
  const size = styleValue(style, "font_size");
  const gap = styleValue(style, "line_gap") * size;
  let rows = 0;
  for (const s of scales) rows += size * s;
  return (rows + gap * Math.max(0, scales.length - 1)) * 1.15 + 2 * styleValue(style, "outline_size");
}

/**
 * The block's top and bottom as fractions of the frame height. The top and
 * bottom anchors scale with the frame as the painter's do, so on a small
 * frame the estimate agrees with the picture; `frameWidth` left out counts
 * as a frame whose shorter side is 1080.
 */
export function captionExtent(
  style: BlockStyle,
  frameHeight: number,
  frameWidth?: number,
): { top: number; bottom: number } {
  const H = frameHeight;
  const n = captionBlockHeight(style);
  if (typeof style.y === "number") {
    const centre = (style.y / 100) * H;
    return { top: (centre - n / 2) / H, bottom: (centre + n / 2) / H };
  }
  const k = frameWidth === undefined ? 1 : Math.min(frameWidth, H) / 1080;
  const position = styleValue(style, "position");
  const anchor = position === "top" ? 50 * k : position === "center" ? H / 2 : H - 70 * k;
  if (lineScales(style).length === 1 || position === "center") {
    return { top: (anchor - n / 2) / H, bottom: (anchor + n / 2) / H };
  }
  const r = (styleValue(style, "font_size") * 1.2) / 2;
  if (position === "top") return { top: (anchor - r) / H, bottom: (anchor - r + n) / H };
  return { top: (anchor + r - n) / H, bottom: (anchor + r) / H };
}

/** Whether the block lies between the zone's top and bottom bands (the side bands are not tested). */
export function fitsSafeZone(zone: SafeZone, style: BlockStyle, frameHeight: number, frameWidth?: number): boolean {
  const { top, bottom } = captionExtent(style, frameHeight, frameWidth);
  return top >= zone.top && bottom <= 1 - zone.bottom;
}

/** The block's centre just above the bottom band, in the middle of the safe area; percent of the frame. */
export function safeCaptionPosition(zone: SafeZone, style: BlockStyle, frameHeight: number): { x: number; y: number } {
  const half = captionBlockHeight(style) / 2 / frameHeight;
  const lower = 1 - zone.bottom;
  let y = lower - half - 0.015;
  if (y - half < zone.top) y = (zone.top + lower) / 2;
  const x = (zone.left + 1 - zone.right) / 2;
  return { x: x * 100, y: y * 100 };
}
