// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { vi } from "vitest";

const fonts = [{ name: "Bebas Neue", path: "/fonts/BebasNeue.ttf", family_name: "Bebas Neue", custom: false }];
vi.mock("../bridge", () => ({
  invoke: vi.fn(async (cmd: string) => (cmd === "get_fonts" ? fonts : null)),
  convertFileSrc: (p: string) => `http://127.0.0.1/local${p}`,
}));

const added: unknown[] = [];
class FakeFace {
  constructor(
    public family: string,
    public source: string,
  ) {}
  load() {
    return Promise.resolve(this);
  }
}

describe("useCaptionFonts", () => {
  it("delivers the backend's list to every view and loads each face under its family", async () => {
    vi.stubGlobal("FontFace", FakeFace);
    Object.defineProperty(document, "fonts", {
      configurable: true,
      value: {
        add: (f: unknown) => added.push(f),
        delete: () => true,
        addEventListener() {},
        removeEventListener() {},
      },
    });
    const { useCaptionFonts, captionFontFaces } = await import("./captionFonts");
    const seen: string[][] = [];
    function View() {
      const list = useCaptionFonts();
      seen.push(list.map((f) => f.family_name));
      return null;
    }
    await act(async () => {
      render(
        <>
          <View />
          <View />
        </>,
      );
    });
    expect(seen[0]).toEqual([]);
    expect(seen.at(-1)).toEqual(["Bebas Neue"]);
    expect(captionFontFaces.size).toBe(1);
    expect(added).toHaveLength(1);
    expect((added[0] as FakeFace).family).toBe("Bebas Neue");
    expect((added[0] as FakeFace).source).toBe('url("http://127.0.0.1/local/fonts/BebasNeue.ttf")');
  });
});
