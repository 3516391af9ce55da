import { describe, expect, it } from "vitest";
import { plural } from "./plural";

describe("plural", () => {
  it.each([
    [0, "line", undefined, "0 lines"],
    [1, "line", undefined, "1 line"],
    [2, "line", undefined, "2 lines"],
    [1, "match", "matches", "1 match"],
    [3, "match", "matches", "3 matches"],
    [1, "file is", "files are", "1 file is"],
    [4, "file is", "files are", "4 files are"],
  ] as const)("plural(%i, %s, %s) is %s", (n, one, many, text) => {
    expect(plural(n, one, many)).toBe(text);
  });
});
