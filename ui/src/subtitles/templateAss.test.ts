// The ASS file of every built-in template, pinned byte for byte: one hash per
// template of the file written over a fixture whose captions put words in
// each role (normal, hero, accent), in mixed letter case, with a caption of
// its own look and position. A change to how a word's face is read must
// leave these files as they are.
//   MORVELA_UPDATE_GOLDEN=1 rewrites the hashes from the writer as it is.
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { w } from "../../test/subtitleFakes";
import { withDefaults } from "../style/captionStyle";
import { BUILT_IN_TEMPLATES } from "../templates/builtIn";
import { writeSubtitleFile } from "./writers";

const GOLDEN = join(__dirname, "templateAss.golden.json");

/** Three captions at most words per caption, and one of its own look: every layout finds hero and accent words. */
const WORDS = [
  w("Make", 0, 0.4, { line_start: true }),
  w("your", 0.4, 0.7),
  w("CAPTIONS", 0.7, 1.3, { hero: true }),
  w("land,", 1.3, 1.6),
  w("straße", 1.6, 2.0, { row_break: true }),
  w("İstanbul!", 2.2, 2.9, { line_start: true }),
  w("really", 2.9, 3.3),
  w("Hard", 3.3, 3.9, { hero: true }),
  w("now", 4.2, 4.6, {
    line_start: true,
    line_style: {
      caption_layout: "hero_accent",
      hero_italic: false,
      font_italic: true,
      hero_case: "lower",
      accent_case: "upper",
      accent_font: "",
      hero_color: "",
      accent_weight: "normal",
    },
    line_pos: { x: 30, y: 40 },
  }),
  w("Or", 4.6, 5.0),
  w("NEVER", 5.0, 5.6),
  w("Again", 5.6, 6.2),
];

const FRAME = { width: 1080, height: 1920 };

const hash = (text: string) => createHash("sha256").update(text).digest("hex");

function hashes(): Record<string, string> {
  const out: Record<string, string> = {};
  for (const t of BUILT_IN_TEMPLATES) {
    // The template's whole look, its own right to left included.
    const style = withDefaults(t.style);
    out[t.name] = hash(writeSubtitleFile("ass", WORDS, style, FRAME));
  }
  return out;
}

describe("the ASS files of the built-in templates", () => {
  it("are byte for byte the pinned ones", () => {
    const now = hashes();
    expect(Object.keys(now)).toHaveLength(128);
    if (process.env.MORVELA_UPDATE_GOLDEN === "1") writeFileSync(GOLDEN, JSON.stringify(now, null, 2) + "\n");
    expect(now).toEqual(JSON.parse(readFileSync(GOLDEN, "utf8")));
  });
});
