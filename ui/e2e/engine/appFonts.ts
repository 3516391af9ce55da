// The application's own caption font loader, exposed to the real-window
// checks: it lists the installed fonts through the backend and adds each
// face to the document's font set.

import { captionFontFaces, loadCaptionFonts } from "../../src/engine/captionFonts";

(globalThis as unknown as { appFontsHarness: unknown }).appFontsHarness = {
  async load(sample: string) {
    await loadCaptionFonts();
    const ctx = document.createElement("canvas").getContext("2d")!;
    const width = (font: string) => {
      ctx.font = "1px monospace";
      ctx.font = font;
      return ctx.measureText(sample).width;
    };
    const fallback = width("40px serif");
    return [...captionFontFaces.values()].map((face) => ({
      family: face.family.replace(/^"(.*)"$/, "$1"),
      status: face.status,
      checked: document.fonts.check(`40px ${JSON.stringify(face.family.replace(/^"(.*)"$/, "$1"))}`),
      own: width(`40px ${JSON.stringify(face.family.replace(/^"(.*)"$/, "$1"))}, serif`) !== fallback,
    }));
  },
};
