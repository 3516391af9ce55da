import { describe, expect, it } from "vitest";
import { jsonInSlices } from "./jsonSlices";

describe("jsonInSlices", () => {
  it("writes what JSON.stringify writes, pausing only within long arrays", async () => {
    const words = Array.from({ length: 4500 }, (_, i) => ({ text: `w${i}`, start: i / 3, end: i / 3 + 0.3, hero: i % 7 === 0 ? true : undefined }));
    const cases: [string, Record<string, unknown> | unknown[], number][] = [
      ["a small document", { id: "p", meta: { name: "A \"quoted\" name", at: null }, data: { words: [{ text: "a" }], n: 1.5 } }, 0],
      ["left-out values and nulls in arrays", { a: undefined, f: () => 1, list: [undefined, () => 1, 2], nested: { deep: { deeper: { x: [1, undefined] } } } }, 0],
      ["dates and objects with toJSON", { at: new Date(0), inner: { toJSON: () => "custom" } }, 0],
      ["a long list three levels down", { id: "p", data: { words, pristineWords: words.slice(0, 2001), style: { rtl: false } } }, 3 + 2],
      ["a long list at the top", words, 3],
      ["empty", {}, 0],
    ];
    for (const [name, value, slices] of cases) {
      let pauses = 0;
      const text = await jsonInSlices(value, async () => {
        pauses += 1;
      });
      expect(text, name).toBe(JSON.stringify(value));
      expect(pauses, name).toBe(slices);
    }
  });
});
