// Deterministic stand-ins for a 2D canvas context, for tests in Node:
// text is measured as 0.5 em per code point (unless `advance` says otherwise) with an ascent of 0.7 em and a
// descent of 0.2 em (unless `inkOf` says otherwise for a text), and every draw
// call is recorded with the device-space box it can touch (including its shadow).

import type { Affine, Box } from "../src/engine/types";
import type { Layer } from "../src/engine/painter";

const NAMED: Record<string, string> = { red: "#ff0000", blue: "#0000ff", black: "#000000", white: "#ffffff" };

export function normaliseColour(value: string): string | null {
  const v = value.trim().toLowerCase();
  if (/^#[0-9a-f]{6}$/.test(v)) return v;
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/.exec(v);
  if (short) return `#${short[1]}${short[1]}${short[2]}${short[2]}${short[3]}${short[3]}`;
  if (NAMED[v]) return NAMED[v];
  const fn = /^rgba?\(([^)]*)\)$/.exec(v);
  if (fn) {
    const parts = fn[1].split(",").map((p) => p.trim());
    if (parts.length === 4) {
      if (Number(parts[3]) === 1)
        return `#${parts
          .slice(0, 3)
          .map((p) => Number(p).toString(16).padStart(2, "0"))
          .join("")}`;
      return `rgba(${parts[0]}, ${parts[1]}, ${parts[2]}, ${Number(parts[3])})`;
    }
    if (parts.length === 3) return `#${parts.map((p) => Number(p).toString(16).padStart(2, "0")).join("")}`;
  }
  if (v === "transparent") return "rgba(0, 0, 0, 0)";
  return null;
}

export function fontPx(font: string): number {
  const m = /(\d+(?:\.\d+)?)px/.exec(font);
  return m ? Number(m[1]) : 10;
}

export interface DrawRecord {
  op: string;
  box: Box | null;
  shadowBox: Box | null;
  alpha: number;
  style?: unknown;
  text?: string;
  /** The shadow blur in force, when a shadow was cast. */
  blur?: number;
  /** The compositing in force, when not the plain "source-over". */
  composite?: string;
  /** What a drawImage drew. */
  source?: unknown;
}

function transformBox(m: Affine, b: Box): Box {
  const pts = [
    [b.x, b.y],
    [b.x + b.w, b.y],
    [b.x, b.y + b.h],
    [b.x + b.w, b.y + b.h],
  ].map(([x, y]) => [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]]);
  const xs = pts.map((p) => p[0]);
  const ys = pts.map((p) => p[1]);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { x, y, w: Math.max(...xs) - x, h: Math.max(...ys) - y };
}

/** Gradient stand-in that refuses colours the fake cannot parse, as a canvas does. */
export class FakeGradient {
  stops: [number, string][] = [];
  constructor(public line: [number, number, number, number]) {}
  addColorStop(at: number, colour: string) {
    if (normaliseColour(colour) === null) throw new SyntaxError("bad colour");
    this.stops.push([at, colour]);
  }
}

interface Saved {
  transform: Affine;
  alpha: number;
  font: string;
  fill: unknown;
  stroke: unknown;
  lineWidth: number;
  letterSpacing: string;
  shadowColor: string;
  shadowBlur: number;
  shadowOffsetX: number;
  shadowOffsetY: number;
}

export class FakeContext {
  canvas: { width: number; height: number };
  records: DrawRecord[] = [];
  fontSets: string[] = [];
  transform: Affine = [1, 0, 0, 1, 0, 0];
  globalAlpha = 1;
  private _font = "10px sans-serif";
  private _fill: unknown = "#000000";
  strokeStyle: unknown = "#000000";
  lineWidth = 1;
  letterSpacing = "0px";
  shadowColor = "rgba(0, 0, 0, 0)";
  shadowBlur = 0;
  shadowOffsetX = 0;
  shadowOffsetY = 0;
  textAlign = "start";
  textBaseline = "alphabetic";
  direction = "inherit";
  lineJoin = "miter";
  miterLimit = 10;
  lineCap = "butt";
  globalCompositeOperation = "source-over";
  private stack: Saved[] = [];
  private path: Box | null = null;
  /** How far a text's letters reach above and below the baseline, in em; the same for measuring and drawing. */
  inkOf: (text: string) => { ascent: number; descent: number } = () => ({ ascent: 0.7, descent: 0.2 });

  constructor(width = 1920, height = 1080) {
    this.canvas = { width, height };
  }

  get font() {
    return this._font;
  }
  set font(v: string) {
    this._font = v;
    this.fontSets.push(v);
  }
  get fillStyle() {
    return this._fill;
  }
  set fillStyle(v: unknown) {
    if (typeof v !== "string") {
      this._fill = v;
      return;
    }
    const n = normaliseColour(v);
    if (n !== null) this._fill = n;
  }

  /** How wide each code point is, in em. */
  advance = 0.5;

  measureText(text: string) {
    const size = fontPx(this._font);
    const n = Array.from(text).length;
    const sp = parseFloat(this.letterSpacing) || 0;
    const ink = n * this.advance * size + Math.max(0, n - 1) * sp;
    const { ascent, descent } = this.inkOf(text);
    return {
      width: n * this.advance * size + n * sp,
      actualBoundingBoxLeft: 0,
      actualBoundingBoxRight: ink,
      actualBoundingBoxAscent: ascent * size,
      actualBoundingBoxDescent: descent * size,
    };
  }

  save() {
    this.stack.push({
      transform: [...this.transform] as Affine,
      alpha: this.globalAlpha,
      font: this._font,
      fill: this._fill,
      stroke: this.strokeStyle,
      lineWidth: this.lineWidth,
      letterSpacing: this.letterSpacing,
      shadowColor: this.shadowColor,
      shadowBlur: this.shadowBlur,
      shadowOffsetX: this.shadowOffsetX,
      shadowOffsetY: this.shadowOffsetY,
    });
  }
  restore() {
    const s = this.stack.pop();
    if (!s) return;
    this.transform = s.transform;
    this.globalAlpha = s.alpha;
    this._font = s.font;
    this._fill = s.fill;
    this.strokeStyle = s.stroke;
    this.lineWidth = s.lineWidth;
    this.letterSpacing = s.letterSpacing;
    this.shadowColor = s.shadowColor;
    this.shadowBlur = s.shadowBlur;
    this.shadowOffsetX = s.shadowOffsetX;
    this.shadowOffsetY = s.shadowOffsetY;
  }
  get depth() {
    return this.stack.length;
  }

  setTransform(a: number, b: number, c: number, d: number, e: number, f: number) {
    this.transform = [a, b, c, d, e, f];
  }
  private mul(n: Affine) {
    const m = this.transform;
    this.transform = [
      m[0] * n[0] + m[2] * n[1],
      m[1] * n[0] + m[3] * n[1],
      m[0] * n[2] + m[2] * n[3],
      m[1] * n[2] + m[3] * n[3],
      m[0] * n[4] + m[2] * n[5] + m[4],
      m[1] * n[4] + m[3] * n[5] + m[5],
    ];
  }
  translate(x: number, y: number) {
    this.mul([1, 0, 0, 1, x, y]);
  }
  rotate(a: number) {
    this.mul([Math.cos(a), Math.sin(a), -Math.sin(a), Math.cos(a), 0, 0]);
  }

  private shadowOf(box: Box): Box | null {
    const n = normaliseColour(this.shadowColor);
    if (n === null || n === "rgba(0, 0, 0, 0)") return null;
    if (this.shadowBlur === 0 && this.shadowOffsetX === 0 && this.shadowOffsetY === 0) return null;
    const g = 1.5 * this.shadowBlur;
    return { x: box.x + this.shadowOffsetX - g, y: box.y + this.shadowOffsetY - g, w: box.w + 2 * g, h: box.h + 2 * g };
  }

  /** Off: every draw keeps its box, however far off the canvas it lands. */
  clipsToCanvas = true;

  private visible(b: Box | null): Box | null {
    if (!b || !this.clipsToCanvas) return b;
    const { width, height } = this.canvas;
    return b.x + b.w < 0 || b.y + b.h < 0 || b.x > width || b.y > height ? null : b;
  }

  /** What a draw adds to its record beyond its box: the shadow's blur and the compositing, where they apply. */
  private extras(shadowBox: Box | null): Partial<DrawRecord> {
    const out: Partial<DrawRecord> = {};
    if (shadowBox) out.blur = this.shadowBlur;
    if (this.globalCompositeOperation !== "source-over") out.composite = this.globalCompositeOperation;
    return out;
  }

  private text(op: string, text: string, x: number, y: number, grow: number) {
    const r = this.measureText(text);
    const local = {
      x: x - grow,
      y: y - r.actualBoundingBoxAscent - grow,
      w: r.actualBoundingBoxRight + 2 * grow,
      h: r.actualBoundingBoxAscent + r.actualBoundingBoxDescent + 2 * grow,
    };
    const box = transformBox(this.transform, local);
    const shadowBox = this.visible(this.shadowOf(box));
    this.records.push({
      op,
      text,
      box: this.visible(box),
      shadowBox,
      alpha: this.globalAlpha,
      style: op === "fillText" ? this._fill : this.strokeStyle,
      ...this.extras(shadowBox),
    });
  }
  fillText(text: string, x: number, y: number) {
    this.text("fillText", text, x, y, 0);
  }
  strokeText(text: string, x: number, y: number) {
    this.text("strokeText", text, x, y, this.lineWidth / 2);
  }

  beginPath() {
    this.path = null;
  }
  private point(x: number, y: number) {
    const m = this.transform;
    const p = { x: m[0] * x + m[2] * y + m[4], y: m[1] * x + m[3] * y + m[5], w: 0, h: 0 };
    if (!this.path) this.path = p;
    else {
      const x0 = Math.min(this.path.x, p.x);
      const y0 = Math.min(this.path.y, p.y);
      this.path = {
        x: x0,
        y: y0,
        w: Math.max(this.path.x + this.path.w, p.x) - x0,
        h: Math.max(this.path.y + this.path.h, p.y) - y0,
      };
    }
  }
  moveTo(x: number, y: number) {
    this.point(x, y);
  }
  lineTo(x: number, y: number) {
    this.point(x, y);
  }
  arcTo(x1: number, y1: number, x2: number, y2: number) {
    this.point(x1, y1);
    this.point(x2, y2);
  }
  rect(x: number, y: number, w: number, h: number) {
    this.point(x, y);
    this.point(x + w, y + h);
  }
  closePath() {}
  fill() {
    this.records.push({ op: "fill", box: this.path, shadowBox: null, alpha: this.globalAlpha, style: this._fill });
  }
  clip() {}
  clearRect() {}
  fillRect(x: number, y: number, w: number, h: number) {
    const box = transformBox(this.transform, { x, y, w, h });
    this.records.push({
      op: "fillRect",
      box,
      shadowBox: null,
      alpha: this.globalAlpha,
      style: this._fill,
      ...this.extras(null),
    });
  }
  drawImage(source: unknown, ...args: number[]) {
    const [dx, dy, dw, dh] = args.length >= 8 ? args.slice(4) : args;
    const box = transformBox(this.transform, { x: dx, y: dy, w: dw, h: dh });
    const shadowBox = this.visible(this.shadowOf(box));
    this.records.push({
      op: "drawImage",
      box: this.visible(box),
      shadowBox,
      alpha: this.globalAlpha,
      source,
      ...this.extras(shadowBox),
    });
  }
  createLinearGradient(x0: number, y0: number, x1: number, y1: number) {
    return new FakeGradient([x0, y0, x1, y1]);
  }
}

/** A layer factory for the painter that hands out fake contexts and counts allocations. */
export function fakeLayers() {
  const made: FakeContext[] = [];
  return {
    made,
    create: (w: number, h: number): Layer => {
      const ctx = new FakeContext(w, h);
      made.push(ctx);
      return {
        canvas: ctx.canvas as unknown as OffscreenCanvas,
        ctx: ctx as unknown as OffscreenCanvasRenderingContext2D,
      };
    },
  };
}
