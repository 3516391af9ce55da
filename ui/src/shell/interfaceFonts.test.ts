import { afterEach, describe, expect, it, vi } from "vitest";
import { FIRST_SCREEN_FACES, firstScreenFacesLoaded } from "./interfaceFonts";

function fontSet(answer: (face: string) => Promise<FontFace[]>) {
  const asked: string[] = [];
  return {
    asked,
    fonts: { load: (face: string) => (asked.push(face), answer(face)) } as Pick<FontFaceSet, "load">,
  };
}

describe("firstScreenFacesLoaded", () => {
  afterEach(() => vi.useRealTimers());

  it("asks for every first-screen face and settles when they have loaded or failed", async () => {
    const { asked, fonts } = fontSet((face) =>
      face.startsWith("800") ? Promise.reject(new Error("bad face")) : Promise.resolve([]),
    );
    await firstScreenFacesLoaded(fonts, 60_000);
    expect(asked).toEqual(FIRST_SCREEN_FACES);
  });

  it("gives up at the limit when a face never arrives", async () => {
    vi.useFakeTimers();
    const { fonts } = fontSet((face) =>
      face.startsWith("400") ? new Promise<FontFace[]>(() => {}) : Promise.resolve([]),
    );
    let done = false;
    void firstScreenFacesLoaded(fonts, 1000).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  });

  it("draws at once where the page has no font set", async () => {
    await expect(firstScreenFacesLoaded(undefined, 1000)).resolves.toBeUndefined();
  });
});
