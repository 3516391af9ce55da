// Records of a composed caption frame. All geometry is in stage units
// (pixels of the output frame), angles in radians, y pointing down.

import type { CaptionStyle } from "../style/captionStyle";
import type { Role } from "../style/colour";
import type { Word } from "../model/word";

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** [a, b, c, d, e, f] in Canvas 2D setTransform order. */
export type Affine = [number, number, number, number, number, number];

export interface Stage {
  w: number;
  h: number;
}

export interface Point {
  x: number;
  y: number;
}

export interface CaptionGroup {
  words: Word[];
  startTime: number;
  endTime: number;
}

export interface RoleFace {
  style: CaptionStyle;
  font: string;
  size: number;
  ascent: number;
  glyphHeight: number;
  spacing: number;
}

export interface RoleFaces {
  normal: RoleFace;
  hero: RoleFace;
  accent: RoleFace;
}

export interface LayoutUnit {
  text: string;
  wordIndex: number;
  charIndex: number;
  charCount: number;
  gapAfter: number;
  line: number;
  role: Role;
  textWidth: number;
}

export interface CaptionLayout {
  units: LayoutUnit[];
  rowFontSizes: number[];
}

export interface UnitShadow {
  alpha: number;
  angle: number;
  blur: number;
  color: string;
  distance: number;
}

/**
 * A box behind a word. `radius` and `pad` are multiples of the caption's font
 * size; a card naming neither uses 6 and 4 stage units (0 and 0 when it turns
 * with the word, `rotate`). `originX` is where the box shrinks towards
 * (0 its left edge, 0.5 its centre).
 */
export interface UnitCard {
  color?: string;
  scaleX?: number;
  scaleY?: number;
  originX?: number;
  alpha?: number;
  radius?: number;
  pad?: number;
  rotate?: boolean;
}

export interface UnitGhost {
  color: string;
  dx: number;
  dy: number;
  alpha: number;
}

export interface UnitState {
  scaleX: number;
  scaleY: number;
  rotation: number;
  alpha: number;
  xOffset: number;
  yOffset: number;
  fill: string;
  stroke: { color: string; width: number };
  shadow: UnitShadow | null;
  card: UnitCard | null;
  underline: { color: string; progress: number } | null;
  blur: number;
  ghosts: UnitGhost[] | null;
  burst: { color: string; progress: number } | null;
}

export interface BlockState {
  x: number;
  y: number;
  scaleX: number;
  scaleY: number;
  rotation: number;
  alpha: number;
  blur: number;
}

export interface PlacedUnit {
  unit: LayoutUnit;
  state: UnitState;
  w: number;
  h: number;
  x: number;
  y: number;
  blur: number;
  world: Affine;
}

export interface CaptionShape {
  x: number;
  y: number;
  w: number;
  h: number;
  radius: number;
  color: string;
  alpha: number;
  backdropBlur?: number;
  rotation?: number;
  pivotX?: number;
  pivotY?: number;
}

export interface CaptionFrame {
  group: number;
  block: BlockState;
  units: PlacedUnit[];
  shapes: CaptionShape[];
  bounds: Box;
}

export interface HighlightContext {
  index: number;
  total: number;
  unitIndex: number;
  unitTotal: number;
  charIndex: number;
  charCount: number;
  groupStart: number;
  groupEnd: number;
  wordStart: number;
  wordEnd: number;
}

export type HighlightRenderer = (
  state: UnitState,
  progress: number,
  style: CaptionStyle,
  active: boolean,
  t: number,
  past: boolean,
  context?: HighlightContext,
) => void;

export type EntryRenderer = (
  block: BlockState,
  progress: number,
  style: CaptionStyle,
  anchorX: number,
  anchorY: number,
) => void;

/** Where the stage lies inside a backdrop source, in source pixels. */
export interface BackdropView {
  x: number;
  y: number;
  sourceW: number;
  sourceH: number;
}
