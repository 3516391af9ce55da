// The caption painter: lays a caption out, composes a resolution-independent
// frame of it for a time and stage size, and paints it onto a 2D canvas
// context, its shadows, glow and frosted cards through captionEffects.ts and
// its off-screen layers from one LayerPool (layerPool.ts). It runs unchanged
// in the page and in the export worker: it touches no DOM-only API except
// through the fallbacks of `defaultLayer`, and holds no clock or random source.

import { keepsNoWord, paintedCaptionIndex } from "../model/captionAt";
import { buildCaptions, closeGapEnd, updateCaptions, type Caption } from "../model/captions";
import { cleanWordText } from "../model/textCleanup";
import type { Word } from "../model/word";
import { captionStyleFor, withDefaults, type CaptionStyle, type TextGradient } from "../style/captionStyle";
import {
  extentMargin,
  GlyphEffects,
  NOISE,
  paintBackdrop,
  type BackdropSource,
  type Halo,
  type HaloPass,
  type GlyphRun,
} from "./captionEffects";
import { LayerPool, type Layer, type LayerFactory } from "./layerPool";
import type { Ctx2D } from "./canvas2d";
import { clamp } from "./curves";
import { boxIn, boxOf, det, grow, linear, multiply, placement, union } from "./geometry";
import {
  lineUnderlines,
  restBox,
  slideUpBar,
  slidingHighlight,
  typewriterCursor,
  wordDecorations,
} from "./decorations";
import { emphasizeHypeWord, isHypeWord } from "./highlights";
import { hasExplicitXY, layoutFor, placeRowUnits } from "./layouts";
import { captionFamilyList } from "./fontFamilies";
import { colourText, drawnColour, drawnRgba, gradientAngle, type Rgba, type Role } from "../style/colour";
import { inLetterCase, wordFace } from "../style/wordFace";
import { cardBox } from "../style/cardBox";
import {
  dimBlur,
  entryDurationOf,
  entryRenderers,
  highlightRendererFor,
  perLetterStyles,
  softFocusStyles,
} from "./renderers";
import type {
  Affine,
  BackdropView,
  BlockState,
  Box,
  CaptionFrame,
  CaptionGroup,
  CaptionLayout,
  CaptionShape,
  LayoutUnit,
  PlacedUnit,
  Point,
  RoleFace,
  RoleFaces,
  Stage,
  UnitState,
} from "./types";

/** What measuring needs of a 2D context; a canvas context satisfies it. */
export interface TextMeasure {
  width: number;
  actualBoundingBoxLeft?: number;
  actualBoundingBoxRight?: number;
  actualBoundingBoxAscent?: number;
  actualBoundingBoxDescent?: number;
}

export interface MeasureContext {
  font: string;
  letterSpacing?: string;
  measureText(text: string): TextMeasure;
}

export type { Ctx2D };
export type { Layer, LayerFactory };

/** What a caption is drawn with on one stage: its style and layout, shrunk by `scale` when it had to fit. */
export interface FittedCaption {
  w: number;
  h: number;
  style: CaptionStyle;
  layout: CaptionLayout;
  scale: number;
  /** Its whole ink at rest, relative to its anchor (stage units); null when it draws no letter. */
  ink: Box | null;
  /** Across, its letters with their outline and its cards at rest, relative to its anchor. */
  rows: Box | null;
}

/**
 * Where a caption puts ink, relative to its anchor: `rows` across (letters
 * with their outline, cards and the highlight's shapes), `ink` up and down
 * (the same with glow, shadows and blur, as far as they show).
 */
export interface Reach {
  rows: Box | null;
  ink: Box | null;
}

/**
 * A caption's fits on one stage, each made when first needed: at rest,
 * across and shrunk to the frame's height; and for its highlight's moments,
 * across and to the height.
 */
interface CaptionFits {
  side: FittedCaption;
  tall: FittedCaption | null;
  movingSide: FittedCaption | null;
  movingTall: FittedCaption | null;
}

export type { BackdropSource };

/** Fixed gap between two words of a row, stage units. */
export const wordGap = 8;
/** A word's box is at least this many times its font size tall. */
export const lineBox = 1.2;
/** The side margin a caption's rows keep clear of, stage units per 1080 of the frame's shorter side. */
export const sideMargin = 20;
/** The side margin on a stage, stage units. */
const marginOf = (stage: Stage) => (sideMargin * Math.min(stage.w, stage.h)) / 1080;
/** Each round of fitting shrinks a little past the room, so a caption ends inside, not a hair over. */
const FIT_SLACK = 0.9995;
/**
 * A caption's highlight is looked at every `MOMENT_STEP` seconds of its time
 * on screen (free-running sines and staggers; a long caption in at most
 * `MAX_MOMENTS` steps), at `WORD_MOMENTS` steps through each word (effects
 * tied to the word's own progress), and every `QUICK_STEP` seconds through
 * the first `QUICK_SPAN` of each word, where a spoken word's pop, punch or
 * spring overshoots fastest, to find how far it reaches.
 */
const MOMENT_STEP = 1 / 60;
const MAX_MOMENTS = 480;
const WORD_MOMENTS = 24;
const QUICK_STEP = 1 / 200;
const QUICK_SPAN = 0.25;

const SAMPLE_TEXT = "|ÉqÅM";
const MAX_COLOURS = 4096;
/** A font string no caption uses: set before a caption font so the next set is a real change. */
const RESET_FONT = "1px monospace";

let segmenter: Intl.Segmenter | null | undefined;

/** Grapheme clusters of a text (single code points where the platform cannot segment). */
export function splitGraphemes(text: string): string[] {
  if (segmenter === undefined) {
    segmenter =
      typeof Intl !== "undefined" && "Segmenter" in Intl
        ? new Intl.Segmenter(undefined, { granularity: "grapheme" })
        : null;
  }
  if (!segmenter) return Array.from(text);
  return Array.from(segmenter.segment(text), (s) => s.segment);
}

export function setLetterSpacing(ctx: { letterSpacing?: string }, px: number): boolean {
  if (!("letterSpacing" in ctx)) return false;
  ctx.letterSpacing = `${px}px`;
  return true;
}

export function roundedRectPath(ctx: Ctx2D, x: number, y: number, w: number, h: number, radius: number): void {
  const r = clamp(radius, 0, Math.max(0, Math.min(w, h) / 2));
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

export function textGradient(
  ctx: Ctx2D,
  gradient: TextGradient | undefined,
  x: number,
  y: number,
  w: number,
  h: number,
): CanvasGradient | null {
  if (!gradient || !Array.isArray(gradient.stops) || gradient.stops.length === 0 || !(w > 0) || !(h > 0)) return null;
  const a = (gradientAngle(gradient) * Math.PI) / 180;
  const dx = Math.sin(a);
  const dy = -Math.cos(a);
  const half = (Math.abs(w * Math.sin(a)) + Math.abs(h * Math.cos(a))) / 2;
  const cx = x + w / 2;
  const cy = y + h / 2;
  const g = ctx.createLinearGradient(cx - dx * half, cy - dy * half, cx + dx * half, cy + dy * half);
  for (const stop of gradient.stops) g.addColorStop(clamp(Number(stop.at) || 0, 0, 1), drawnColour(stop.color));
  return g;
}

export function shapeBounds(shape: CaptionShape, scale: number): Box {
  if (!shape.rotation) return { x: shape.x * scale, y: shape.y * scale, w: shape.w * scale, h: shape.h * scale };
  const px = shape.pivotX ?? shape.x + shape.w / 2;
  const py = shape.pivotY ?? shape.y + shape.h / 2;
  const c = Math.cos(shape.rotation);
  const s = Math.sin(shape.rotation);
  let box: Box | null = null;
  for (const [cx, cy] of [
    [shape.x, shape.y],
    [shape.x + shape.w, shape.y],
    [shape.x, shape.y + shape.h],
    [shape.x + shape.w, shape.y + shape.h],
  ]) {
    const rx = px + (cx - px) * c - (cy - py) * s;
    const ry = py + (cx - px) * s + (cy - py) * c;
    box = union(box, { x: rx * scale, y: ry * scale, w: 0, h: 0 });
  }
  return box!;
}

function restState(R: CaptionStyle): UnitState {
  return {
    scaleX: 1,
    scaleY: 1,
    rotation: 0,
    alpha: 1,
    xOffset: 0,
    yOffset: 0,
    fill: R.font_color,
    stroke: { color: R.outline_color, width: R.outline_size },
    shadow: null,
    card: null,
    underline: null,
    blur: 0,
    ghosts: null,
    burst: null,
  };
}

/**
 * A caption's style at k times its size: the font and the outline shrink, and
 * everything measured in em with them. The frosted blur behind its card keeps
 * its strength, because the export's glass under the caption band is made
 * from the style as stored.
 */
function shrunkStyle(S: CaptionStyle, k: number): CaptionStyle {
  const out: CaptionStyle = { ...S, font_size: S.font_size * k, outline_size: (S.outline_size || 0) * k };
  if (typeof S.caption_bg_blur === "number" && S.caption_bg_blur) out.caption_bg_blur = S.caption_bg_blur / k;
  return out;
}

/**
 * How much a caption whose rows reach `rows` about its anchor P must shrink
 * to keep the side margins: 1 when it fits. A side on which the anchor itself
 * lies outside the margin cannot be helped by shrinking and is left alone.
 */
function sideRoom(stage: Stage, P: Point, rows: Box | null): number {
  if (!rows) return 1;
  const m = marginOf(stage);
  let f = 1;
  const limit = (room: number, reach: number) => {
    if (reach > 0 && room > 0 && reach > room) f = Math.min(f, room / reach);
  };
  limit(P.x - m, -rows.x);
  limit(stage.w - m - P.x, rows.x + rows.w);
  return f;
}

/** How much a caption whose ink reaches this tall must shrink to fit in `room`: 1 when it fits. */
function tallRoom(room: number, ink: Box | null): number {
  return ink && ink.h > room && room > 0 ? room / ink.h : 1;
}

/** Whether a reach anchored at P lies inside the frame: its rows across, its ink up and down. */
function inFrame(stage: Stage, P: Point, { rows, ink }: Reach): boolean {
  if (rows && (P.x + rows.x < 0 || P.x + rows.x + rows.w > stage.w)) return false;
  return !ink || (P.y + ink.y >= 0 && P.y + ink.y + ink.h <= stage.h);
}

/**
 * The times a caption's highlight is looked at to find how far it reaches
 * (none when nothing of it moves): steps through its whole time on screen,
 * and through each word's own time.
 */
function highlightMoments(g: CaptionGroup, S: CaptionStyle): number[] {
  const hype = !!S.emphasize_viral_words && g.words.some((w) => isHypeWord(w.text));
  if (!S.highlight_current_word && !hype) return [];
  const span = g.endTime - g.startTime;
  if (!(span >= 0)) return [];
  const steps = Math.min(MAX_MOMENTS, Math.ceil(span / MOMENT_STEP));
  const out: number[] = [];
  for (let i = 0; i <= steps; i++) out.push(g.startTime + (steps ? (span * i) / steps : 0));
  if (!S.highlight_current_word) return out;
  const at = (t: number) => {
    if (t >= g.startTime && t <= g.endTime) out.push(t);
  };
  for (const w of g.words) {
    const d = w.end - w.start;
    if (!(d >= 0)) continue;
    for (let j = 0; j <= WORD_MOMENTS; j++) at(w.start + (d * j) / WORD_MOMENTS);
    for (let j = 1; j * QUICK_STEP < Math.min(d, QUICK_SPAN); j++) at(w.start + j * QUICK_STEP);
  }
  return out;
}

export class CaptionPainter {
  measureCtx: MeasureContext;
  private readonly widths = new Map<string, number>();
  private readonly fontMetrics = new Map<string, { ascent: number; descent: number }>();
  /** How far each measured text reaches above and below its baseline (for fitting captions). */
  private readonly inks = new Map<string, { ascent: number; descent: number }>();
  private readonly colours = new Map<string, { rgba: Rgba; text: string }>();
  private readonly layouts = new Map<number, CaptionLayout>();
  private readonly roles = new Map<CaptionStyle, RoleFaces>();
  private readonly lineStyles = new Map<number, CaptionStyle>();
  backdrop: BackdropSource | null = null;
  backdropView: BackdropView | null = null;
  groups: CaptionGroup[] = [];
  style: CaptionStyle | null = null;
  words: Word[] = [];
  /** The captions last grouped, and from what: an edit regroups only around the words it changed. */
  private grouped: { words: Word[]; limit: number; captions: Caption[] } | null = null;

  /** Per caption, what it is drawn with on the last stage it was composed for: itself, or copies shrunk to fit. */
  private readonly fits = new Map<number, CaptionFits>();
  /** How far each fit reaches over its caption's highlight moments (see `movingReach`). */
  private readonly movingReaches = new WeakMap<FittedCaption, Reach>();
  /** The style each composed frame was drawn with, for painting it. */
  private readonly frameStyles = new WeakMap<CaptionFrame, CaptionStyle>();
  /** Every off-screen layer: the scratch layers, the kept shadows and glow, and the frosted cards' pictures. */
  private readonly pool: LayerPool<Halo>;
  /** The shadows and glow around the glyphs, drawn from the pool's layers. */
  private readonly effects: GlyphEffects;
  /** Bumped by `invalidate`; a context whose font was last reset in an older epoch gets a reset first. */
  private fontEpoch = 0;
  private readonly fontEpochs = new WeakMap<object, number>();

  constructor(measureCtx: MeasureContext, options: { createLayer?: LayerFactory } = {}) {
    this.measureCtx = measureCtx;
    this.pool = new LayerPool<Halo>(options.createLayer);
    this.effects = new GlyphEffects(this.pool, (ctx, face, lw) => this.prepareText(ctx, face, lw));
  }

  setWords(words: readonly Word[]): void {
    this.words = Array.isArray(words) ? (words as Word[]) : [];
    this.rebuild();
  }

  /** The style to draw with; a field it holds no value for draws as its default. */
  setStyle(style: CaptionStyle | null): void {
    this.style = style && withDefaults(style);
    this.rebuild();
  }

  /** Forgets measurements, so text is measured again with the fonts now available. */
  invalidate(): void {
    this.widths.clear();
    this.fontMetrics.clear();
    this.inks.clear();
    this.pool.forget();
    this.fontEpoch++;
    this.rebuild();
  }

  setBackdrop(source: BackdropSource | null, view: BackdropView | null = null): void {
    this.backdrop = source;
    this.backdropView = view;
    this.pool.releasePictures();
  }

  /**
   * Tells which picture the backdrop shows, counted by the owner (null when
   * it cannot tell): a frosted card reads the backdrop once per picture and
   * draws every later paint of the same picture from a small blurred copy.
   */
  showBackdropPicture(n: number | null): void {
    this.pool.showPicture(n);
  }

  rebuild(): void {
    this.layouts.clear();
    this.roles.clear();
    this.lineStyles.clear();
    this.fits.clear();
    const style = this.style;
    if (!style || this.words.length === 0) {
      this.groups = [];
      return;
    }
    const limit = style.words_per_caption;
    const last = this.grouped;
    const captions =
      last && last.limit === limit
        ? updateCaptions(last.words, last.captions, this.words, limit)
        : buildCaptions(this.words, limit);
    this.grouped = { words: this.words, limit, captions };
    this.groups = captions.map((c) => ({ words: c.words, startTime: c.start, endTime: c.end }));
    if (style.close_gaps) {
      for (let i = 0; i + 1 < this.groups.length; i++) {
        this.groups[i].endTime = closeGapEnd(this.groups[i].endTime, this.groups[i + 1].startTime);
      }
    }
  }

  styleOf(group: number): CaptionStyle {
    const style = this.style!;
    const first = this.groups[group]?.words[0];
    if (!first || (!first.line_style && !first.line_pos)) return style;
    let s = this.lineStyles.get(group);
    if (!s) {
      s = captionStyleFor(style, first);
      this.lineStyles.set(group, s);
    }
    return s;
  }

  /**
   * The caption drawn at t (`paintedCaptionIndex`), or -1: one whose words
   * its own clean-ups all empty draws nothing, so it is passed over and the
   * caption it lies inside shows through, as the subtitle files show it.
   */
  findActiveGroup(t: number): number {
    if (!this.style || this.groups.length === 0) return -1;
    return paintedCaptionIndex(this.grouped!.captions, t, !!this.style.close_gaps, (i) =>
      keepsNoWord(this.groups[i].words, this.styleOf(i)),
    );
  }

  buildRoleStyle(style: CaptionStyle, role: Role): CaptionStyle {
    if (role === "normal") return style;
    const hero = role === "hero";
    const face = wordFace(style, role);
    const glow = hero ? style.hero_glow_color : style.accent_glow_color;
    return {
      ...style,
      font_name: face.family,
      font_size: face.size,
      font_color: face.colour,
      highlight_color: face.colour,
      text_gradient: hero ? style.hero_gradient : style.accent_gradient,
      glow_color: glow ?? style.glow_color,
      letter_spacing: hero ? 0 : style.accent_letter_spacing,
    };
  }

  weightForRole(style: CaptionStyle, role: Role): string {
    const w = wordFace(style, role).weight;
    return w === "normal" ? "normal" : w === "black" ? "900" : "bold";
  }

  buildRole(style: CaptionStyle, role: Role): RoleFace {
    const R = this.buildRoleStyle(style, role);
    const size = R.font_size;
    const font = `${wordFace(style, role).italic ? "italic" : "normal"} normal ${this.weightForRole(style, role)} ${size}px ${captionFamilyList(R.font_name)}`;
    const m = this.measureFont(font);
    let ascent = m.ascent;
    let glyphHeight = m.ascent + m.descent;
    if (!(glyphHeight > 0)) {
      ascent = size;
      glyphHeight = size;
    }
    return { style: R, font, size, ascent, glyphHeight, spacing: R.letter_spacing * size };
  }

  getRoles(style: CaptionStyle): RoleFaces {
    let r = this.roles.get(style);
    if (!r) {
      r = {
        normal: this.buildRole(style, "normal"),
        hero: this.buildRole(style, "hero"),
        accent: this.buildRole(style, "accent"),
      };
      this.roles.set(style, r);
    }
    return r;
  }

  /** Sets a font on a context, first moving off it once after fonts changed (a same-string set keeps a stale face). */
  applyFont(ctx: { font: string }, font: string): void {
    if (this.fontEpochs.get(ctx) !== this.fontEpoch) {
      ctx.font = RESET_FONT;
      this.fontEpochs.set(ctx, this.fontEpoch);
    }
    ctx.font = font;
  }

  measureFont(font: string): { ascent: number; descent: number } {
    let m = this.fontMetrics.get(font);
    if (!m) {
      const ctx = this.measureCtx;
      this.applyFont(ctx, font);
      setLetterSpacing(ctx, 0);
      const r = ctx.measureText(SAMPLE_TEXT);
      m = { ascent: r.actualBoundingBoxAscent || 0, descent: r.actualBoundingBoxDescent || 0 };
      this.fontMetrics.set(font, m);
    }
    return m;
  }

  textWidth(font: string, text: string, spacing = 0): number {
    const key = `${font}\u0000${spacing}\u0000${text}`;
    let w = this.widths.get(key);
    if (w === undefined) {
      const ctx = this.measureCtx;
      this.applyFont(ctx, font);
      const applied = setLetterSpacing(ctx, spacing);
      const r = ctx.measureText(text);
      const advance = r.width - (applied ? spacing : 0);
      const ink = (r.actualBoundingBoxLeft || 0) + (r.actualBoundingBoxRight || 0);
      w = Math.max(advance, ink);
      if (applied) setLetterSpacing(ctx, 0);
      this.widths.set(key, w);
    }
    return w;
  }

  applyCase(style: CaptionStyle, text: string, role: Role): string {
    return inLetterCase(text, wordFace(style, role).letterCase);
  }

  layout(group: number): CaptionLayout {
    let out = this.layouts.get(group);
    if (!out) {
      out = this.layoutWith(group, this.styleOf(group));
      this.layouts.set(group, out);
    }
    return out;
  }

  /** The rows and units of a caption drawn with style S. */
  private layoutWith(group: number, S: CaptionStyle): CaptionLayout {
    const g = this.groups[group];
    const roles = this.getRoles(S);
    const rows = layoutFor(S.caption_layout)(g.words, S);
    const letters = perLetterStyles.has(S.highlight_style) && !!S.highlight_current_word && !S.rtl;
    const options = {
      punctuation: !!S.hide_punctuation,
      emojis: !!S.hide_emojis,
      profanity: !!S.mask_profanity,
      addEmojis: !!S.add_emojis,
    };
    const units: LayoutUnit[] = [];
    const rowFontSizes: number[] = [];
    rows.forEach((row, line) => {
      const entries = S.rtl ? [...row].reverse() : row;
      const visible: { wordIndex: number; role: Role; text: string }[] = [];
      for (const e of entries) {
        const word = g.words[e.wordIndex];
        if (!word) continue;
        const cleaned = cleanWordText(String(word.text ?? ""), options);
        if (!cleaned) continue;
        visible.push({
          wordIndex: e.wordIndex,
          role: e.role,
          text: this.applyCase(S, cleaned, e.role),
        });
      }
      let size = 0;
      for (const v of visible) size = Math.max(size, roles[v.role].size);
      rowFontSizes.push(size);
      visible.forEach((v, k) => {
        const face = roles[v.role];
        const pieces = letters ? splitGraphemes(v.text) : [v.text];
        pieces.forEach((piece, i) => {
          const lastPiece = i === pieces.length - 1;
          units.push({
            text: piece,
            wordIndex: v.wordIndex,
            charIndex: letters ? i : 0,
            charCount: pieces.length,
            gapAfter: lastPiece && k < visible.length - 1 ? wordGap + 2 * Math.max(0, face.spacing) : 0,
            line,
            role: v.role,
            textWidth: this.textWidth(face.font, piece, face.spacing),
          });
        });
      });
    });
    return { units, rowFontSizes };
  }

  /** The style and layout a caption is drawn with on a stage, at its resting place (see `placedCaption`). */
  fittedCaption(stage: Stage, group: number): FittedCaption {
    return this.placedCaption(stage, group, this.targetPosition(stage, group)).fit;
  }

  /**
   * What a caption anchored at P is drawn with, and where its anchor lands.
   * Across, a caption whose rows would run past the side margins is drawn at
   * a smaller size, just small enough to fit around its resting anchor: its
   * position rule, rows and roles stay. Up and down, a caption whose whole
   * ink (letters, outline, drop shadow, glow and card) lies inside the frame
   * stays at P as it is, however near an edge; one whose ink would cross the
   * top or bottom edge is moved inward until its ink keeps the side margin's
   * distance from that edge, and is shrunk first only when it is too tall to
   * keep that distance from both.
   *
   * That is the caption at rest. When its highlight would take it past the
   * frame's edge at some moment of its time on screen (a spoken word grown,
   * a hype word pulsing, a word moved or a card drawn around it), the same
   * rules are kept for the reach of all those moments instead: one size and
   * one place for the whole caption, so it neither resizes nor slides from
   * word to word. Its entry animation is left out: it plays as it is and may
   * pass the edge while it lasts.
   */
  placedCaption(stage: Stage, group: number, P: Point): { fit: FittedCaption; at: Point } {
    const fits = this.fitsOn(stage, group);
    const room = stage.h - 2 * marginOf(stage);
    const atRest = this.standing(
      stage,
      P,
      fits.side,
      (f) => f.ink,
      () => (fits.tall ??= this.shrunkBy(group, fits.side, (f) => tallRoom(room, f.ink))),
    );
    const moving = this.movingReach(group, atRest.fit);
    if (inFrame(stage, atRest.at, moving)) return atRest;
    let fit = fits.side;
    if (!inFrame(stage, P, { rows: this.movingReach(group, fit).rows, ink: null })) {
      const rest = this.targetPosition(stage, group);
      fit = fits.movingSide ??= this.shrunkBy(group, fit, (f) =>
        sideRoom(stage, rest, this.movingReach(group, f).rows),
      );
    }
    const across = fit;
    return this.standing(
      stage,
      P,
      across,
      (f) => this.movingReach(group, f).ink,
      () => (fits.movingTall ??= this.shrunkBy(group, across, (f) => tallRoom(room, this.movingReach(group, f).ink))),
    );
  }

  /**
   * Where a caption whose ink (`inkOf` a fit) reaches as far as it does lands
   * up and down when anchored at P: at P while inside the frame, else moved
   * inward to keep the margin, drawn with `taller()` when it is too tall.
   */
  private standing(
    stage: Stage,
    P: Point,
    from: FittedCaption,
    inkOf: (fit: FittedCaption) => Box | null,
    taller: () => FittedCaption,
  ): { fit: FittedCaption; at: Point } {
    const crosses = (ink: Box | null) => !!ink && (P.y + ink.y < 0 || P.y + ink.y + ink.h > stage.h);
    if (!crosses(inkOf(from))) return { fit: from, at: P };
    const m = marginOf(stage);
    const room = stage.h - 2 * m;
    const fit = inkOf(from)!.h > room && room > 0 ? taller() : from;
    const ink = inkOf(fit) ?? inkOf(from)!;
    const top = P.y + ink.y;
    const bottom = top + ink.h;
    let y = P.y;
    if (ink.h > room) y += stage.h / 2 - (top + bottom) / 2;
    else if (top < m) y += m - top;
    else if (bottom > stage.h - m) y -= bottom - (stage.h - m);
    return { fit, at: { x: P.x, y } };
  }

  /** The caption's fits on a stage: across at rest, and the others once they are needed. */
  private fitsOn(stage: Stage, group: number): CaptionFits {
    const known = this.fits.get(group);
    if (known && known.side.w === stage.w && known.side.h === stage.h) return known;
    const own = this.fitAt(stage, group, this.styleOf(group), 1);
    const P = this.targetPosition(stage, group);
    const side = this.shrunkBy(group, own, (f) => sideRoom(stage, P, f.rows));
    const fits: CaptionFits = { side, tall: null, movingSide: null, movingTall: null };
    this.fits.set(group, fits);
    return fits;
  }

  /** The caption drawn with style S at `scale` times its own size. */
  private fitAt(stage: Stage, group: number, S: CaptionStyle, scale: number): FittedCaption {
    const layout = scale === 1 ? this.layout(group) : this.layoutWith(group, S);
    const { rows, ink } = this.restReach(S, layout);
    return { w: stage.w, h: stage.h, style: S, layout, scale, ink, rows };
  }

  /**
   * A fit shrunk round by round by the factor `need` asks of it (1 when it
   * is enough). Text widths are nearly, not exactly, proportional to the
   * size, and the word gap and a highlight's offsets do not scale: a few
   * rounds settle it.
   */
  private shrunkBy(group: number, from: FittedCaption, need: (fit: FittedCaption) => number): FittedCaption {
    const S = this.styleOf(group);
    let fit = from;
    for (let round = 0; round < 6; round++) {
      const f = need(fit);
      if (f >= 1) break;
      const k = fit.scale * f * FIT_SLACK;
      fit = this.fitAt({ w: from.w, h: from.h }, group, shrunkStyle(S, k), k);
    }
    return fit;
  }

  /**
   * How far a caption drawn with a fit reaches over its highlight's moments,
   * the caption at rest (its entry left out), relative to its anchor; its
   * rest reach included. Made once per fit.
   */
  protected movingReach(group: number, fit: FittedCaption): Reach {
    let reach = this.movingReaches.get(fit);
    if (reach) return reach;
    reach = { rows: fit.rows, ink: fit.ink };
    const origin = { x: 0, y: 0 };
    for (const t of highlightMoments(this.groups[group], fit.style)) {
      const seen = this.frameReach(this.frameAt(group, t, fit.style, fit.layout, origin, false), fit.style);
      if (seen.rows) reach.rows = union(reach.rows, seen.rows);
      if (seen.ink) reach.ink = union(reach.ink, seen.ink);
    }
    this.movingReaches.set(fit, reach);
    return reach;
  }

  /** Where a composed frame puts ink (see `Reach`), in stage units. */
  private frameReach(frame: CaptionFrame, S: CaptionStyle): Reach {
    const roles = this.getRoles(S);
    let rows: Box | null = null;
    let ink: Box | null = null;
    for (const p of frame.units) {
      if (!(clamp(p.state.alpha, 0, 1) * clamp(frame.block.alpha, 0, 1) > 0.001)) continue;
      const seen = this.unitReach(p, roles[p.unit.role], p.state);
      rows = union(rows, seen.rows!);
      ink = union(ink, seen.ink!);
    }
    for (const shape of frame.shapes) {
      if (!(shape.alpha > 0)) continue;
      const b = shapeBounds(shape, 1);
      rows = union(rows, b);
      ink = union(ink, b);
    }
    return { rows, ink };
  }

  /**
   * Where one placed unit puts ink: across, the letters it really has (not
   * the face's tallest) with their outline and its ghosts; up and down, the
   * same with its glow, shadows and blur. A canvas shadow blur b is a
   * Gaussian of deviation b / 2, seen out to 1.5 b.
   */
  private unitReach(p: PlacedUnit, F: RoleFace, state: UnitState): Reach {
    const R = F.style;
    const M = p.world;
    const lw = Math.max(0, state.stroke.width || 0);
    const text = this.textInk(F.font, p.unit.text, F.spacing);
    // The baseline as the glyphs are drawn (see drawGlyphs).
    const y0 = -p.h / 2 + lw / 2 + F.ascent + Math.max(0, (lineBox * F.size - F.glyphHeight) / 2);
    const local = {
      x: -p.w / 2,
      y: y0 - text.ascent - lw / 2,
      w: p.unit.textWidth + lw,
      h: text.ascent + text.descent + lw,
    };
    const at = (dx: number, dy: number) => boxIn(M, { ...local, x: local.x + dx, y: local.y + dy });
    const letters = at(0, 0);
    let rows = letters;
    for (const g of state.ghosts ?? []) rows = union(rows, at(g.dx, g.dy));
    let ink = rows;
    const s = Math.sqrt(Math.abs(det(M)));
    const cast = (dx: number, dy: number, blur: number) => {
      const [x, y] = linear(M, dx, dy);
      ink = union(ink, grow({ ...letters, x: letters.x + x, y: letters.y + y }, 1.5 * blur));
    };
    if (R.glow_color && R.glow_opacity > 0) cast(0, 0, R.glow_size * F.size * s);
    if (R.shadow_color && R.shadow_opacity > 0)
      cast(R.shadow_x * F.size, R.shadow_y * F.size, R.shadow_blur * F.size * s);
    const sh = state.shadow;
    if (sh && sh.alpha > 0) cast(Math.cos(sh.angle) * sh.distance, Math.sin(sh.angle) * sh.distance, sh.blur * s);
    if (p.blur > 0) ink = union(ink, grow(letters, 3 * p.blur));
    return { rows, ink };
  }

  /**
   * Where a caption drawn with S puts ink at rest, relative to its anchor
   * (see `unitReach`), with the card and its padding when it has one.
   */
  private restReach(S: CaptionStyle, layout: CaptionLayout): Reach {
    const roles = this.getRoles(S);
    const placed: PlacedUnit[] = layout.units.map((unit) => {
      const F = roles[unit.role];
      const lw = Math.max(0, F.style.outline_size || 0);
      const w = unit.textWidth + lw;
      const h = Math.max(F.size * lineBox, F.glyphHeight + lw);
      return { unit, state: restState(F.style), w, h, x: 0, y: 0, blur: 0, world: [1, 0, 0, 1, 0, 0] };
    });
    placeRowUnits(placed, layout.rowFontSizes, S);
    let rows: Box | null = null;
    let ink: Box | null = null;
    for (const p of placed) {
      p.world = [1, 0, 0, 1, p.x, p.y];
      const seen = this.unitReach(p, roles[p.unit.role], p.state);
      rows = union(rows, seen.rows!);
      ink = union(ink, seen.ink!);
    }
    if (!rows || !ink || !(S.caption_bg_opacity > 0.01)) return { rows, ink };
    const { padX: px, padY: py } = cardBox(S);
    // The card is drawn around the units' boxes.
    let cards: Box | null = null;
    for (const p of placed)
      cards = union(cards, { x: p.x - p.w / 2 - px, y: p.y - p.h / 2 - py, w: p.w + 2 * px, h: p.h + 2 * py });
    return cards ? { rows: union(rows, cards), ink: union(ink, cards) } : { rows, ink };
  }

  /** How far a text's letters reach above and below its baseline, cached like widths. */
  private textInk(font: string, text: string, spacing: number): { ascent: number; descent: number } {
    const key = `${font}\u0000${spacing}\u0000${text}`;
    let ink = this.inks.get(key);
    if (!ink) {
      const ctx = this.measureCtx;
      this.applyFont(ctx, font);
      const applied = setLetterSpacing(ctx, spacing);
      const r = ctx.measureText(text);
      if (applied) setLetterSpacing(ctx, 0);
      ink = { ascent: r.actualBoundingBoxAscent || 0, descent: r.actualBoundingBoxDescent || 0 };
      this.inks.set(key, ink);
    }
    return ink;
  }

  targetPosition(stage: Stage, group: number): Point {
    const S = this.styleOf(group);
    if (hasExplicitXY(S)) return { x: (S.x! / 100) * stage.w, y: (S.y! / 100) * stage.h };
    const k = Math.min(stage.w, stage.h) / 1080;
    if (S.position === "top") return { x: stage.w / 2, y: 50 * k };
    if (S.position === "center") return { x: stage.w / 2, y: stage.h / 2 };
    return { x: stage.w / 2, y: stage.h - 70 * k };
  }

  placeUnits(placed: PlacedUnit[], layout: CaptionLayout, style: CaptionStyle): void {
    placeRowUnits(placed, layout.rowFontSizes, style);
  }

  compose(t: number, stage: Stage, anchor: Point | null = null): CaptionFrame | null {
    if (!this.style || this.groups.length === 0) return null;
    const gi = this.findActiveGroup(t);
    if (gi < 0) return null;
    // A dragged caption shows where it would land when let go there.
    const { fit, at: P } = this.placedCaption(
      stage,
      gi,
      anchor ? { x: anchor.x, y: anchor.y } : this.targetPosition(stage, gi),
    );
    return this.frameAt(gi, t, fit.style, fit.layout, P, !anchor);
  }

  /** Caption `gi` at t drawn with S and its layout around P, with its entry animation when `entry` is set. */
  private frameAt(
    gi: number,
    t: number,
    S: CaptionStyle,
    layout: CaptionLayout,
    P: Point,
    entry: boolean,
  ): CaptionFrame {
    const group = this.groups[gi];
    const roles = this.getRoles(S);
    const block: BlockState = { x: P.x, y: P.y, scaleX: 1, scaleY: 1, rotation: 0, alpha: 1, blur: 0 };

    if (entry) {
      const D = entryDurationOf(S.caption_animation);
      if (D > 0) entryRenderers[S.caption_animation](block, clamp((t - group.startTime) / D, 0, 1), S, P.x, P.y);
    }

    const highlightOn = !!S.highlight_current_word;
    const renderer = highlightRendererFor(S.highlight_style);
    const softFocus = softFocusStyles.has(S.highlight_style);
    const hypeOn = !!S.emphasize_viral_words;
    const total = layout.units.length;
    const placed: PlacedUnit[] = layout.units.map((unit, unitIndex) => {
      const F = roles[unit.role];
      const R = F.style;
      const W = group.words[unit.wordIndex];
      const state = restState(R);
      const active = W.start <= t && t <= W.end;
      const past = t > W.end;
      const d = W.end - W.start || 0.001;
      const progress = active ? clamp((t - W.start) / d, 0, 1) : 0;
      const hype = hypeOn && isHypeWord(W.text);
      if (highlightOn && hype && !active) {
        emphasizeHypeWord(state, t);
      } else if (highlightOn) {
        renderer(state, progress, R, active, t, past, {
          index: unit.wordIndex,
          total: group.words.length,
          unitIndex,
          unitTotal: total,
          charIndex: unit.charIndex,
          charCount: unit.charCount,
          groupStart: group.startTime,
          groupEnd: group.endTime,
          wordStart: W.start,
          wordEnd: W.end,
        });
      } else {
        state.fill = R.font_color;
        if (hype) emphasizeHypeWord(state, t);
      }
      const lw = Math.max(0, state.stroke.width || 0);
      const sd = state.shadow ? state.shadow.distance || 0 : 0;
      const w = unit.textWidth + lw + sd;
      const h = Math.max(F.size * lineBox, F.glyphHeight + lw) + sd;
      const blur = Math.max(state.blur, softFocus && highlightOn && !active ? dimBlur : 0);
      return { unit, state, w, h, x: 0, y: 0, blur, world: [1, 0, 0, 1, 0, 0] as Affine };
    });

    this.placeUnits(placed, layout, S);

    const B = placement(block.x, block.y, block.rotation, block.scaleX, block.scaleY);
    let blockBounds: Box | null = null;
    let bounds: Box | null = null;
    for (const p of placed) {
      const U = placement(p.x, p.y, p.state.rotation, p.state.scaleX, p.state.scaleY);
      p.world = multiply(B, U);
      blockBounds = union(blockBounds, boxOf(U, p.w, p.h));
      bounds = union(bounds, boxOf(p.world, p.w, p.h));
    }

    const shapes: CaptionShape[] = [];
    this.backgroundBoxes(S, P, placed, blockBounds, shapes);
    this.decorations(S, group, P, placed, t, shapes);

    const frame: CaptionFrame = {
      group: gi,
      block,
      units: placed,
      shapes,
      bounds: bounds ?? { x: P.x, y: P.y, w: 0, h: 0 },
    };
    this.frameStyles.set(frame, S);
    return frame;
  }

  /** The highlight shapes, in painting order; the caption-level ones only while highlighting. */
  private decorations(
    S: CaptionStyle,
    group: CaptionGroup,
    P: Point,
    placed: PlacedUnit[],
    t: number,
    shapes: CaptionShape[],
  ): void {
    const on = !!S.highlight_current_word;
    const id = S.highlight_style;
    if (on && id === "slide_up_bar") {
      const bar = slideUpBar(group, placed, S, P, t);
      if (bar) shapes.push(bar);
    }
    wordDecorations(placed, S, shapes);
    if (!on) return;
    if (id === "underline_draw") lineUnderlines(group, placed, S, t, shapes);
    if (id === "sliding_highlight") {
      const box = slidingHighlight(group, placed, S, t);
      if (box) shapes.push(box);
    }
    if (id === "typewriter") {
      const roles = this.getRoles(S);
      const cursor = typewriterCursor(group, placed, S, t, (p) => roles[p.unit.role].size);
      if (cursor) shapes.push(cursor);
    }
  }

  /** Background cards: one per row or one per caption, placed from the anchor alone. */
  private backgroundBoxes(
    S: CaptionStyle,
    P: Point,
    placed: PlacedUnit[],
    blockBounds: Box | null,
    shapes: CaptionShape[],
  ): void {
    if (!(S.caption_bg_opacity > 0.01)) return;
    const F = S.font_size;
    const { padX: px, padY: py, radius } = cardBox(S);
    const blur = typeof S.caption_bg_blur === "number" && S.caption_bg_blur ? S.caption_bg_blur * F : undefined;
    const make = (box: Box, extraLeft = 0): CaptionShape => {
      const shape: CaptionShape = {
        x: P.x + box.x - px - extraLeft,
        y: P.y + box.y - py,
        w: box.w + 2 * px + extraLeft,
        h: box.h + 2 * py,
        radius,
        color: S.caption_bg_color,
        alpha: S.caption_bg_opacity,
      };
      if (blur !== undefined) shape.backdropBlur = blur;
      return shape;
    };
    if (S.caption_bg_scope === "line") {
      const rows = new Map<number, Box>();
      for (const p of placed) rows.set(p.unit.line, union(rows.get(p.unit.line) ?? null, restBox(p)));
      for (const line of [...rows.keys()].sort((a, b) => a - b)) shapes.push(make(rows.get(line)!));
      return;
    }
    if (S.highlight_current_word && S.highlight_style === "slide_up_bar") {
      let box: Box | null = null;
      for (const p of placed) box = union(box, restBox(p));
      if (box) shapes.push(make(box, 0.09 * F + 0.28 * F));
      return;
    }
    if (blockBounds) shapes.push(make(blockBounds));
  }

  // ---- painting -------------------------------------------------------------------------------

  paint(ctx: Ctx2D, frame: CaptionFrame, scale: number): void {
    ctx.save();
    try {
      for (const shape of frame.shapes) this.paintShape(ctx, shape, scale);
      for (const unit of frame.units) this.paintUnit(ctx, frame, unit, scale);
    } finally {
      ctx.restore();
    }
  }

  paintShape(ctx: Ctx2D, shape: CaptionShape, scale: number): void {
    if (!(shape.alpha > 0)) return;
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    if (shape.rotation) {
      const px = shape.pivotX ?? shape.x + shape.w / 2;
      const py = shape.pivotY ?? shape.y + shape.h / 2;
      ctx.translate(px, py);
      ctx.rotate(shape.rotation);
      ctx.translate(-px, -py);
    }
    roundedRectPath(ctx, shape.x, shape.y, shape.w, shape.h, shape.radius);
    if (shape.backdropBlur && this.backdrop)
      paintBackdrop(ctx, shape, scale, this.backdrop, this.backdropView, this.pool);
    ctx.globalAlpha = clamp(shape.alpha, 0, 1);
    ctx.fillStyle = this.drawn(shape.color);
    ctx.fill();
  }

  private faceOf(frame: CaptionFrame, unit: PlacedUnit): RoleFace {
    const S = this.frameStyles.get(frame) ?? this.fits.get(frame.group)?.side.style ?? this.styleOf(frame.group);
    return this.getRoles(S)[unit.unit.role];
  }

  private deviceMatrix(unit: PlacedUnit, scale: number): Affine {
    const m = multiply([scale, 0, 0, scale, 0, 0], unit.world);
    // A turn of float noise would still send text down the canvas's rotated-glyph path.
    const tiny = NOISE * (Math.abs(m[0]) + Math.abs(m[3]));
    if (Math.abs(m[1]) < tiny) m[1] = 0;
    if (Math.abs(m[2]) < tiny) m[2] = 0;
    return m;
  }

  unitSigma(frame: CaptionFrame, unit: PlacedUnit, scale: number): number {
    return Math.hypot(unit.blur || 0, frame.block.blur || 0) * scale;
  }

  paintUnit(ctx: Ctx2D, frame: CaptionFrame, unit: PlacedUnit, scale: number): void {
    const alpha = clamp(unit.state.alpha, 0, 1) * clamp(frame.block.alpha, 0, 1);
    if (alpha <= 0.001) return;
    const D = this.deviceMatrix(unit, scale);
    if (Math.abs(det(D)) < 1e-6) return;
    const face = this.faceOf(frame, unit);
    const sigma = this.unitSigma(frame, unit, scale);
    const R = face.style;
    const layered =
      alpha < 0.999 &&
      ((unit.state.stroke.width || 0) > 0 ||
        !!unit.state.shadow ||
        !!R.shadow_color ||
        (unit.state.ghosts?.length ?? 0) > 0 ||
        sigma > 0.3);
    if (!layered) {
      this.drawGlyphs(ctx, D, unit, face, sigma, alpha);
      return;
    }
    const e = this.unitExtent(frame, unit, scale, face);
    // Only the part that can land on the target is drawn, so a huge or far-off
    // unit never asks for a huge layer.
    const cw = ctx.canvas.width;
    const ch = ctx.canvas.height;
    const x0 = Math.max(0, Math.floor(e.x));
    const y0 = Math.max(0, Math.floor(e.y));
    const x1 = Math.min(cw, Math.ceil(e.x + e.w));
    const y1 = Math.min(ch, Math.ceil(e.y + e.h));
    const w = x1 - x0;
    const h = y1 - y0;
    if (!(w > 0 && h > 0)) return;
    const layer = this.pool.scratch("unit", w, h, cw, ch);
    if (!layer) {
      this.drawGlyphs(ctx, D, unit, face, sigma, alpha);
      return;
    }
    const lctx = layer.ctx;
    lctx.save();
    lctx.setTransform(1, 0, 0, 1, 0, 0);
    lctx.globalAlpha = 1;
    lctx.clearRect(0, 0, w, h);
    const moved: Affine = [D[0], D[1], D[2], D[3], D[4] - x0, D[5] - y0];
    this.drawGlyphs(lctx, moved, unit, face, sigma, 1);
    lctx.restore();
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = alpha;
    ctx.drawImage(layer.canvas, 0, 0, w, h, x0, y0, w, h);
    ctx.restore();
  }

  drawGlyphs(ctx: Ctx2D, D: Affine, unit: PlacedUnit, face: RoleFace, sigma: number, alpha: number): void {
    const state = unit.state;
    const R = face.style;
    const size = face.size;
    const text = unit.unit.text;
    ctx.setTransform(D[0], D[1], D[2], D[3], D[4], D[5]);
    ctx.globalAlpha = alpha;
    const lw = Math.max(0, state.stroke.width || 0);
    this.prepareText(ctx, face, lw);

    const x0 = -unit.w / 2 + lw / 2;
    const y0 = -unit.h / 2 + lw / 2 + face.ascent + Math.max(0, (lineBox * size - face.glyphHeight) / 2);
    const s = Math.sqrt(Math.abs(det(D)));
    const blurred = sigma > 0.3;
    const combine = (b: number) => (blurred ? 2 * Math.hypot(b / 2, sigma) : b);
    const run: GlyphRun = { D, unit, face, sigma, x0, y0, lw };

    // Every blurred pass, in drawing order: the style's drop shadow and glow,
    // the state's shadow, and a blurred word's own glyphs.
    const passes: HaloPass[] = [];
    if (R.shadow_color) {
      const [dx, dy] = linear(D, R.shadow_x * size, R.shadow_y * size);
      const colour = this.withAlpha(R.shadow_color, R.shadow_opacity);
      passes.push({ colour, blur: combine(R.shadow_blur * size * s), dx, dy });
    }
    if (R.glow_color) {
      const colour = this.withAlpha(R.glow_color, R.glow_opacity);
      const b = R.glow_size * size * s;
      passes.push({ colour, blur: combine(b), dx: 0, dy: 0 }, { colour, blur: combine(0.4 * b), dx: 0, dy: 0 });
    }
    let sharpShadow: HaloPass | null = null;
    if (state.shadow) {
      const sh = state.shadow;
      const [dx, dy] = linear(D, Math.cos(sh.angle) * sh.distance, Math.sin(sh.angle) * sh.distance);
      const pass = { colour: this.withAlpha(sh.color, sh.alpha), blur: combine(sh.blur * s), dx, dy };
      // A hard shadow costs no more than the glyphs: it is drawn in place, after the blurred ones.
      if (pass.blur > NOISE) passes.push(pass);
      else sharpShadow = pass;
    }
    if (blurred) {
      if (lw > 0)
        passes.push({ colour: this.drawn(state.stroke.color), blur: 2 * sigma, dx: 0, dy: 0, ink: "outline" });
      passes.push({ colour: this.drawn(state.fill), blur: 2 * sigma, dx: 0, dy: 0, ink: "fill" });
    }
    if (passes.length) {
      this.effects.drawHalo(ctx, run, passes, alpha);
      ctx.setTransform(D[0], D[1], D[2], D[3], D[4], D[5]);
      ctx.globalAlpha = alpha;
    }
    if (sharpShadow) this.effects.castShadows(ctx, run, [sharpShadow]);
    // A blurred word is only its blurred passes (no ghosts, no gradient).
    if (blurred) return;
    if (state.ghosts) {
      for (const g of state.ghosts) {
        ctx.globalAlpha = alpha * clamp(g.alpha, 0, 1);
        ctx.fillStyle = this.drawn(g.color);
        ctx.fillText(text, x0 + g.dx, y0 + g.dy);
      }
      ctx.globalAlpha = alpha;
    }
    if (lw > 0) {
      ctx.strokeStyle = this.drawn(state.stroke.color);
      ctx.strokeText(text, x0, y0);
    }
    let fill: string | CanvasGradient = this.drawn(state.fill);
    if (R.text_gradient && state.fill === R.font_color) {
      fill = textGradient(ctx, R.text_gradient, x0, y0 - face.ascent, unit.unit.textWidth, face.glyphHeight) ?? fill;
    }
    ctx.fillStyle = fill;
    ctx.fillText(text, x0, y0);
  }

  /** Sets up a context to draw a face's text at an outline width. */
  private prepareText(ctx: Ctx2D, face: RoleFace, lw: number): void {
    this.applyFont(ctx, face.font);
    ctx.textAlign = "left";
    ctx.textBaseline = "alphabetic";
    if ("direction" in ctx) ctx.direction = "ltr";
    ctx.lineJoin = "miter";
    ctx.miterLimit = 10;
    ctx.lineCap = "butt";
    ctx.lineWidth = lw;
    setLetterSpacing(ctx, face.spacing);
  }

  /**
   * Lets the kept pictures go (the shadows and glow, and any frosted card's).
   * An export, which never goes back, calls it when a new caption comes: the
   * captions before it are not drawn again, so their layers would only hold
   * memory until pushed out.
   */
  releaseHalos(): void {
    this.pool.releaseKept();
  }

  /** Bytes held by the kept pictures: the shadows and glow, and the frosted cards' pictures. */
  haloCacheBytes(): number {
    return this.pool.keptBytes();
  }

  unitExtent(frame: CaptionFrame, unit: PlacedUnit, scale: number, face: RoleFace = this.faceOf(frame, unit)): Box {
    const D = this.deviceMatrix(unit, scale);
    return grow(boxOf(D, unit.w, unit.h), extentMargin(unit, face, D, this.unitSigma(frame, unit, scale)));
  }

  extent(frame: CaptionFrame | null, scale: number): Box | null {
    if (!frame) return null;
    let box: Box | null = null;
    for (const shape of frame.shapes) {
      if (shape.alpha > 0) box = union(box, grow(shapeBounds(shape, scale), 2));
    }
    for (const unit of frame.units) {
      const alpha = clamp(unit.state.alpha, 0, 1) * clamp(frame.block.alpha, 0, 1);
      if (alpha > 0.001) box = union(box, this.unitExtent(frame, unit, scale));
    }
    return box;
  }

  /**
   * A colour text's numbers and the text drawn for them, read by the style's
   * colour reader (as the ASS writer and the template card read it), not by
   * the canvas: a text it refuses is white everywhere.
   */
  private readColour(colour: string): { rgba: Rgba; text: string } {
    let known = this.colours.get(colour);
    if (known === undefined) {
      // Hue-cycling styles name a new colour every frame: keep the cache bounded.
      if (this.colours.size >= MAX_COLOURS) this.colours.clear();
      const rgba = drawnRgba(colour);
      known = { rgba, text: colourText(rgba) };
      this.colours.set(colour, known);
    }
    return known;
  }

  /** A colour text as it is drawn. */
  drawn(colour: string): string {
    return this.readColour(colour).text;
  }

  /** A colour text drawn at `a` times its own alpha. */
  withAlpha(colour: string, a: number): string {
    const [r, g, b, own] = this.readColour(colour).rgba;
    return colourText([r, g, b, own * (clamp(Number(a), 0, 1) || 0)]);
  }
}
