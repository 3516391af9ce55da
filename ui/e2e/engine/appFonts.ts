// The application's own caption font loader, exposed to the real-window
// checks: it lists the installed fonts through the backend and adds each
// face to the document's font set.

import { captionFontFaces, loadCaptionFonts } from "../../src/fonts/captionFonts";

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
    return [...captionFontFaces.values()].map((face) => {
      // A face made from a quoted name reports the quotes back.
      const family = face.family.replace(/^"(.*)"$/, "$1");
      const css = `40px ${JSON.stringify(family)}`;
      return {
        family,
        status: face.status,
        checked: document.fonts.check(css),
        own: width(`${css}, serif`) !== fallback,
      };
    });
  },
};
