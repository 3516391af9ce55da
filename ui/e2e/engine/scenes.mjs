// Captions the real-engine checks and the frame benchmark draw. Every scene
// uses only the faces in `testFonts`, which the checks load themselves, so a
// result never depends on what fonts the machine has.

import { fontFile } from "./bundle.mjs";

export function testFonts() {
  return [
    { family: "Test Anton", data: fontFile("anton", "anton-latin-400-normal.woff2") },
    { family: "Test Montserrat", weight: "700", data: fontFile("montserrat", "montserrat-latin-700-normal.woff2") },
    { family: "Test Montserrat", weight: "900", data: fontFile("montserrat", "montserrat-latin-900-normal.woff2") },
    { family: "Test Montserrat", weight: "700", style: "italic", data: fontFile("montserrat", "montserrat-latin-700-italic.woff2") },
    { family: "Test Great Vibes", data: fontFile("great-vibes", "great-vibes-latin-400-normal.woff2") },
  ];
}

/** Words of `text`, each `step` seconds long, from `start`. */
export function words(text, start = 0, step = 0.5, marks = {}) {
  return text.split(" ").map((t, i) => ({ text: t, start: start + i * step, end: start + (i + 1) * step, confidence: 1, ...(marks[i] ?? {}) }));
}

const square = { w: 1080, h: 1080 };
const base = { font_name: "Test Anton", font_size: 90, highlight_current_word: false, position: "center", words_per_caption: 4 };
const scene = (text, style, opts = {}) => ({
  words: words(text, 0, 0.5, opts.marks),
  style: { ...base, ...style },
  stage: opts.stage ?? square,
  scale: opts.scale ?? 0.5,
});
const gradient = (angle, ...stops) => ({ angle, stops: stops.map(([color, at]) => ({ color, at })) });

/**
 * The golden scenes: name → [scene, time]. Each covers one way of painting;
 * together they cover outline, fill, gradient, shadow, glow, both card scopes,
 * the fade-as-one layer, blur drawn as shadow, rotation and the layouts'
 * hero and accent faces.
 */
export const goldenScenes = {
  plain_outline: [scene("MAKE IT COUNT", { outline_size: 4 }), 0.2],
  highlight_word: [scene("MAKE IT COUNT", { outline_size: 4, highlight_current_word: true, highlight_style: "text_color" }), 0.75],
  thick_outline: [scene("BOLD MOVES", { outline_size: 14, outline_color: "#E02020" }), 0.2],
  gradient_fill: [scene("SUNSET GLOW", { outline_size: 0, text_gradient: gradient(180, ["#FF8A00", 0], ["#E52E71", 1]) }), 0.2],
  drop_shadow: [scene("DROP SHADOW", { outline_size: 2, shadow_color: "#000000", shadow_opacity: 0.8, shadow_x: 0.06, shadow_y: 0.1 }), 0.2],
  glow: [scene("NEON NIGHTS", { outline_size: 0, font_color: "#FFFFFF", glow_color: "#00E5FF", glow_size: 0.5, glow_opacity: 0.9 }), 0.2],
  glow_and_shadow: [scene("GLOW AND SHADOW", { outline_size: 3, glow_color: "#FF00AA", shadow_color: "#000000", shadow_opacity: 0.7 }), 0.2],
  card_block: [scene("ON A CARD", { outline_size: 0, caption_bg_opacity: 0.85, caption_bg_color: "#1E2A78" }), 0.2],
  card_lines: [scene("each row gets its own card", { font_name: "Test Montserrat", font_size: 70, outline_size: 0, caption_layout: "two_line", words_per_caption: 6, caption_bg_opacity: 0.9, caption_bg_color: "#FFFFFF", caption_bg_scope: "line", font_color: "#111111", caption_bg_radius: 0.35 }), 0.2],
  hero_stack: [scene("THIS IS INCREDIBLE NEWS", { caption_layout: "hero_stack", hero_color: "#FFD400", outline_size: 4 }), 0.2],
  accent_tail: [scene("you will love this", { font_name: "Test Montserrat", font_size: 80, caption_layout: "accent_tail", accent_font: "Test Great Vibes", accent_color: "#FFB3D9", outline_size: 2 }), 0.2],
  hero_accent: [scene("wait for the ending", { font_name: "Test Montserrat", caption_layout: "hero_accent", hero_font: "Test Anton", hero_color: "#00FF88", hero_glow_color: "#00FF88", accent_font: "Test Great Vibes", outline_size: 3 }, { marks: { 2: { hero: true } } }), 0.2],
  word_stack: [scene("STACK THEM UP", { caption_layout: "word_stack", outline_size: 5, line_gap: 0.1 }), 0.2],
  three_row: [scene("three rows with a hero word here", { font_name: "Test Montserrat", font_weight: "black", caption_layout: "three_row", words_per_caption: 7, outline_size: 3 }), 0.2],
  spacing_upper: [scene("spaced out letters", { font_name: "Test Montserrat", font_size: 60, text_case: "upper", letter_spacing: 0.12, outline_size: 3 }), 0.2],
  italic_light: [scene("a quiet italic line", { font_name: "Test Montserrat", font_italic: true, font_size: 64, outline_size: 0, shadow_color: "#000000", shadow_opacity: 0.6, shadow_blur: 0.3 }), 0.2],
  fade_as_one: [scene("FADING IN", { outline_size: 8, caption_animation: "line_fade" }), 0.12],
  blur_as_shadow: [scene("FOCUS PULL", { outline_size: 3, caption_animation: "focus_pull" }), 0.05],
  word_pop_rotated: [scene("SWING INTO IT", { outline_size: 4, highlight_current_word: true, highlight_style: "goa_swing" }), 0.6],
  rtl_row: [scene("right to left row", { font_name: "Test Montserrat", rtl: true, outline_size: 3 }), 0.2],
  placed_top_left: [scene("PLACED HERE", { outline_size: 4, x: 30, y: 20 }), 0.2],
};

/** The frame the page and the worker must draw identically: a two-row caption on a 1080×1920 stage. */
export const portraitTwoRow = {
  words: words("two rows of captions on a tall frame", 0, 0.4),
  style: {
    ...base,
    font_size: 96,
    caption_layout: "two_line",
    words_per_caption: 7,
    outline_size: 5,
    highlight_current_word: true,
    highlight_style: "text_color",
    shadow_color: "#000000",
    shadow_opacity: 0.6,
    position: "bottom",
  },
  stage: { w: 1080, h: 1920 },
  scale: 1,
};

/** The benchmark's two cases. */
export function benchScenes(stage, scale) {
  const common = { words: words("the quick brown fox jumps over it", 0, 0.3), stage, scale };
  return {
    plain_outlined: { ...common, style: { ...base, position: "bottom", words_per_caption: 4, outline_size: 4, highlight_current_word: true, highlight_style: "text_color" } },
    glow_and_shadow: {
      ...common,
      style: { ...base, position: "bottom", words_per_caption: 4, outline_size: 4, highlight_current_word: true, highlight_style: "text_color", glow_color: "#00E5FF", shadow_color: "#000000", shadow_opacity: 0.7 },
    },
  };
}
