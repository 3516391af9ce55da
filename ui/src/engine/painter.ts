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
import { boxOf, det, grow, linear, multiply, placement, shapeBounds, union } from "./geometry";
import {
  lineUnderlines,
  restBox,
  slideUpBar,
  slidingHighlight,
  typewriterCursor,
  wordDecorations,
} from "./decorations";
import { emphasizeHypeWord, isHypeWord } from "./highlights";
import { hasExplicitXY, layoutFor, lineBox, placeRowUnits } from "./layouts";
import {
  CaptionFitter,
  type FitPainter,
  type FittedCaption,
  type LaidOutCaption,
  type Placement,
  type TextInk,
} from "./fit";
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

export type { BackdropSource };

/** Fixed gap between two words of a row, stage units. */
export const wordGap = 8;
export { lineBox };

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

export class CaptionPainter implements FitPainter {
  measureCtx: MeasureContext;
  private readonly widths = new Map<string, number>();
  private readonly fontMetrics = new Map<string, { ascent: number; descent: number }>();
  /** How far each measured text reaches above and below its baseline (for fitting captions). */
  private readonly inks = new Map<string, TextInk>();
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

  /** Each caption laid out with its own style for the fit, with its letters measured and its units at rest. */
  private readonly laidOut = new Map<number, LaidOutCaption>();
  /** What each caption is drawn with on the stage it was last composed for: itself, or a copy shrunk to fit. */
  private readonly fitter: CaptionFitter;
  /**
   * Set for a preview: a frame never waits for its caption's fit. A caption
   * whose fit is not done is drawn fitted for the moment shown, while its
   * owner fits it ahead (`fitAhead`). Unset (an export), a caption's first
   * frame makes its fit first.
   */
  readonly fitsAhead: boolean;
  /** The style each composed frame was drawn with, for painting it. */
  private readonly frameStyles = new WeakMap<CaptionFrame, CaptionStyle>();
  /** Every off-screen layer: the scratch layers, the kept shadows and glow, and the frosted cards' pictures. */
  private readonly pool: LayerPool<Halo>;
  /** The shadows and glow around the glyphs, drawn from the pool's layers. */
  private readonly effects: GlyphEffects;
  /** Bumped by `invalidate`; a context whose font was last reset in an older epoch gets a reset first. */
  private fontEpoch = 0;
  private readonly fontEpochs = new WeakMap<object, number>();

  constructor(measureCtx: MeasureContext, options: { createLayer?: LayerFactory; fitAhead?: boolean } = {}) {
    this.measureCtx = measureCtx;
    this.fitsAhead = !!options.fitAhead;
    this.fitter = this.createFitter();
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
    this.laidOut.clear();
    this.fitter.clear();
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
    const w = this.widths.get(key);
    return w === undefined ? this.measure(key, font, text, spacing).width : w;
  }

  /**
   * Measures a text once for both caches: its width (the larger of its advance
   * without the spacing after its last glyph, and its ink) and how far its
   * letters reach above and below the baseline.
   */
  private measure(key: string, font: string, text: string, spacing: number): { width: number; ink: TextInk } {
    const ctx = this.measureCtx;
    this.applyFont(ctx, font);
    const applied = setLetterSpacing(ctx, spacing);
    const r = ctx.measureText(text);
    const advance = r.width - (applied ? spacing : 0);
    const width = Math.max(advance, (r.actualBoundingBoxLeft || 0) + (r.actualBoundingBoxRight || 0));
    if (applied) setLetterSpacing(ctx, 0);
    const ink = { ascent: r.actualBoundingBoxAscent || 0, descent: r.actualBoundingBoxDescent || 0 };
    this.widths.set(key, width);
    this.inks.set(key, ink);
    return { width, ink };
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

  /** The fit of the captions: made by the painter, and by a test's painter with another fit. */
  protected createFitter(): CaptionFitter {
    return new CaptionFitter(this);
  }

  /** The style and layout a caption is drawn with on a stage, at its resting place. */
  fittedCaption(stage: Stage, group: number): FittedCaption {
    return this.fitter.fitted(stage, group);
  }

  /** What a caption anchored at P is drawn with, and where its anchor lands (see `CaptionFitter.place`). */
  placedCaption(stage: Stage, group: number, P: Point): Placement {
    return this.fitter.place(stage, group, P);
  }

  /**
   * The same for the frame at t: while a preview's caption is not fitted yet,
   * fitted for the moment t alone (see `fitsAhead`).
   */
  placedAt(stage: Stage, group: number, P: Point, t: number): Placement {
    return this.fitsAhead ? this.fitter.placeAt(stage, group, P, t) : this.placedCaption(stage, group, P);
  }

  /** Whether a caption's fit anchored at P (its resting anchor unless given) is done. */
  isFitted(stage: Stage, group: number, P: Point = this.targetPosition(stage, group)): boolean {
    return this.fitter.isReady(stage, group, P);
  }

  /**
   * Fits a caption ahead of its frames, anchored at P (its resting anchor
   * unless given), until it is done or the clock (`performance.now()`) passes
   * `deadline`; true when done. What is left is taken up by the next call.
   */
  fitAhead(stage: Stage, group: number, deadline: number, P: Point = this.targetPosition(stage, group)): boolean {
    return this.fitter.advance(stage, group, P, deadline);
  }

  /**
   * Caption `group` laid out with style S for the fit: its layout, faces, how
   * far its letters reach and its units at rest in their rows.
   */
  layOut(group: number, S: CaptionStyle): LaidOutCaption {
    const own = S === this.styleOf(group);
    const known = own ? this.laidOut.get(group) : undefined;
    if (known) return known;
    const layout = own ? this.layout(group) : this.layoutWith(group, S);
    const faces = this.getRoles(S);
    const inks: TextInk[] = [];
    const rest: PlacedUnit[] = layout.units.map((unit) => {
      const F = faces[unit.role];
      inks.push(this.textInk(F.font, unit.text, F.spacing));
      const lw = Math.max(0, F.style.outline_size || 0);
      const w = unit.textWidth + lw;
      const h = Math.max(F.size * lineBox, F.glyphHeight + lw);
      return { unit, state: restState(F.style), w, h, x: 0, y: 0, blur: 0, world: [1, 0, 0, 1, 0, 0] };
    });
    placeRowUnits(rest, layout.rowFontSizes, S);
    for (const p of rest) p.world = [1, 0, 0, 1, p.x, p.y];
    const laid = { style: S, layout, faces, inks, rest };
    if (own) this.laidOut.set(group, laid);
    return laid;
  }

  /** Caption `group` at t drawn as laid out around P, its entry left out: a moment the fit looks at. */
  composeAt(group: number, t: number, laid: LaidOutCaption, P: Point): CaptionFrame {
    return this.frameAt(group, t, laid.style, laid.layout, P, false, false);
  }

  /** How far a text's letters reach above and below its baseline, cached like widths. */
  private textInk(font: string, text: string, spacing: number): TextInk {
    const key = `${font}\u0000${spacing}\u0000${text}`;
    return this.inks.get(key) ?? this.measure(key, font, text, spacing).ink;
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
    const { fit, at: P } = this.placedAt(
      stage,
      gi,
      anchor ? { x: anchor.x, y: anchor.y } : this.targetPosition(stage, gi),
      t,
    );
    return this.frameAt(gi, t, fit.style, fit.layout, P, !anchor);
  }

  /**
   * Caption `gi` at t drawn with S and its layout around P, with its entry
   * animation when `entry` is set; `painted` keeps its style for painting it.
   */
  private frameAt(
    gi: number,
    t: number,
    S: CaptionStyle,
    layout: CaptionLayout,
    P: Point,
    entry: boolean,
    painted = true,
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
    if (painted) this.frameStyles.set(frame, S);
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
    const S = this.frameStyles.get(frame) ?? this.fitter.restStyle(frame.group) ?? this.styleOf(frame.group);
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
