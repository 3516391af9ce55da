// The interface's bundled faces, loaded before the first screen is drawn.
//
// While a face of "Morvela Inter" is still loading, WebKit lays the text out
// with the rest of the stack (global.css): on Linux every family there but the
// generic one is missing, and each missing family costs a fontconfig match over
// every installed face, for every weight and size the screen uses. With the
// Noto fallbacks installed that made the first layout of Home and the guide
// about a second slower than the same layout with the faces loaded. The faces
// come from the executable (index.html preloads them), so waiting for them
// costs a few milliseconds.

/** The Latin faces the first screens draw with, one per weight in use. */
export const FIRST_SCREEN_FACES = [400, 500, 600, 700, 800].map((weight) => `${weight} 16px "Morvela Inter"`);

/**
 * Resolves once every face has loaded or failed, or after `limitMs` at the
 * latest: a face that never arrives must not keep the window empty.
 */
export function firstScreenFacesLoaded(fonts: Pick<FontFaceSet, "load"> | undefined, limitMs: number): Promise<void> {
  if (!fonts) return Promise.resolve();
  return new Promise<void>((resolve) => {
    const limit = setTimeout(resolve, limitMs);
    void Promise.allSettled(FIRST_SCREEN_FACES.map((face) => fonts.load(face))).then(() => {
      clearTimeout(limit);
      resolve();
    });
  });
}
