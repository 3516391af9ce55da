import {
  FILLER_PRIMER,
  buildTranscriptionPrompt,
  fitVocabulary,
  parseVocabulary,
  vocabularyNoteText,
  vocabularyTerms,
} from "./vocabulary";

const word = (n: number, ch = "a") => ch.repeat(n);

describe("parseVocabulary", () => {
  it.each([
    ["case duplicates keep the first spelling", "Morvela, MORVELA; morvela", ["Morvela"]],
    ["inner runs of space become one, ends are trimmed", "   Ada \t  Lovelace  ", ["Ada Lovelace"]],
    ["blank lines and runs of separators give no empty terms", "\n\nOne,,;\n\r\nTwo,;,\n", ["One", "Two"]],
    ["order of first appearance", "b\na\nB\nc", ["b", "a", "c"]],
    ["empty text", "", []],
  ])("%s", (_name, text, expected) => {
    expect(parseVocabulary(text)).toEqual(expected);
  });
});

describe("fitVocabulary", () => {
  it.each([
    ["499 characters do not fit", [word(499)], [], 1],
    ["498 characters fit exactly", [word(498)], [word(498)], 0],
    // 200 + 2 + 200 + 2 = 404; the third (100 + 2) would make 506; the short fourth is not tried.
    [
      "the first misfit ends the list",
      [word(200), word(200, "b"), word(100, "c"), "do"],
      [word(200), word(200, "b")],
      2,
    ],
    [
      "50 terms of 8 fit, a 51st does not",
      Array.from({ length: 51 }, (_, i) => `term${String(i).padStart(4, "0")}`),
      null,
      1,
    ],
  ])("%s", (_name, terms, used, dropped) => {
    const fitted = fitVocabulary(terms as string[]);
    if (used) expect(fitted.used).toEqual(used);
    else expect(fitted.used).toHaveLength(50);
    expect(fitted.dropped).toBe(dropped);
  });

  it("counts an emoji as two characters", () => {
    // 496 letters + one emoji (2 code units) + 2 = 500: fits; one more letter does not.
    expect(fitVocabulary([`${word(496)}🎬`]).used).toHaveLength(1);
    expect(fitVocabulary([`${word(497)}🎬`]).used).toHaveLength(0);
  });
});

describe("buildTranscriptionPrompt and vocabularyTerms", () => {
  it.each([
    ["two terms alone", "Morvela\nAda Lovelace", false, "Glossary: Morvela, Ada Lovelace."],
    ["terms and fillers", "Morvela", true, `Glossary: Morvela. ${FILLER_PRIMER}`],
    ["fillers alone", " \n ", true, FILLER_PRIMER],
    ["neither", "", false, null],
    ["nothing fits", word(499), false, null],
  ])("%s", (_name, text, keepFillers, prompt) => {
    expect(buildTranscriptionPrompt(text, keepFillers)).toBe(prompt);
  });

  it("gives the fitted terms as key terms, none for an empty text", () => {
    expect(vocabularyTerms("a; b; A")).toEqual(["a", "b"]);
    expect(vocabularyTerms("")).toEqual([]);
  });
});

describe("vocabularyNoteText", () => {
  it.each([
    ["empty", "", "Used on the next transcription. Leave empty to transcribe as usual."],
    ["one term", "Morvela", "1 term, used on the next transcription."],
    ["two terms", "a\nb", "2 terms, used on the next transcription."],
    [
      "one dropped",
      word(499),
      "0 terms, used on the next transcription. The last 1 does not fit: Whisper reads about 500 characters of names, so put the important ones first.",
    ],
    [
      "two dropped",
      [word(200), word(200, "b"), word(100, "c"), "do"].join("\n"),
      "2 terms, used on the next transcription. The last 2 do not fit: Whisper reads about 500 characters of names, so put the important ones first.",
    ],
  ])("%s", (_name, text, note) => {
    expect(vocabularyNoteText(text)).toBe(note);
  });
});
