// Typography layouts: how a caption's words are spread over rows and which
// text role each word takes, how rows stack around the anchor, and how the
// units of a row are placed side by side.

import type { Word } from "../model/word";
import type { CaptionStyle } from "../style/captionStyle";
import { fixedFlowStyles } from "./catalogues";
import type { Role } from "../style/colour";
import type { PlacedUnit } from "./types";

/** A word's box is at least this many times its font size tall. */
export const lineBox = 1.2;

export interface RowEntry {
  wordIndex: number;
  role: Role;
}

export type RowList = RowEntry[][];

/** The words a builder reads: the text and the user's marks. */
export type LayoutWord = Pick<Word, "text" | "hero" | "row_break">;

export type LayoutBuilder = (words: readonly LayoutWord[], style?: unknown) => RowList;

export interface LayoutOption {
  value: string;
  label: string;
  hint: string;
  hero?: true;
  accent?: true;
}

export const captionLayouts: readonly LayoutOption[] = Object.freeze([
  { value: "single_line", label: "Single Line", hint: "One row, one size — the classic caption" },
  { value: "hero_stack", label: "Hero Stack", hint: "Longest word blown up on its own row", hero: true },
  { value: "accent_tail", label: "Accent Tail", hint: "Last word drops below in the accent face", accent: true },
  { value: "accent_pair", label: "Accent Pair", hint: "Last two words drop below in the accent face", accent: true },
  { value: "accent_head", label: "Accent Head", hint: "Accent word opens, the rest sits bold beneath", accent: true },
  {
    value: "hero_accent",
    label: "Hero + Accent",
    hint: "Lead-in, giant hero word, script close",
    hero: true,
    accent: true,
  },
  { value: "balanced_two", label: "Balanced Two", hint: "Two even rows, longest word as hero", hero: true },
  { value: "two_line", label: "Two Line", hint: "Two even rows, every word the same size" },
  { value: "hero_open", label: "Hero Open", hint: "First word huge, the rest small beneath it", hero: true },
  { value: "hero_close", label: "Hero Close", hint: "Small lead-in, then the last word lands huge", hero: true },
  {
    value: "word_stack",
    label: "Word Stack",
    hint: "One word per row, poster style — keep it to 3–4 words",
    hero: true,
  },
  {
    value: "accent_bookends",
    label: "Accent Bookends",
    hint: "First and last words wrap the phrase in the accent face",
    accent: true,
  },
  {
    value: "accent_split",
    label: "Accent Split",
    hint: "Phrase cut in half, second half in the accent face",
    accent: true,
  },
  {
    value: "three_row",
    label: "Three Row",
    hint: "Three tight rows with the hero word alone in the middle",
    hero: true,
  },
] as LayoutOption[]);

/** An inclusive range of word indices. */
type Span = [number, number];

const LETTER_OR_DIGIT = /[\p{L}\p{N}]/gu;

function letterCount(text: string): number {
  let n = 0;
  for (const m of text.matchAll(LETTER_OR_DIGIT)) n += m[0].length;
  return n;
}

export function heroRun(words: readonly LayoutWord[]): Span | null {
  const first = words.findIndex((w) => !!w.hero);
  if (first < 0) return null;
  let last = first;
  while (last + 1 < words.length && words[last + 1].hero) last++;
  return [first, last];
}

/** The hero run, else the word with the most letters and digits within [lo, hi]. */
export function heroPick(words: readonly LayoutWord[], lo = 0, hi = words.length - 1): Span {
  const run = heroRun(words);
  if (run) return run;
  let best = lo;
  let bestCount = -1;
  for (let i = lo; i <= hi; i++) {
    const c = letterCount(words[i].text ?? "");
    if (c > bestCount) {
      best = i;
      bestCount = c;
    }
  }
  return [best, best];
}

function range(lo: number, hi: number, role: Role): RowEntry[] {
  const row: RowEntry[] = [];
  for (let i = lo; i <= hi; i++) row.push({ wordIndex: i, role });
  return row;
}

function rows(...list: RowEntry[][]): RowList {
  return list.filter((r) => r.length > 0);
}

function around(n: number, span: Span, role: Role): RowList {
  return rows(range(0, span[0] - 1, "normal"), range(span[0], span[1], role), range(span[1] + 1, n - 1, "normal"));
}

function accentRun(words: readonly LayoutWord[]): RowList | null {
  const run = heroRun(words);
  return run ? around(words.length, run, "accent") : null;
}

const singleLine: LayoutBuilder = (w) => (w.length ? [range(0, w.length - 1, "normal")] : []);

const heroStack: LayoutBuilder = (w) => {
  const n = w.length;
  if (n === 0) return [];
  if (n === 1) return [range(0, 0, "hero")];
  return around(n, heroPick(w), "hero");
};

function accentLayout(rule: (w: readonly LayoutWord[], n: number) => RowList): LayoutBuilder {
  return (w) => {
    const n = w.length;
    if (n === 0) return [];
    const run = accentRun(w);
    if (run) return run;
    if (n === 1) return [range(0, 0, "accent")];
    return rule(w, n);
  };
}

function balancedSplit(w: readonly LayoutWord[]): RowList {
  const n = w.length;
  const p = heroPick(w);
  const roleOf = (i: number): Role => (i >= p[0] && i <= p[1] ? "hero" : "normal");
  const lens = w.map((x) => (x.text ?? "").length);
  const total = lens.reduce((a, b) => a + b, 0);
  let split = -1;
  let sum = 0;
  for (let i = 0; i < n - 1; i++) {
    sum += lens[i];
    if (sum >= total / 2) {
      split = i + 1;
      break;
    }
  }
  const run = heroRun(w);
  if (split > 0 && run && split > run[0] && split <= run[1]) {
    const before = run[0];
    const after = run[1] + 1;
    const okBefore = before > 0 && before < n;
    const okAfter = after > 0 && after < n;
    if (okBefore && okAfter) split = split - before <= after - split ? before : after;
    else if (okBefore) split = before;
    else if (okAfter) split = after;
    else split = -1;
  }
  const all = Array.from({ length: n }, (_, i) => ({ wordIndex: i, role: roleOf(i) }));
  if (split <= 0) return [all];
  return rows(all.slice(0, split), all.slice(split));
}

function evenSplit(w: readonly LayoutWord[]): RowList {
  const n = w.length;
  const lens = w.map((x) => (x.text ?? "").length);
  const width = (lo: number, hi: number) => {
    let s = 0;
    for (let i = lo; i <= hi; i++) s += lens[i];
    return s + Math.max(0, hi - lo);
  };
  let bestK = 1;
  let bestDiff = Infinity;
  for (let k = 1; k <= n - 1; k++) {
    const d = Math.abs(width(0, k - 1) - width(k, n - 1));
    if (d < bestDiff) {
      bestDiff = d;
      bestK = k;
    }
  }
  return [range(0, bestK - 1, "normal"), range(bestK, n - 1, "normal")];
}

export const layoutBuilders: Readonly<Record<string, LayoutBuilder>> = Object.freeze({
  single_line: singleLine,
  hero_stack: heroStack,
  accent_tail: accentLayout((_w, n) => rows(range(0, n - 2, "normal"), range(n - 1, n - 1, "accent"))),
  accent_pair: accentLayout((_w, n) =>
    n === 2 ? [range(0, 1, "accent")] : rows(range(0, n - 3, "normal"), range(n - 2, n - 1, "accent")),
  ),
  accent_head: accentLayout((_w, n) => rows(range(0, 0, "accent"), range(1, n - 1, "normal"))),
  hero_accent: (w) => {
    const n = w.length;
    if (n <= 1) return heroStack(w);
    const run = heroRun(w);
    if (run && run[1] === n - 1) return heroStack(w);
    if (n === 2) return [range(0, 0, "hero"), range(1, 1, "accent")];
    const p = heroPick(w, 0, n - 2);
    return rows(
      range(0, p[0] - 1, "normal"),
      range(p[0], p[1], "hero"),
      range(p[1] + 1, n - 2, "normal"),
      range(n - 1, n - 1, "accent"),
    );
  },
  balanced_two: (w) => (w.length <= 1 ? heroStack(w) : balancedSplit(w)),
  two_line: (w) => (w.length <= 1 ? singleLine(w) : evenSplit(w)),
  hero_open: (w) => {
    const n = w.length;
    if (n <= 1 || heroRun(w)) return heroStack(w);
    return rows(range(0, 0, "hero"), range(1, n - 1, "normal"));
  },
  hero_close: (w) => {
    const n = w.length;
    if (n <= 1 || heroRun(w)) return heroStack(w);
    return rows(range(0, n - 2, "normal"), range(n - 1, n - 1, "hero"));
  },
  word_stack: (w) => {
    const n = w.length;
    if (n <= 1) return heroStack(w);
    const p = heroPick(w);
    const out: RowList = [];
    for (let i = 0; i < p[0]; i++) out.push(range(i, i, "normal"));
    out.push(range(p[0], p[1], "hero"));
    for (let i = p[1] + 1; i < n; i++) out.push(range(i, i, "normal"));
    return out;
  },
  accent_bookends: accentLayout((_w, n) =>
    n === 2
      ? [range(0, 0, "accent"), range(1, 1, "accent")]
      : rows(range(0, 0, "accent"), range(1, n - 2, "normal"), range(n - 1, n - 1, "accent")),
  ),
  accent_split: (w) => {
    const n = w.length;
    if (n === 0) return [];
    const run = accentRun(w);
    if (run) return run;
    const h = Math.ceil(n / 2);
    return rows(range(0, h - 1, "normal"), range(h, n - 1, "accent"));
  },
  three_row: (w) => {
    const n = w.length;
    if (n <= 2) return heroStack(w);
    const run = heroRun(w);
    if (run && (run[0] === 0 || run[1] === n - 1)) return heroStack(w);
    return around(n, heroPick(w, 1, n - 2), "hero");
  },
});

/** Manual row breaks replace the layout's rows but keep its roles. */
export function applyRowBreaks(list: RowList, words: readonly LayoutWord[]): RowList {
  let any = false;
  for (let i = 1; i < words.length; i++) if (words[i].row_break) any = true;
  if (!any) return list;
  const roles = new Map<number, Role>();
  for (const row of list) for (const e of row) roles.set(e.wordIndex, e.role);
  const out: RowList = [];
  let current: RowEntry[] = [];
  for (let i = 0; i < words.length; i++) {
    if (i > 0 && words[i].row_break && current.length) {
      out.push(current);
      current = [];
    }
    current.push({ wordIndex: i, role: roles.get(i) ?? "normal" });
  }
  if (current.length) out.push(current);
  return out;
}

function hasOwn(table: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(table, key);
}

/** The builder of a layout id (single_line when unknown), with manual row breaks applied. */
export function layoutFor(id: string | undefined): LayoutBuilder {
  const base = id !== undefined && hasOwn(layoutBuilders, id) ? layoutBuilders[id] : layoutBuilders.single_line;
  return (words, style) => applyRowBreaks(base(words, style), words);
}

export function isMultiRow(id: string | undefined): boolean {
  return id !== undefined && id !== "single_line";
}

export interface RowStack {
  centres: number[];
  blockHeight: number;
}

/** Row centres relative to the anchor, and the block's height. */
export function rowCentres(
  rowSizes: readonly number[],
  fontSize: number,
  lineGap: number,
  position: string | undefined,
  explicitXY: boolean,
): RowStack {
  const n = rowSizes.length;
  const g = (lineGap || 0) * fontSize;
  let height = 0;
  for (const s of rowSizes) height += s;
  if (n > 1) height += g * (n - 1);
  let top: number;
  if (n <= 1) top = -(n ? rowSizes[0] : 0) / 2;
  else if (explicitXY || position === "center") top = -height / 2;
  else if (position === "top") top = -(fontSize * 1.2) / 2;
  else top = (fontSize * 1.2) / 2 - height;
  const centres: number[] = [];
  for (const s of rowSizes) {
    centres.push(top + s / 2);
    top += s + g;
  }
  return { centres, blockHeight: height };
}

export function hasExplicitXY(style: Pick<CaptionStyle, "x" | "y">): boolean {
  return typeof style.x === "number" && typeof style.y === "number";
}

/** Sets each placed unit's centre in block space: rows centred on the anchor's x. */
export function placeRowUnits(placed: PlacedUnit[], rowFontSizes: readonly number[], style: CaptionStyle): void {
  if (!placed.length) return;
  const fixed = fixedFlowStyles.has(style.highlight_style);
  const stack = rowCentres(rowFontSizes, style.font_size, style.line_gap, style.position, hasExplicitXY(style));
  const byRow = new Map<number, PlacedUnit[]>();
  for (const p of placed) {
    let row = byRow.get(p.unit.line);
    if (!row) byRow.set(p.unit.line, (row = []));
    row.push(p);
  }
  for (const [line, row] of byRow) {
    const flow = row.map((p) => (fixed ? p.w : p.w * Math.abs(p.state.scaleX)));
    let total = 0;
    for (let i = 0; i < row.length; i++) total += flow[i] + row[i].unit.gapAfter;
    let cursor = -total / 2;
    const cy = stack.centres[line] ?? 0;
    for (let i = 0; i < row.length; i++) {
      const p = row[i];
      p.x = cursor + flow[i] / 2 + p.state.xOffset;
      p.y = cy + p.state.yOffset;
      cursor += flow[i] + p.unit.gapAfter;
    }
  }
}
