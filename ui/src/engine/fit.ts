// Fitting a caption into the frame. Across, a caption whose rows would run
// past the side margins is drawn smaller; up and down, one whose ink would
// cross the top or bottom edge moves inward, and shrinks only when it is too
// tall. Both are judged for the reach of the highlight's moments as well as
// at rest, so a caption keeps one size and one place for its time on screen.
//
// The fit asks two things of the painter (`FitPainter`): lay a caption out
// with a style, and compose it at a time. It measures and draws nothing.
//
// Finding a highlight's reach composes the caption at hundreds of moments.
// That work can be done ahead in slices (`advance`), so a preview never
// spends a frame on it: the slices take the same moments in the same order as
// a fit done at once, so the answer is the same wherever it is computed. Until
// a caption's fit is done, `placeAt` gives the fit for the one moment shown.

import type { CaptionStyle } from "../style/captionStyle";
import { cardBox } from "../style/cardBox";
import { clamp } from "./curves";
import { boxIn, det, grow, linear, shapeBounds, union } from "./geometry";
import { isHypeWord } from "./highlights";
import { lineBox } from "./layouts";
import type {
  Box,
  CaptionFrame,
  CaptionGroup,
  CaptionLayout,
  PlacedUnit,
  Point,
  RoleFace,
  RoleFaces,
  Stage,
} from "./types";

/** How far a text's letters reach above and below its baseline, stage units. */
export interface TextInk {
  ascent: number;
  descent: number;
}

/** A caption laid out with one style: what the fit reads of it. */
export interface LaidOutCaption {
  style: CaptionStyle;
  layout: CaptionLayout;
  faces: RoleFaces;
  /** Each unit's letters (`TextInk`), in layout order, as a composed frame lists its units. */
  inks: TextInk[];
  /** The units at rest, placed in their rows around an anchor at the origin. */
  rest: PlacedUnit[];
}

/** What the fit needs of the painter. */
export interface FitPainter {
  readonly groups: readonly CaptionGroup[];
  /** The caption's own style, before any fit. */
  styleOf(group: number): CaptionStyle;
  /** The caption's resting anchor. */
  targetPosition(stage: Stage, group: number): Point;
  /** Lays the caption out with style S. */
  layOut(group: number, S: CaptionStyle): LaidOutCaption;
  /** The caption at t drawn as laid out around P, its entry animation left out. */
  composeAt(group: number, t: number, laid: LaidOutCaption, P: Point): CaptionFrame;
}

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
  laid: LaidOutCaption;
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

/** A caption's fit and where its anchor lands. */
export interface Placement {
  fit: FittedCaption;
  at: Point;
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
  /** Shrunk to the height for the highlight's reach, by the fit across it starts from. */
  movingTall: Map<FittedCaption, FittedCaption>;
  /** Every smaller fit made, by its scale: a fit done in slices meets the same ones again. */
  scaled: Map<number, FittedCaption>;
}

/** A highlight's reach part way through its moments. */
interface ReachInProgress {
  moments: number[];
  next: number;
  reach: Reach;
}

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
/** Moments looked at between two looks at the clock while working to a deadline. */
const MOMENTS_PER_CHECK = 8;
const ORIGIN: Point = { x: 0, y: 0 };

/** Thrown inside the fit when its deadline has passed; `attempt` catches it. */
class FitPending extends Error {}
const PENDING = new FitPending("the caption's fit is not done yet");

const now = (): number => performance.now();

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

/** Whether anything of a caption drawn with S moves with time once its entry is over. */
function highlightMoves(g: CaptionGroup, S: CaptionStyle): boolean {
  if (S.highlight_current_word) return g.endTime - g.startTime >= 0;
  return !!S.emphasize_viral_words && g.endTime - g.startTime >= 0 && g.words.some((w) => isHypeWord(w.text));
}

/**
 * The times a caption's highlight is looked at to find how far it reaches
 * (none when nothing of it moves): steps through its whole time on screen,
 * and through each word's own time.
 */
function highlightMoments(g: CaptionGroup, S: CaptionStyle): number[] {
  if (!highlightMoves(g, S)) return [];
  const span = g.endTime - g.startTime;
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

/**
 * Where one placed unit puts ink: across, the letters it really has (not
 * the face's tallest) with their outline and its ghosts; up and down, the
 * same with its glow, shadows and blur. A canvas shadow blur b is a
 * Gaussian of deviation b / 2, seen out to 1.5 b.
 */
function unitReach(p: PlacedUnit, F: RoleFace, text: TextInk): Reach {
  const R = F.style;
  const M = p.world;
  const state = p.state;
  const lw = Math.max(0, state.stroke.width || 0);
  // The baseline as the painter draws the glyphs.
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

/** Where a composed frame of a laid-out caption puts ink (see `Reach`), in stage units. */
function frameReach(frame: CaptionFrame, laid: LaidOutCaption): Reach {
  let rows: Box | null = null;
  let ink: Box | null = null;
  const units = frame.units;
  for (let i = 0; i < units.length; i++) {
    const p = units[i];
    if (!(clamp(p.state.alpha, 0, 1) * clamp(frame.block.alpha, 0, 1) > 0.001)) continue;
    const seen = unitReach(p, laid.faces[p.unit.role], laid.inks[i]);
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
 * Where a laid-out caption puts ink at rest, relative to its anchor (see
 * `unitReach`), with the card and its padding when it has one.
 */
function restReach(laid: LaidOutCaption): Reach {
  const S = laid.style;
  let rows: Box | null = null;
  let ink: Box | null = null;
  laid.rest.forEach((p, i) => {
    const seen = unitReach(p, laid.faces[p.unit.role], laid.inks[i]);
    rows = union(rows, seen.rows!);
    ink = union(ink, seen.ink!);
  });
  if (!rows || !ink || !(S.caption_bg_opacity > 0.01)) return { rows, ink };
  const { padX: px, padY: py } = cardBox(S);
  // The card is drawn around the units' boxes.
  let cards: Box | null = null;
  for (const p of laid.rest)
    cards = union(cards, { x: p.x - p.w / 2 - px, y: p.y - p.h / 2 - py, w: p.w + 2 * px, h: p.h + 2 * py });
  return cards ? { rows: union(rows, cards), ink: union(ink, cards) } : { rows, ink };
}

export class CaptionFitter {
  /** Per caption, its fits on the last stage it was fitted for. */
  private readonly fits = new Map<number, CaptionFits>();
  /** How far each fit reaches over its caption's highlight moments, once known. */
  private readonly reaches = new WeakMap<FittedCaption, Reach>();
  private readonly inProgress = new WeakMap<FittedCaption, ReachInProgress>();
  /** While fitting to a deadline, when to stop; -Infinity: nothing may be composed. */
  private deadline = Infinity;

  constructor(private readonly painter: FitPainter) {}

  /** Forgets every fit: the captions, their style or the measurements changed. */
  clear(): void {
    this.fits.clear();
  }

  /** The caption's fit across at rest on the last stage it was fitted for, if any (painting's fallback). */
  restStyle(group: number): CaptionStyle | undefined {
    return this.fits.get(group)?.side.style;
  }

  /**
   * What a caption anchored at P is drawn with, and where its anchor lands,
   * the fit finished first however long it takes (an export's frame).
   *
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
  place(stage: Stage, group: number, P: Point): Placement {
    return this.placeWith(stage, group, P, (f) => this.movingReach(group, f), true);
  }

  /** The caption's fit at its resting place (see `place`). */
  fitted(stage: Stage, group: number): FittedCaption {
    return this.place(stage, group, this.painter.targetPosition(stage, group)).fit;
  }

  /** Whether `place` can answer without composing the caption again. */
  isReady(stage: Stage, group: number, P: Point): boolean {
    return this.attempt(-Infinity, () => this.place(stage, group, P)) !== null;
  }

  /**
   * Works on the caption's fit until it is done or the clock passes
   * `deadline` (a `performance.now()` time); true when it is done. Work
   * stopped by the deadline is kept and taken up by the next call.
   */
  advance(stage: Stage, group: number, P: Point, deadline: number): boolean {
    return this.attempt(deadline, () => this.place(stage, group, P)) !== null;
  }

  /**
   * `place` when the caption's fit is done; until then, the same rules kept
   * for the reach of the moment t alone (with its rest), which is quick: the
   * frame drawn at t stays inside the frame while the whole fit is made ahead.
   */
  placeAt(stage: Stage, group: number, P: Point, t: number): Placement {
    return (
      this.attempt(-Infinity, () => this.place(stage, group, P)) ??
      this.placeWith(stage, group, P, (f) => this.reachAt(group, f, t), false)
    );
  }

  /** Runs a fit with a deadline; null when it passed first. */
  private attempt<T>(deadline: number, run: () => T): T | null {
    const before = this.deadline;
    this.deadline = deadline;
    try {
      return run();
    } catch (e) {
      if (e === PENDING) return null;
      throw e;
    } finally {
      this.deadline = before;
    }
  }

  /** `place`'s rules with the highlight's reach of each fit given by `moving`; `keep` stores the fits found. */
  private placeWith(stage: Stage, group: number, P: Point, moving: (fit: FittedCaption) => Reach, keep: boolean) {
    const fits = this.fitsOn(stage, group);
    const room = stage.h - 2 * marginOf(stage);
    const atRest = this.standing(
      stage,
      P,
      fits.side,
      (f) => f.ink,
      () => (fits.tall ??= this.shrunkBy(fits, group, fits.side, (f) => tallRoom(room, f.ink))),
    );
    if (inFrame(stage, atRest.at, moving(atRest.fit))) return atRest;
    let across = fits.side;
    if (!inFrame(stage, P, { rows: moving(across).rows, ink: null })) {
      const rest = this.painter.targetPosition(stage, group);
      const shrink = (from: FittedCaption) =>
        this.shrunkBy(fits, group, from, (f) => sideRoom(stage, rest, moving(f).rows), keep);
      across = keep ? (fits.movingSide ??= shrink(across)) : shrink(across);
    }
    const from = across;
    const taller = () => this.shrunkBy(fits, group, from, (f) => tallRoom(room, moving(f).ink), keep);
    return this.standing(
      stage,
      P,
      from,
      (f) => moving(f).ink,
      keep
        ? () => {
            let tall = fits.movingTall.get(from);
            if (!tall) fits.movingTall.set(from, (tall = taller()));
            return tall;
          }
        : taller,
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
  ): Placement {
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
    const own = this.fitAt(stage, group, this.painter.styleOf(group), 1);
    const fits: CaptionFits = { side: own, tall: null, movingSide: null, movingTall: new Map(), scaled: new Map() };
    const P = this.painter.targetPosition(stage, group);
    fits.side = this.shrunkBy(fits, group, own, (f) => sideRoom(stage, P, f.rows));
    this.fits.set(group, fits);
    return fits;
  }

  /** The caption drawn with style S at `scale` times its own size. */
  private fitAt(stage: Stage, group: number, S: CaptionStyle, scale: number): FittedCaption {
    const laid = this.painter.layOut(group, S);
    const { rows, ink } = restReach(laid);
    return { w: stage.w, h: stage.h, style: S, layout: laid.layout, scale, ink, rows, laid };
  }

  /**
   * A fit shrunk round by round by the factor `need` asks of it (1 when it
   * is enough). Text widths are nearly, not exactly, proportional to the
   * size, and the word gap and a highlight's offsets do not scale: a few
   * rounds settle it. `keep` stores each smaller fit by its scale.
   */
  private shrunkBy(
    fits: CaptionFits,
    group: number,
    from: FittedCaption,
    need: (fit: FittedCaption) => number,
    keep = true,
  ): FittedCaption {
    const S = this.painter.styleOf(group);
    const stage = { w: from.w, h: from.h };
    let fit = from;
    for (let round = 0; round < 6; round++) {
      const f = need(fit);
      if (f >= 1) break;
      const k = fit.scale * f * FIT_SLACK;
      const known = keep ? fits.scaled.get(k) : undefined;
      fit = known ?? this.fitAt(stage, group, shrunkStyle(S, k), k);
      if (keep && !known) fits.scaled.set(k, fit);
    }
    return fit;
  }

  /**
   * How far a caption drawn with a fit reaches over its highlight's moments,
   * the caption at rest (its entry left out), relative to its anchor; its
   * rest reach included. Made once per fit, in slices when a deadline stops
   * it part way.
   */
  protected movingReach(group: number, fit: FittedCaption): Reach {
    const done = this.reaches.get(fit);
    if (done) return done;
    if (this.deadline === -Infinity) throw PENDING;
    let job = this.inProgress.get(fit);
    if (!job) {
      const moments = highlightMoments(this.painter.groups[group], fit.style);
      job = { moments, next: 0, reach: { rows: fit.rows, ink: fit.ink } };
      this.inProgress.set(fit, job);
    }
    const { moments, reach } = job;
    while (job.next < moments.length) {
      const frame = this.painter.composeAt(group, moments[job.next++], fit.laid, ORIGIN);
      const seen = frameReach(frame, fit.laid);
      if (seen.rows) reach.rows = union(reach.rows, seen.rows);
      if (seen.ink) reach.ink = union(reach.ink, seen.ink);
      if (job.next % MOMENTS_PER_CHECK === 0 && job.next < moments.length && now() > this.deadline) throw PENDING;
    }
    this.inProgress.delete(fit);
    this.reaches.set(fit, reach);
    return reach;
  }

  /** A fit's reach at rest and at the moment t (its whole reach when already known). */
  private reachAt(group: number, fit: FittedCaption, t: number): Reach {
    const known = this.reaches.get(fit);
    if (known) return known;
    const reach: Reach = { rows: fit.rows, ink: fit.ink };
    if (!highlightMoves(this.painter.groups[group], fit.style)) return reach;
    const seen = frameReach(this.painter.composeAt(group, t, fit.laid, ORIGIN), fit.laid);
    if (seen.rows) reach.rows = union(reach.rows, seen.rows);
    if (seen.ink) reach.ink = union(reach.ink, seen.ink);
    return reach;
  }
}
