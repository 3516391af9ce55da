import { applyRowBreaks, isMultiRow, layoutFor, rowCentres, type LayoutWord } from "./layouts";

type Mark = { hero?: number[]; breaks?: number[] };

function words(text: string, mark: Mark = {}): LayoutWord[] {
  return text.split(" ").map((t, i) => {
    const w: LayoutWord = { text: t };
    if (mark.hero?.includes(i)) w.hero = true;
    if (mark.breaks?.includes(i)) w.row_break = true;
    return w;
  });
}

/** Rows as text, a role marked by a suffix: * hero, ~ accent. */
function show(id: string, text: string, mark?: Mark): string {
  const ws = words(text, mark);
  return layoutFor(id)(ws)
    .map((row) =>
      row.map((e) => ws[e.wordIndex].text + (e.role === "hero" ? "*" : e.role === "accent" ? "~" : "")).join(" "),
    )
    .join(" / ");
}

describe("layouts", () => {
  it.each([
    ["hero_stack", "I absolutely love this", {}, "I / absolutely* / love this"],
    ["balanced_two", "we are going home", {}, "we are going* / home"],
    ["balanced_two", "a elephant", {}, "a elephant*"],
    ["two_line", "we are going home", {}, "we are / going home"],
    ["accent_split", "one two three four five", {}, "one two three / four~ five~"],
    ["accent_split", "alone", {}, "alone"],
    ["accent_split", "alone", { hero: [0] }, "alone~"],
    ["three_row", "this is really cool", {}, "this is / really* / cool"],
    ["three_row", "big small", {}, "big / small*"],
    ["three_row", "abc xyz", {}, "abc* / xyz"],
    ["hero_accent", "so much better today", {}, "so much / better* / today~"],
    ["hero_accent", "two words", {}, "two* / words~"],
    ["hero_accent", "a b c", { hero: [2] }, "a b / c*"],
    ["hero_open", "one two three four five", { hero: [2] }, "one two / three* / four five"],
    ["hero_open", "one two three", {}, "one* / two three"],
    ["hero_close", "one two three", {}, "one two / three*"],
    ["accent_tail", "one two three", { hero: [0] }, "one~ / two three"],
    ["accent_tail", "one two three", {}, "one two / three~"],
    ["accent_pair", "one two", {}, "one~ two~"],
    ["accent_pair", "one two three four", {}, "one two / three~ four~"],
    ["accent_head", "one two three", {}, "one~ / two three"],
    ["accent_bookends", "one two three four", {}, "one~ / two three / four~"],
    ["accent_bookends", "one two", {}, "one~ / two~"],
    ["word_stack", "go get lunch", {}, "go / get / lunch*"],
    ["single_line", "one two three four", { breaks: [2] }, "one two / three four"],
    ["single_line", "one two", { breaks: [0] }, "one two"],
    ["single_line", "x y", { hero: [1] }, "x y"],
    ["unknown_layout", "one two", {}, "one two"],
    ["hero_stack", "solo", {}, "solo*"],
    ["single_line", "!!! ??", {}, "!!! ??"],
    ["hero_stack", "!!! ?? ..", {}, "!!!* / ?? .."],
  ])("%s on '%s' %j", (id, text, mark, expected) => {
    expect(show(id, text, mark as Mark)).toBe(expected);
  });

  it("balanced split moves out of a several-word hero run", () => {
    // total 11: the half is reached at 'bb', inside the run 'bb cccc'; both ends are 1 away, the start wins
    expect(show("balanced_two", "aaaa bb cccc d", { hero: [1, 2] })).toBe("aaaa / bb* cccc* d");
    // total 13: the half is reached at 'cccc', inside the run 'bb cccc dd'; its end is nearer
    expect(show("balanced_two", "a bb cccc dd eeee", { hero: [1, 2, 3] })).toBe("a bb* cccc* dd* / eeee");
    // the run covers first to last: no end lies strictly inside the caption, one row
    expect(show("balanced_two", "aa bb", { hero: [0, 1] })).toBe("aa* bb*");
  });

  it("row breaks keep the layout's roles", () => {
    const ws = words("I absolutely love this", { breaks: [2] });
    const rows = applyRowBreaks(layoutFor("hero_stack")(ws), ws);
    expect(rows.map((r) => r.map((e) => `${e.wordIndex}${e.role[0]}`))).toEqual([
      ["0n", "1h"],
      ["2n", "3n"],
    ]);
  });

  it("isMultiRow is false only for single_line", () => {
    expect(isMultiRow(undefined)).toBe(false);
    expect(isMultiRow("single_line")).toBe(false);
    expect(isMultiRow("two_line")).toBe(true);
  });
});

describe("row stacking", () => {
  it.each([
    // sizes, F, gap, position, explicit, centres, height
    [[70, 112], 70, 0, "bottom", false, [-105, -14], 182],
    [[70, 112], 70, 0, "top", false, [-7, 84], 182],
    [[70, 112], 70, 0, "center", false, [-56, 35], 182],
    [[70, 112], 70, 0, "bottom", true, [-56, 35], 182],
    [[70], 70, 0, "bottom", false, [0], 70],
    [[112], 70, 0.5, "top", false, [0], 112],
    [[70, 70], 70, -0.3, "center", false, [-24.5, 24.5], 119],
    [[70, 0, 70], 70, 0, "center", false, [-35, 0, 35], 140],
  ])("%j F=%d gap=%d %s xy=%s", (sizes, F, gap, pos, xy, centres, height) => {
    const r = rowCentres(sizes as number[], F as number, gap as number, pos as string, xy as boolean);
    expect(r.blockHeight).toBeCloseTo(height as number, 10);
    (centres as number[]).forEach((c, i) => expect(r.centres[i]).toBeCloseTo(c, 10));
  });

  it("the bottom block stands 0.6 F below the anchor", () => {
    const r = rowCentres([70, 112], 70, 0, "bottom", false);
    expect(r.centres[1] + 112 / 2).toBeCloseTo(42, 10);
  });
});
