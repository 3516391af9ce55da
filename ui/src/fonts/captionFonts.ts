// The page's caption fonts: the backend's font list loaded into the
// document font set, and the subscription views use to show the list.

import { useEffect, useState } from "react";
import { convertFileSrc, invoke } from "../bridge";
import { CaptionFontLoader, captionFontChanges, createFontFace, type FontInfo } from "../engine/fontLoader";

export type { FontInfo } from "../engine/fontLoader";

/**
 * How long a loaded face waits for the ones after it before they join the
 * document together: each joining restyles and lays out the whole page, which
 * with the template gallery open held the page for 50–400 ms per face on a
 * busy machine.
 */
export const FACE_GROUP_MS = 300;

export const captionFonts = new CaptionFontLoader<FontFace>(
  {
    getFonts: () => invoke("get_fonts", {}),
    urlOf: convertFileSrc,
    fontSet: () => (typeof document !== "undefined" ? (document.fonts as unknown as FontFaceSet) : null),
    createFace: createFontFace,
    logError: (message, error) => console.error(message, error),
    groupFaces: (flush) => void setTimeout(flush, FACE_GROUP_MS),
  },
  captionFontChanges,
);

export const captionFontFaces = captionFonts.captionFontFaces;
export const fontListListeners = captionFonts.fontListListeners;

export function loadCaptionFonts(): Promise<void> {
  return captionFonts.loadCaptionFonts();
}

/** The current caption font list; the list starts empty and follows every load. */
export function useCaptionFonts(): FontInfo[] {
  const [list, setList] = useState<FontInfo[]>([]);
  useEffect(() => {
    const listener = (next: FontInfo[]) => setList(next);
    fontListListeners.add(listener);
    loadCaptionFonts().catch((e) => console.error("Could not list the caption fonts:", e));
    return () => {
      fontListListeners.delete(listener);
    };
  }, []);
  return list;
}
