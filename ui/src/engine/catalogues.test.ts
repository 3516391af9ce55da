import { ENTRY_ANIMATIONS, HIGHLIGHT_GROUPS, HIGHLIGHT_STYLES, fixedFlowStyles } from "./catalogues";
import { entryDurationOf, entryDurations, entryRenderers, highlightRendererFor, highlightRenderers } from "./renderers";

describe("catalogues", () => {
  it("hold 77 highlight effects in 13 groups, Cinematic last", () => {
    expect(HIGHLIGHT_STYLES).toHaveLength(77);
    expect(new Set(HIGHLIGHT_STYLES.map((s) => s.value)).size).toBe(77);
    expect(HIGHLIGHT_GROUPS.map((g) => g.category)).toEqual([
      "Basic",
      "Pop",
      "Fade",
      "Glow",
      "Karaoke",
      "Motion",
      "Special",
      "Reveal",
      "Box",
      "Letters",
      "Typography",
      "Animated",
      "Cinematic",
    ]);
    expect(HIGHLIGHT_GROUPS.reduce((n, g) => n + g.styles.length, 0)).toBe(77);
    expect(HIGHLIGHT_STYLES.slice(0, 3).map((s) => s.value)).toEqual(["text_color", "background", "pop"]);
    expect(HIGHLIGHT_STYLES[14]).toEqual({ value: "karaoke_fill", label: "Karaoke Fill", category: "Karaoke" });
    expect(HIGHLIGHT_STYLES[63].value).toBe("underline_draw");
    expect(HIGHLIGHT_STYLES[64]).toEqual({ value: "soft_blink", label: "Soft Blink", category: "Cinematic" });
    expect(HIGHLIGHT_STYLES[76]).toEqual({ value: "goa_settle", label: "Settle", category: "Cinematic" });
    // groups keep list order within each group
    const glow = HIGHLIGHT_GROUPS.find((g) => g.category === "Glow")!;
    expect(glow.styles.map((s) => s.value)).toEqual(["glow", "neon", "rise_glow", "pulse", "fire", "flicker"]);
  });

  it("hold 34 entries with None first and the track entries last", () => {
    expect(ENTRY_ANIMATIONS).toHaveLength(34);
    expect(ENTRY_ANIMATIONS[0]).toEqual({ value: "none", label: "None" });
    expect(ENTRY_ANIMATIONS[23]).toEqual({ value: "pop_rotate", label: "Pop Rotate" });
    expect(ENTRY_ANIMATIONS[24]).toEqual({ value: "soft_blur_in", label: "Soft Blur In" });
    expect(ENTRY_ANIMATIONS[33]).toEqual({ value: "line_fade", label: "Line Fade" });
  });

  it("renderer tables only hold catalogue ids, and unknown ids fall back", () => {
    const hl = new Set(HIGHLIGHT_STYLES.map((s) => s.value));
    for (const id of Object.keys(highlightRenderers)) expect(hl.has(id)).toBe(true);
    const en = new Set(ENTRY_ANIMATIONS.map((s) => s.value));
    for (const id of Object.keys(entryRenderers)) expect(en.has(id)).toBe(true);
    expect(Object.keys(entryDurations)).toEqual(Object.keys(entryRenderers));
    expect(highlightRendererFor("no_such_style")).toBe(highlightRenderers.text_color);
    expect(highlightRendererFor("constructor")).toBe(highlightRenderers.text_color);
    expect(entryDurationOf("no_such_entry")).toBe(0);
    expect(entryDurationOf("none")).toBe(0);
    expect(entryDurationOf("cinematic_zoom")).toBeCloseTo(1 / 3, 12);
  });

  it("keep the words of 39 listed effects and the 13 word animations in place, the other 25 reflow", () => {
    // prettier-ignore
    const fixed = [
      "word_reveal", "word_focus", "stagger_rise", "cascade_pop", "box_pop", "box_wipe", "marker_sweep",
      "underline_sweep", "punch", "wobble", "swing_word", "float", "zoom_out", "rainbow_words", "gradient_sweep",
      "fire", "chroma_split", "depth_3d", "blur_focus", "sliding_highlight", "outline_fill", "spring_word",
      "rotate_3d_word", "flicker", "type_on", "char_snap", "typo_build", "typo_rise", "typo_beat", "typewriter",
      "highlight_reveal", "word_by_word", "animated_box", "slide_up_bar", "zoom_burst", "fade_in_out",
      "bounce_burst", "glitch_rgb", "underline_draw",
      "soft_blink", "quick_reveal", "clean_motion", "clean_fade", "glow_in", "goa_rise", "goa_pop", "goa_emerge",
      "goa_swing", "goa_drop", "goa_drift", "goa_hook", "goa_settle",
    ];
    expect(fixed).toHaveLength(52);
    expect([...fixedFlowStyles].sort()).toEqual([...fixed].sort());
    const reflowing = HIGHLIGHT_STYLES.filter((s) => !fixedFlowStyles.has(s.value)).map((s) => s.value);
    expect(reflowing).toHaveLength(25);
    expect([reflowing[0], reflowing[24]]).toEqual(["text_color", "color_shift"]);
  });
});
