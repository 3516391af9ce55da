import { describe, expect, it } from "vitest";
import { jsonInSlices } from "./jsonSlices";

describe("jsonInSlices", () => {
  const words = Array.from({ length: 4500 }, (_, i) => ({
    text: `w${i}`,
    start: i / 3,
    end: i / 3 + 0.3,
    hero: i % 7 === 0 ? true : undefined,
  }));
  const cases: [string, Record<string, unknown> | unknown[], boolean][] = [
    [
      "a small document",
      { id: "p", meta: { name: 'A "quoted" name', at: null }, data: { words: [{ text: "a" }], n: 1.5 } },
      false,
    ],
    [
      "left-out values and nulls in arrays",
      { a: undefined, f: () => 1, list: [undefined, () => 1, 2], nested: { deep: { deeper: { x: [1, undefined] } } } },
      false,
    ],
    ["dates and objects with toJSON", { at: new Date(0), inner: { toJSON: () => "custom" } }, false],
    [
      "a long list three levels down",
      {
        id: "p",
        data: {
          words,
          pristineWords: words.slice(0, 2001),
          sparse: [undefined, ...words.slice(0, 150)],
          style: { rtl: false },
        },
      },
      true,
    ],
    ["a long list at the top", words, true],
    ["empty", {}, false],
  ];

  it("writes what JSON.stringify writes, in one go on a fast page and in slices on a slow one", async () => {
    for (const [name, value, long] of cases) {
      for (const msPerLook of [0, 1]) {
        let clock = 0;
        let pauses = 0;
        const text = await jsonInSlices(value, {
          now: () => (clock += msPerLook),
          pause: async () => {
            pauses += 1;
          },
        });
        expect(text, name).toBe(JSON.stringify(value));
        // A slice ends only once it has held the page for its budget (8 looks of 1 ms here).
        expect(pauses > 0, `${name}, ${msPerLook} ms a look`).toBe(long && msPerLook > 0);
      }
    }
  });
});
