// The painter's off-screen layers, all in one place: scratch layers lent out
// by purpose and size, and the pictures the painter keeps between frames, of
// two kinds: a word's shadows and glow, kept until the budget pushes them
// out, and a frosted card's blurred picture of the backdrop, kept at most
// while the backdrop shows the picture it was made from. Both are held least
// recently used first within one byte budget, their layers recycled when let
// go. Making a canvas is costly in the web view, and the sizes are steps, so
// a few layers serve every frame.

import { captionContext, type Ctx2D } from "./canvas2d";

/** An off-screen canvas and its context. */
export interface Layer {
  canvas: OffscreenCanvas | HTMLCanvasElement;
  ctx: Ctx2D;
}

/** Makes an off-screen layer of w × h pixels. */
export type LayerFactory = (w: number, h: number) => Layer | null;

/** What a scratch layer is for: each purpose keeps its own layers, one per size. */
export type LayerPurpose =
  /** A translucent unit, drawn whole and then faded. */
  | "unit"
  /** A frosted card's picture, blurred where the canvas has no filter. */
  | "backdrop"
  /** The ink outlined text casts its shadows from. */
  | "mask"
  /** The two layers a soft shadow is inked and spread in. */
  | "soft"
  | "spread"
  /** The two half-resolution layers a wide shadow is inked and blurred in. */
  | "halfInk"
  | "halfBlur";

/** A picture kept between frames, and the bytes its layer holds. */
export interface HeldLayer {
  layer: Layer;
  bytes: number;
}

/** A frosted card's blurred picture: the top-left w × h of its layer hold it. */
export interface ShownPicture extends HeldLayer {
  w: number;
  h: number;
}

/** A kept picture and how long it is held. */
type Held<H> = { until: "evicted"; item: H } | { until: "next picture"; item: ShownPicture };

/** A layer for a picture to keep, in the size it was made (w × h rounded up to the step). */
export interface SizedLayer {
  layer: Layer;
  w: number;
  h: number;
  bytes: number;
}

/** Off-screen layers are made in sizes rounded up to this step. */
const LAYER_STEP = 64;
const bucket = (n: number) => Math.ceil(n / LAYER_STEP) * LAYER_STEP;
/** Scratch layers kept per purpose, one per size. */
const MAX_SCRATCH_LAYERS = 8;
/** The kept pictures may hold this many bytes together. */
const MAX_HELD_BYTES = 48 * 1024 * 1024;
/** Evicted layers kept for reuse: per size, and in bytes together. */
const MAX_FREE_PER_SIZE = 4;
const MAX_FREE_BYTES = 8 * 1024 * 1024;

/** A layer made as the caption canvases are (see canvas2d.ts), so copying between them never waits for GL. */
export function defaultLayer(w: number, h: number): Layer | null {
  if (typeof OffscreenCanvas !== "undefined") {
    const canvas = new OffscreenCanvas(w, h);
    const ctx = captionContext(canvas);
    return ctx ? { canvas, ctx } : null;
  }
  if (typeof document !== "undefined") {
    const canvas = document.createElement("canvas");
    canvas.width = w;
    canvas.height = h;
    const ctx = captionContext(canvas);
    return ctx ? { canvas, ctx } : null;
  }
  return null;
}

export class LayerPool<H extends HeldLayer = HeldLayer> {
  private readonly create: LayerFactory;
  /** Per purpose, its scratch layers by size, oldest first. */
  private readonly scratches = new Map<LayerPurpose, Map<string, Layer>>();
  /** The kept pictures of both kinds, least recently used first. */
  private readonly held = new Map<string, Held<H>>();
  /** The backdrop's picture now shown, as its owner counts them; null while unknown. */
  private picture: number | null = null;
  /** Evicted layers by size, ready for reuse. */
  private readonly free = new Map<string, Layer[]>();
  private heldBytes = 0;
  private freeBytes = 0;

  constructor(create?: LayerFactory | null) {
    this.create = create ?? defaultLayer;
  }

  /**
   * A scratch layer for a w × h region: its size is w and h rounded up to a
   * step (at most maxW × maxH), and one layer is kept per purpose and size,
   * the oldest size of a purpose given up past its limit. The size depends
   * only on the region, never on what was drawn before, which keeps a frame's
   * bytes independent of the drawing order: the web view may rasterise
   * canvases of different sizes differently. Small layers also keep copying
   * them cheap.
   */
  scratch(purpose: LayerPurpose, w: number, h: number, maxW = Infinity, maxH = Infinity): Layer | null {
    let layers = this.scratches.get(purpose);
    if (!layers) this.scratches.set(purpose, (layers = new Map()));
    const bw = Math.min(bucket(w), maxW);
    const bh = Math.min(bucket(h), maxH);
    const key = `${bw}x${bh}`;
    let layer = layers.get(key);
    if (!layer) {
      layer = this.create(bw, bh) ?? undefined;
      if (!layer) return null;
      if (layers.size >= MAX_SCRATCH_LAYERS) layers.delete(layers.keys().next().value!);
      layers.set(key, layer);
    }
    return layer;
  }

  /** The picture kept under `key` until evicted, now the most recently used; undefined when none is. */
  find(key: string): H | undefined {
    const held = this.touch(key);
    return held?.until === "evicted" ? held.item : undefined;
  }

  /** Keeps a picture under `key` until the budget pushes it out. */
  keep(key: string, item: H): void {
    this.hold(key, { until: "evicted", item });
  }

  /**
   * Tells which picture the backdrop shows, counted by its owner (null when
   * it cannot tell): the frosted cards' pictures of any other one are let go.
   */
  showPicture(n: number | null): void {
    if (n === this.picture) return;
    this.picture = n;
    this.releasePictures();
  }

  /** Whether the backdrop's picture is known, so a frosted card's picture of it can be kept. */
  knowsPicture(): boolean {
    return this.picture !== null;
  }

  /** The frosted card's picture kept under `key` for the picture shown; undefined when none is. */
  findPicture(key: string): ShownPicture | undefined {
    if (this.picture === null) return undefined;
    const held = this.touch(key);
    return held?.until === "next picture" ? held.item : undefined;
  }

  /** Keeps a frosted card's picture, drawn in a layer from `take`, while the picture shown stays the same. */
  keepPicture(key: string, item: ShownPicture): void {
    if (this.picture === null) this.giveBack(item.layer);
    else this.hold(key, { until: "next picture", item });
  }

  /** Lets every frosted card's picture go (a new backdrop or view), their layers kept for reuse. */
  releasePictures(): void {
    for (const [key, held] of this.held) if (held.until === "next picture") this.letGo(key, held);
  }

  /** Gives back a layer from `take` that holds nothing worth keeping. */
  giveBack(layer: Layer): void {
    this.recycle(layer);
  }

  /** A layer for a w × h picture to keep: an evicted one of its size when there is one, else a new one. */
  take(w: number, h: number): SizedLayer | null {
    const bw = bucket(w);
    const bh = bucket(h);
    const recycled = this.free.get(`${bw}x${bh}`)?.pop();
    if (recycled) this.freeBytes -= 4 * bw * bh;
    const layer = recycled ?? this.create(bw, bh);
    return layer ? { layer, w: bw, h: bh, bytes: 4 * bw * bh } : null;
  }

  /** Bytes held by the kept pictures of both kinds. */
  keptBytes(): number {
    return this.heldBytes;
  }

  /**
   * Lets every kept picture go, its layer kept for reuse as an evicted one's
   * is: for a caller that knows none will be drawn again.
   */
  releaseKept(): void {
    for (const held of this.held.values()) this.recycle(held.item.layer);
    this.held.clear();
    this.heldBytes = 0;
  }

  /**
   * Forgets every kept shadow and glow and every evicted layer (the fonts
   * changed); the frosted cards' pictures, which hold no text, and the scratch
   * layers stay.
   */
  forget(): void {
    for (const [key, held] of this.held) {
      if (held.until !== "evicted") continue;
      this.held.delete(key);
      this.heldBytes -= held.item.bytes;
    }
    this.free.clear();
    this.freeBytes = 0;
  }

  /** The picture held under `key`, now the most recently used. */
  private touch(key: string): Held<H> | undefined {
    const held = this.held.get(key);
    if (held) {
      this.held.delete(key);
      this.held.set(key, held);
    }
    return held;
  }

  /** Holds a picture under `key`, letting the least recently used others go past the budget. */
  private hold(key: string, held: Held<H>): void {
    const old = this.held.get(key);
    if (old) {
      this.held.delete(key);
      this.heldBytes -= old.item.bytes;
      if (old.item.layer !== held.item.layer) this.recycle(old.item.layer);
    }
    this.held.set(key, held);
    this.heldBytes += held.item.bytes;
    for (const [k, other] of this.held) {
      if (this.heldBytes <= MAX_HELD_BYTES || k === key) break;
      this.letGo(k, other);
    }
  }

  private letGo(key: string, held: Held<H>): void {
    this.held.delete(key);
    this.heldBytes -= held.item.bytes;
    this.recycle(held.item.layer);
  }

  /** Keeps an evicted layer for the next of its size: making canvases is costly in the web view. */
  private recycle(layer: Layer): void {
    const key = `${layer.canvas.width}x${layer.canvas.height}`;
    let free = this.free.get(key);
    if (!free) this.free.set(key, (free = []));
    const bytes = 4 * layer.canvas.width * layer.canvas.height;
    if (free.length < MAX_FREE_PER_SIZE && this.freeBytes + bytes <= MAX_FREE_BYTES) {
      free.push(layer);
      this.freeBytes += bytes;
    }
  }
}
