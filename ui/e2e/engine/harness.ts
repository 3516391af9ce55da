// The caption engine as the real-window tests and the frame benchmark drive
// it: one bundle that runs both in the page and in a worker. In the page it
// installs `window.engineHarness`; in a worker it answers messages with the
// same operations, so the two can be compared byte for byte.

import {
  CAPTION_CANVAS,
  CaptionPainter,
  ENTRY_ANIMATIONS,
  frameKey,
  HIGHLIGHT_STYLES,
  type Ctx2D,
} from "../../src/engine";
import type { Box } from "../../src/engine/types";
import type { Word } from "../../src/model/word";
import { defaultCaptionStyle, templateStyleOf, type CaptionStyle } from "../../src/style/captionStyle";
import { BUILT_IN_TEMPLATES } from "../../src/templates/builtIn";
import type { ExportFont } from "../../src/export/frameSources";
import { loadExportFonts } from "../../src/export/workerFonts";
import { softBlur } from "../../src/engine/softBlur";

export interface FontSpec {
  family: string;
  /** The font file, base64. */
  data: string;
  weight?: string;
  style?: string;
}

export interface Scene {
  words: Word[];
  style: Partial<CaptionStyle>;
  stage: { w: number; h: number };
  scale: number;
  /** A built-in template (its place in the list) whose look `style` then overrides. */
  template?: number;
  /** "page": a canvas element (as the preview draws); "offscreen": an OffscreenCanvas (as the export worker draws). */
  surface?: "page" | "offscreen";
}

export interface Rendered {
  t: number;
  key: string;
  extent: Box | null;
  /** Bounds of every pixel with any alpha, device pixels. */
  painted: Box | null;
  width: number;
  height: number;
  hash: number;
  /** RGBA of each probe point, not premultiplied. */
  probes: number[][];
}

type Surface = { canvas: HTMLCanvasElement | OffscreenCanvas; ctx: Ctx2D };

const scope = globalThis as unknown as {
  document?: Document;
  fonts?: FontFaceSet;
  postMessage?: (m: unknown) => void;
  addEventListener: (type: string, fn: (e: MessageEvent) => void) => void;
  engineHarness?: unknown;
  engineHarnessCode?: string;
};

const inPage = typeof scope.document !== "undefined";

function fontSet(): FontFaceSet {
  const set = inPage ? scope.document!.fonts : scope.fonts;
  if (!set) throw new Error("no font set in this context");
  return set;
}

function bytesOf(base64: string): ArrayBuffer {
  const bin = atob(base64);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out.buffer;
}

async function loadFonts(fonts: FontSpec[]): Promise<string[]> {
  const set = fontSet();
  const loaded: string[] = [];
  for (const f of fonts) {
    const face = new FontFace(f.family, bytesOf(f.data), { weight: f.weight ?? "normal", style: f.style ?? "normal" });
    await face.load();
    set.add(face);
    loaded.push(`${f.family} ${face.weight} ${face.style}`);
  }
  return loaded;
}

/** A canvas made as the preview's and the export's are. */
function makeSurface(w: number, h: number, kind: "page" | "offscreen"): Surface {
  const settings = CAPTION_CANVAS;
  if (kind === "page") {
    if (!inPage) throw new Error("a page canvas exists only in the page");
    const canvas = scope.document!.createElement("canvas");
    canvas.width = w;
    canvas.height = h;
    const ctx = canvas.getContext("2d", settings);
    if (!ctx) throw new Error("no 2D context");
    return { canvas, ctx };
  }
  const canvas = new OffscreenCanvas(w, h);
  const ctx = canvas.getContext("2d", settings);
  if (!ctx) throw new Error("no 2D context");
  return { canvas, ctx };
}

function fnv1a(bytes: Uint8ClampedArray): number {
  let h = 0x811c9dc5;
  for (let i = 0; i < bytes.length; i++) {
    h ^= bytes[i];
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h;
}

function paintedBox(data: Uint8ClampedArray, w: number, h: number): Box | null {
  let x0 = w;
  let y0 = h;
  let x1 = -1;
  let y1 = -1;
  for (let y = 0; y < h; y++) {
    const row = y * w * 4;
    for (let x = 0; x < w; x++) {
      if (data[row + x * 4 + 3] !== 0) {
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
      }
    }
  }
  return x1 < 0 ? null : { x: x0, y: y0, w: x1 - x0 + 1, h: y1 - y0 + 1 };
}

class SceneRenderer {
  readonly surface: Surface;
  readonly painter: CaptionPainter;
  readonly width: number;
  readonly height: number;
  /** Whether its owner reads every frame back, as export does (the preview never reads). */
  readonly readBack: boolean;
  constructor(readonly scene: Scene) {
    this.width = Math.max(1, Math.round(scene.stage.w * scene.scale));
    this.height = Math.max(1, Math.round(scene.stage.h * scene.scale));
    const kind = scene.surface ?? (inPage ? "page" : "offscreen");
    this.readBack = kind === "offscreen";
    this.surface = makeSurface(this.width, this.height, kind);
    // The preview measures with the context it paints on; so does the export worker.
    this.painter = new CaptionPainter(this.surface.ctx);
    this.painter.setWords(scene.words);
    const base =
      scene.template === undefined ? defaultCaptionStyle() : templateStyleOf(BUILT_IN_TEMPLATES[scene.template].style);
    this.painter.setStyle({ ...base, ...scene.style } as CaptionStyle);
  }

  /** Clears, composes and paints the frame at `t`; returns its key and extent. */
  draw(t: number): { key: string; extent: Box | null } {
    const { ctx } = this.surface;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, this.width, this.height);
    ctx.restore();
    const frame = this.painter.compose(t, this.scene.stage);
    if (frame) this.painter.paint(ctx, frame, this.scene.scale);
    return { key: frameKey(frame), extent: this.painter.extent(frame, this.scene.scale) };
  }

  pixels(): Uint8ClampedArray {
    return this.surface.ctx.getImageData(0, 0, this.width, this.height).data;
  }
}

function render(scene: Scene, times: number[], probes: [number, number][] = []): Rendered[] {
  const r = new SceneRenderer(scene);
  return times.map((t) => {
    const { key, extent } = r.draw(t);
    const data = r.pixels();
    const probeValues = probes.map(([x, y]) => {
      const i = (Math.round(y) * r.width + Math.round(x)) * 4;
      return [data[i], data[i + 1], data[i + 2], data[i + 3]];
    });
    return {
      t,
      key,
      extent,
      painted: paintedBox(data, r.width, r.height),
      width: r.width,
      height: r.height,
      hash: fnv1a(data),
      probes: probeValues,
    };
  });
}

/** The frame over an opaque backdrop, so a PNG of it round-trips without loss. */
function flattened(scene: Scene, t: number, backdrop: string): Surface {
  const r = new SceneRenderer(scene);
  r.draw(t);
  const out = makeSurface(r.width, r.height, "offscreen");
  out.ctx.fillStyle = backdrop;
  out.ctx.fillRect(0, 0, r.width, r.height);
  out.ctx.drawImage(r.surface.canvas, 0, 0);
  return out;
}

async function pngOf(scene: Scene, t: number, backdrop: string): Promise<string> {
  const out = flattened(scene, t, backdrop);
  return pngBase64(out);
}

async function pngBase64(surface: Surface): Promise<string> {
  const blob = await (surface.canvas as OffscreenCanvas).convertToBlob({ type: "image/png" });
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let bin = "";
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(bin);
}

/** Compares the frame with a golden PNG: how many pixels differ by more than `tolerance` in any channel. */
async function compare(scene: Scene, t: number, backdrop: string, goldenBase64: string, tolerance: number) {
  const out = flattened(scene, t, backdrop);
  const image = await createImageBitmap(new Blob([bytesOf(goldenBase64)], { type: "image/png" }));
  const w = out.canvas.width;
  const h = out.canvas.height;
  if (image.width !== w || image.height !== h)
    return { size: [image.width, image.height], expected: [w, h], differing: w * h, maxDiff: 255 };
  const golden = makeSurface(w, h, "offscreen");
  golden.ctx.drawImage(image, 0, 0);
  const a = out.ctx.getImageData(0, 0, w, h).data;
  const b = golden.ctx.getImageData(0, 0, w, h).data;
  let differing = 0;
  let maxDiff = 0;
  for (let i = 0; i < a.length; i += 4) {
    let d = 0;
    for (let c = 0; c < 3; c++) d = Math.max(d, Math.abs(a[i + c] - b[i + c]));
    if (d > maxDiff) maxDiff = d;
    if (d > tolerance) differing++;
  }
  return { size: [w, h], expected: [w, h], differing, maxDiff };
}

/**
 * Milliseconds per composed-and-painted frame over `frames` frames stepping
 * through `times`. The drawing is finished inside the timed span as each
 * surface's owner finishes it: export's canvas has one pixel read after every
 * frame, as export reads every frame it paints; the preview's canvas is never
 * read, so it has one read after the last frame, which waits for all the
 * drawing without making each frame wait for its own.
 */
function bench(
  scene: Scene,
  times: number[],
  frames: number,
): { msPerFrame: number; frames: number; haloBytes: number } {
  const r = new SceneRenderer(scene);
  return { ...timed(r, frames, (i) => r.draw(times[i % times.length])), haloBytes: r.painter.haloCacheBytes() };
}

function timed(r: SceneRenderer, frames: number, draw: (i: number) => void): { msPerFrame: number; frames: number } {
  const { ctx } = r.surface;
  const eachFrame = r.readBack;
  const run = (n: number) => {
    for (let i = 0; i < n; i++) {
      draw(i);
      if (eachFrame) ctx.getImageData(0, 0, 1, 1);
    }
    if (!eachFrame) ctx.getImageData(0, 0, 1, 1);
  };
  run(Math.min(10, frames));
  const t0 = performance.now();
  run(frames);
  return { msPerFrame: (performance.now() - t0) / frames, frames };
}

/**
 * The bare canvas beside the engine: each frame cleared and the scene's first
 * caption drawn as one outlined line in its font (stroke, then fill), on the
 * same kind of surface, finished the same way. What the canvas itself costs
 * for the plainest caption, without the engine's composing, layers or caches.
 */
function bareBench(scene: Scene, frames: number): { msPerFrame: number; frames: number } {
  const r = new SceneRenderer(scene);
  const frame = r.painter.compose(r.painter.groups[0]?.startTime ?? 0, scene.stage);
  if (!frame) throw new Error("the scene has no caption to draw");
  const face = r.painter.getRoles(r.painter.styleOf(frame.group)).normal;
  const text = frame.units.map((u) => u.unit.text).join(" ");
  const k = scene.scale;
  const { ctx } = r.surface;
  const lw = Math.max(0, face.style.outline_size || 0);
  return timed(r, frames, (i) => {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, r.width, r.height);
    ctx.setTransform(k, 0, 0, k, 0, 0);
    ctx.font = face.font;
    ctx.lineWidth = lw;
    ctx.lineJoin = "miter";
    ctx.strokeStyle = face.style.outline_color;
    ctx.fillStyle = face.style.font_color;
    ctx.textAlign = "center";
    // A pixel to and fro, so that no two frames in a row are the same.
    const x = scene.stage.w / 2 + (i % 2);
    const y = frame.block.y;
    if (lw > 0) ctx.strokeText(text, x, y);
    ctx.fillText(text, x, y);
  });
}

/**
 * A contact sheet: each scene painted at `t` over a backdrop image, with its
 * name beneath, in a grid of `columns`; returned as a PNG, base64.
 */
async function contactSheet(
  scenes: Scene[],
  names: string[],
  t: number,
  backdropPng: string,
  columns: number,
): Promise<string> {
  const backdrop = await createImageBitmap(new Blob([bytesOf(backdropPng)], { type: "image/png" }));
  const first = new SceneRenderer(scenes[0]);
  const tw = first.width;
  const th = first.height;
  const label = 28;
  const rows = Math.ceil(scenes.length / columns);
  const sheet = makeSurface(columns * tw, rows * (th + label), "offscreen");
  const sctx = sheet.ctx;
  sctx.fillStyle = "#15171A";
  sctx.fillRect(0, 0, sheet.canvas.width, sheet.canvas.height);
  scenes.forEach((scene, i) => {
    const x = (i % columns) * tw;
    const y = Math.floor(i / columns) * (th + label);
    const r = new SceneRenderer(scene);
    r.draw(t);
    sctx.drawImage(backdrop, x, y, tw, th);
    sctx.drawImage(r.surface.canvas, x, y);
    sctx.fillStyle = "#FFFFFF";
    sctx.font = "bold 18px sans-serif";
    sctx.textBaseline = "middle";
    sctx.fillText(`${i + 1}. ${names[i]}`, x + 8, y + th + label / 2, tw - 16);
  });
  return pngBase64(sheet);
}

/**
 * Draws with a family that is not loaded yet, then loads it and invalidates:
 * the painter must measure and draw as a painter that started with the face.
 */
async function remeasure(scene: Scene, font: FontSpec, t: number) {
  const late = new SceneRenderer(scene);
  const widths = (r: SceneRenderer) => r.painter.compose(t, scene.stage)?.units.map((u) => u.unit.textWidth) ?? [];
  late.draw(t);
  const before = widths(late);
  await loadFonts([font]);
  late.painter.invalidate();
  late.draw(t);
  const after = widths(late);
  const lateHash = fnv1a(late.pixels());
  const fresh = new SceneRenderer(scene);
  fresh.draw(t);
  return { before, after, fresh: widths(fresh), lateHash, freshHash: fnv1a(fresh.pixels()) };
}

/**
 * A frosted card over a backdrop whose left half is black and right half
 * white, split at `stepX` (stage units): the red channel along device row
 * `row`, and the card's box in device pixels.
 */
function frostedRow(scene: Scene, t: number, stepX: number, row: number) {
  const r = new SceneRenderer(scene);
  const backdrop = makeSurface(scene.stage.w, scene.stage.h, "offscreen");
  backdrop.ctx.fillStyle = "#000000";
  backdrop.ctx.fillRect(0, 0, scene.stage.w, scene.stage.h);
  backdrop.ctx.fillStyle = "#FFFFFF";
  backdrop.ctx.fillRect(stepX, 0, scene.stage.w - stepX, scene.stage.h);
  r.painter.setBackdrop(backdrop.canvas as OffscreenCanvas);
  r.draw(t);
  const frame = r.painter.compose(t, scene.stage);
  const shape = frame?.shapes[0];
  const data = r.surface.ctx.getImageData(0, Math.round(row), r.width, 1).data;
  const s = scene.scale;
  return {
    red: Array.from({ length: r.width }, (_, x) => data[x * 4]),
    alpha: Array.from({ length: r.width }, (_, x) => data[x * 4 + 3]),
    card: shape
      ? { x: shape.x * s, y: shape.y * s, w: shape.w * s, h: shape.h * s, sigma: (shape.backdropBlur ?? 0) * s }
      : null,
    filter: "filter" in r.surface.ctx,
  };
}

/** Per pixel, the largest difference of a premultiplied channel (as the canvas keeps them) between two pictures. */
function premultipliedDiffs(a: Uint8ClampedArray, b: Uint8ClampedArray): { max: number; mean: number } {
  let max = 0;
  let sum = 0;
  let inked = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (a[i + 3] === 0 && b[i + 3] === 0) continue;
    let d = Math.abs(a[i + 3] - b[i + 3]);
    for (let c = 0; c < 3; c++) d = Math.max(d, Math.abs(a[i + c] * a[i + 3] - b[i + c] * b[i + 3]) / 255);
    max = Math.max(max, d);
    sum += d;
    inked++;
  }
  return { max: Math.round(max), mean: inked ? sum / inked : 0 };
}

/**
 * A word's ink blurred by `softBlur` and coloured, as the painter casts a
 * soft shadow, against the same ink cast as a canvas shadow (WebKit's own
 * Gaussian), for each blur; and, to show what a wrong spread looks like,
 * against the canvas's shadow of a quarter more blur. (Glyphs cast their own
 * shadows from a lighter mask than they are filled with, so both blur one
 * picture of the word.)
 */
function softBlurAgainstCanvas(blurs: number[]) {
  const w = 460;
  const h = 160;
  const colour = "#FF2060";
  const word = makeSurface(w, h, "offscreen");
  word.ctx.font = `bold 90px "Test Anton"`;
  word.ctx.fillStyle = colour;
  word.ctx.fillText("SOFT gq", 20.25, 115);
  const canvasShadow = (blur: number) => {
    const ref = makeSurface(w, h, "offscreen");
    ref.ctx.shadowColor = colour;
    ref.ctx.shadowBlur = blur;
    // The picture a whole number of pixels off the canvas, its shadow back in place.
    ref.ctx.shadowOffsetX = -100000;
    ref.ctx.drawImage(word.canvas, 100000, 0);
    return ref.ctx.getImageData(0, 0, w, h).data;
  };
  return blurs.map((blur) => {
    const ink = makeSurface(w, h, "offscreen");
    const scratch = makeSurface(w, h, "offscreen");
    ink.ctx.drawImage(word.canvas, 0, 0);
    softBlur(ink, scratch, w, h, blur / 2);
    ink.ctx.globalCompositeOperation = "source-in";
    ink.ctx.fillStyle = colour;
    ink.ctx.fillRect(0, 0, w, h);
    const ours = ink.ctx.getImageData(0, 0, w, h).data;
    return {
      blur,
      same: premultipliedDiffs(ours, canvasShadow(blur)),
      wider: premultipliedDiffs(ours, canvasShadow(1.25 * blur)),
    };
  });
}

/** A built-in template's whole style, by name, as a project stores it. */
function templateStyle(name: string): CaptionStyle {
  const t = BUILT_IN_TEMPLATES.find((x) => x.name === name);
  if (!t) throw new Error(`no template named ${name}`);
  return { ...defaultCaptionStyle(), ...templateStyleOf(t.style) } as CaptionStyle;
}

/** The shapes (cards) of the frame at `t`, stage units. */
function shapesAt(scene: Scene, t: number) {
  return new SceneRenderer(scene).painter.compose(t, scene.stage)?.shapes ?? [];
}

/** The ids and template names the checks walk through. */
function catalogue() {
  return {
    highlights: HIGHLIGHT_STYLES.map((s) => s.value),
    entries: ENTRY_ANIMATIONS.map((e) => e.value),
    templates: BUILT_IN_TEMPLATES.map((t) => t.name),
    families: [
      ...new Set(BUILT_IN_TEMPLATES.flatMap((t) => [t.style.font_name, t.style.hero_font, t.style.accent_font])),
    ].filter((f): f is string => !!f),
  };
}

/** The measured width of every unit of the frame at `t`, and the font each is drawn with. */
function unitWidths(scene: Scene, t: number) {
  const r = new SceneRenderer(scene);
  const frame = r.painter.compose(t, scene.stage);
  const roles = frame ? r.painter.getRoles(r.painter.styleOf(frame.group)) : null;
  return frame
    ? frame.units.map((u) => ({ text: u.unit.text, width: u.unit.textWidth, font: roles![u.unit.role].font }))
    : [];
}

/**
 * Each text drawn alone as a plain caption in each family (white, no outline,
 * bold as captions are): the hash of its pixels, and how colourful it is (the
 * largest spread between the channels of an opaque pixel; white text has none).
 */
function glyphTable(families: string[], texts: string[], size = 40) {
  const stage = { w: 4 * size, h: 2 * size };
  const canvas = inPage
    ? Object.assign(scope.document!.createElement("canvas"), { width: stage.w, height: stage.h })
    : new OffscreenCanvas(stage.w, stage.h);
  const ctx = canvas.getContext("2d", CAPTION_CANVAS) as Ctx2D | null;
  if (!ctx) throw new Error("no 2D context");
  const words = texts.map((text, i) => ({ text, start: i, end: i + 1, confidence: 1 }));
  return families.map((family) => {
    const painter = new CaptionPainter(ctx);
    painter.setWords(words);
    painter.setStyle({
      ...defaultCaptionStyle(),
      font_name: family,
      font_size: size,
      words_per_caption: 1,
      outline_size: 0,
      highlight_current_word: false,
      emphasize_viral_words: false,
      position: "center",
    });
    const hashes: number[] = [];
    const colour: number[] = [];
    texts.forEach((_, i) => {
      ctx.clearRect(0, 0, stage.w, stage.h);
      const frame = painter.compose(i + 0.5, stage);
      if (frame) painter.paint(ctx, frame, 1);
      const data = ctx.getImageData(0, 0, stage.w, stage.h).data;
      let spread = 0;
      for (let p = 0; p < data.length; p += 4) {
        if (data[p + 3] < 250) continue;
        spread = Math.max(
          spread,
          Math.max(data[p], data[p + 1], data[p + 2]) - Math.min(data[p], data[p + 1], data[p + 2]),
        );
      }
      hashes.push(fnv1a(data));
      colour.push(spread);
    });
    return { family, hashes, colour };
  });
}

/** Export fonts, loaded as the export worker loads them; gives the families added. */
function loadExportFaces(fonts: ExportFont[]) {
  return loadExportFonts(fonts, fontSet());
}

const operations = {
  templateStyle,
  shapesAt,
  loadFonts,
  render,
  pngOf,
  compare,
  bench,
  bareBench,
  remeasure,
  catalogue,
  unitWidths,
  contactSheet,
  frostedRow,
  softBlurAgainstCanvas,
  glyphTable,
  loadExportFaces,
};
type Operations = typeof operations;

if (inPage) {
  let worker: Worker | null = null;
  let nextId = 1;
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  const inWorker = <K extends keyof Operations>(
    op: K,
    ...args: Parameters<Operations[K]>
  ): Promise<Awaited<ReturnType<Operations[K]>>> => {
    if (!worker) {
      const code = scope.engineHarnessCode;
      if (!code) throw new Error("the harness code was not kept for the worker");
      worker = new Worker(URL.createObjectURL(new Blob([code], { type: "text/javascript" })));
      worker.onmessage = (e: MessageEvent) => {
        const p = pending.get(e.data.id);
        if (!p) return;
        pending.delete(e.data.id);
        if ("error" in e.data) p.reject(new Error(`worker: ${e.data.error}`));
        else p.resolve(e.data.value);
      };
      worker.onerror = (e) => {
        for (const p of pending.values()) p.reject(new Error(`worker failed: ${e.message}`));
        pending.clear();
      };
    }
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
      worker!.postMessage({ id, op, args });
    });
  };
  scope.engineHarness = { ...operations, inWorker };
} else {
  scope.addEventListener("message", async (e: MessageEvent) => {
    const { id, op, args } = e.data as { id: number; op: keyof Operations; args: unknown[] };
    try {
      const fn = operations[op] as (...a: unknown[]) => unknown;
      const value = await fn(...args);
      scope.postMessage!({ id, value });
    } catch (err) {
      scope.postMessage!({ id, error: String((err as Error)?.message ?? err) });
    }
  });
}
