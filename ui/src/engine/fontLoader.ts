// Keeps the page's document font set in step with the backend's list of
// caption fonts: one face per listed file, registered under its family name.

import type { FontInfo } from "../lib/commands";

export type { FontInfo };

export interface FontFaceLike {
  load(): Promise<unknown>;
}

export interface FontSetLike<F> {
  add(face: F): unknown;
  delete(face: F): boolean;
}

export interface FontLoaderDeps<F extends FontFaceLike> {
  getFonts(): Promise<FontInfo[]>;
  /** URL under which the page can load a local font file. */
  urlOf(path: string): string;
  fontSet(): FontSetLike<F> | null;
  createFace(family: string, source: string): F;
  logError(message: string, error: unknown): void;
  /**
   * When given, loaded faces wait and join the document font set in groups:
   * called with `flush` when a face arrives and no group is waiting, the
   * caller runs `flush` once the group has gathered. Every face that joins the
   * set makes the engine restyle and lay out the page's text anew, so one
   * group costs one such pass where each face alone would cost its own. A
   * listing's last face is added at once, whatever is scheduled.
   */
  groupFaces?(flush: () => void): void;
}

/** A CSS string literal: quotes and backslashes escaped, line breaks as escapes. */
export function cssString(text: string): string {
  return `"${String(text)
    .replace(/\\/g, "\\\\")
    .replace(/"/g, '\\"')
    .replace(/[\n\r\f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `)}"`;
}

export function fontSource(url: string): string {
  return `url(${cssString(url)})`;
}

/**
 * A face for a caption family, made the same way in the page and in the export
 * worker so both measure and draw alike.
 */
export function createFontFace(family: string, source: string | BufferSource): FontFace {
  try {
    return new FontFace(family, source);
  } catch {
    // An engine that parses the family as CSS refuses some bare names; a quoted string always parses.
    return new FontFace(cssString(family), source);
  }
}

/** The page-wide channel on which the caption font loader reports each change of the font set. */
export const captionFontChanges = new Set<() => void>();

export function onCaptionFontsChanged(listener: () => void): () => void {
  captionFontChanges.add(listener);
  return () => captionFontChanges.delete(listener);
}

export type FontListListener = (list: FontInfo[]) => void;

export class CaptionFontLoader<F extends FontFaceLike> {
  readonly captionFontFaces = new Map<string, F>();
  readonly fontListListeners = new Set<FontListListener>();
  /** Loaded faces waiting for their group to join the document font set, by path. */
  private readonly waiting = new Map<string, F>();
  private groupScheduled = false;
  constructor(
    private readonly deps: FontLoaderDeps<F>,
    /** Told whenever a face joins or leaves the document font set, so canvases re-measure. */
    readonly changeListeners: Set<() => void> = new Set(),
  ) {}

  onFontsChanged(listener: () => void): () => void {
    this.changeListeners.add(listener);
    return () => this.changeListeners.delete(listener);
  }

  private changed(): void {
    for (const l of [...this.changeListeners]) {
      try {
        l();
      } catch (e) {
        this.deps.logError("Font change listener failed:", e);
      }
    }
  }

  /** Lists the fonts, tells the listeners, drops faces no longer listed, then loads new ones one by one. */
  async loadCaptionFonts(): Promise<void> {
    const list = await this.deps.getFonts();
    const fonts = Array.isArray(list) ? list : [];
    for (const l of [...this.fontListListeners]) l(fonts);
    const listed = new Set(fonts.map((f) => f.path));
    const set = this.deps.fontSet();
    let removed = false;
    for (const [path, face] of [...this.captionFontFaces]) {
      if (listed.has(path)) continue;
      this.captionFontFaces.delete(path);
      if (set?.delete(face)) removed = true;
    }
    if (removed) this.changed();
    for (const info of fonts) {
      if (this.captionFontFaces.has(info.path)) continue;
      let face: F;
      try {
        face = this.deps.createFace(info.family_name, fontSource(this.deps.urlOf(info.path)));
      } catch (e) {
        this.deps.logError(`Failed to load font ${info.name}:`, e);
        continue;
      }
      this.captionFontFaces.set(info.path, face);
      try {
        await face.load();
      } catch (e) {
        this.deps.logError(`Failed to load font ${info.name}:`, e);
        if (this.captionFontFaces.get(info.path) === face) this.captionFontFaces.delete(info.path);
        continue;
      }
      this.waiting.set(info.path, face);
      if (!this.deps.groupFaces) this.addWaiting();
      else if (!this.groupScheduled) {
        this.groupScheduled = true;
        this.deps.groupFaces(() => {
          this.groupScheduled = false;
          this.addWaiting();
        });
      }
    }
    this.addWaiting();
  }

  /** Adds the loaded faces still listed to the document font set, with one change signal for them all. */
  private addWaiting(): void {
    if (this.waiting.size === 0) return;
    const faces = [...this.waiting];
    this.waiting.clear();
    const current = this.deps.fontSet();
    if (!current) return;
    let added = false;
    for (const [path, face] of faces) {
      // A newer listing may have dropped this file while it loaded: never add it then.
      if (this.captionFontFaces.get(path) !== face) continue;
      current.add(face);
      added = true;
    }
    if (added) this.changed();
  }
}
