// The export fonts as a worker loads them: every entry at once into the
// worker's own font set (a worker's canvas sees only those and the system's
// fonts), one that fails left out without a word.

import { createFontFace, fontSource } from "../engine";
import type { ExportFont } from "./frameSources";

/**
 * A face from its url() source, as the page makes it; WebKit's workers load no
 * cross-origin url() source (the local-file server is one), so then from the
 * file's bytes, fetched under the same family name.
 */
async function loadFace(f: ExportFont): Promise<FontFace> {
  try {
    const face = createFontFace(f.family, fontSource(f.url));
    await face.load();
    return face;
  } catch {
    const response = await fetch(f.url);
    if (!response.ok) throw new Error(`${f.url}: ${response.status}`);
    const face = createFontFace(f.family, await response.arrayBuffer());
    await face.load();
    return face;
  }
}

/** Loads every font at once and adds those that load to `set`; gives the families added. */
export async function loadExportFonts(fonts: readonly ExportFont[], set: FontFaceSet | undefined): Promise<string[]> {
  const faces = await Promise.allSettled(fonts.map(loadFace));
  const added: string[] = [];
  faces.forEach((r, i) => {
    if (r.status !== "fulfilled" || !set) return;
    set.add(r.value);
    added.push(fonts[i].family);
  });
  return added;
}
