// A template's card shows its hero and accent words as the preview draws
// them: the same slant, letter case and colour, for every built-in template.
import { describe, expect, it } from "vitest";
import { CaptionPainter } from "../engine/painter";
import { FakeContext } from "../../test/canvasFakes";
import { withDefaults } from "../style/captionStyle";
import { drawnColour } from "../style/colour";
import { BUILT_IN_TEMPLATES } from "../templates/builtIn";
import { accentLook, heroLook } from "./cardLook";

/** What a CSS text transform makes of "Ab". */
const CASED: Record<string, string> = { uppercase: "AB", lowercase: "ab", none: "Ab" };

describe("the card's hero and accent samples against the painter's faces", () => {
  it.each([
    ["hero", heroLook, "hero_gradient"],
    ["accent", accentLook, "accent_gradient"],
  ] as const)("%s: italic, case and colour of all 128 templates", (role, look, gradient) => {
    const painter = new CaptionPainter(new FakeContext());
    const differ: string[] = [];
    for (const t of BUILT_IN_TEMPLATES) {
      const style = withDefaults(t.style);
      const face = painter.getRoles(style)[role];
      const painted = {
        italic: face.font.startsWith("italic "),
        text: painter.applyCase(style, "Ab", role),
        colour: drawnColour(face.style.font_color),
      };
      // The colour under the gradient, which the card lays over the text as the painter does.
      const css = look({ ...t.style, [gradient]: undefined });
      const card = { italic: css.fontStyle === "italic", text: CASED[css.textTransform], colour: css.color };
      if (JSON.stringify(card) !== JSON.stringify(painted))
        differ.push(`${t.name}: card ${JSON.stringify(card)}, painter ${JSON.stringify(painted)}`);
    }
    expect(BUILT_IN_TEMPLATES).toHaveLength(128);
    expect(differ).toEqual([]);
  });
});
