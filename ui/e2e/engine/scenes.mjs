// Captions the real-engine checks and the frame benchmark draw. Every scene
// uses only the faces in `testFonts`, which the checks load themselves, so a
// result never depends on what fonts the machine has.

import { fontFile } from "./bundle.mjs";

export function testFonts() {
  return [
    { family: "Test Anton", data: fontFile("anton", "anton-latin-400-normal.woff2") },
    { family: "Test Montserrat", weight: "700", data: fontFile("montserrat", "montserrat-latin-700-normal.woff2") },
    { family: "Test Montserrat", weight: "900", data: fontFile("montserrat", "montserrat-latin-900-normal.woff2") },
    {
      family: "Test Montserrat",
      weight: "700",
      style: "italic",
      data: fontFile("montserrat", "montserrat-latin-700-italic.woff2"),
    },
    { family: "Test Great Vibes", data: fontFile("great-vibes", "great-vibes-latin-400-normal.woff2") },
  ];
}

/** Words of `text`, each `step` seconds long, from `start`. */
export function words(text, start = 0, step = 0.5, marks = {}) {
  return text.split(" ").map((t, i) => ({
    text: t,
    start: start + i * step,
    end: start + (i + 1) * step,
    confidence: 1,
    ...(marks[i] ?? {}),
  }));
}

const square = { w: 1080, h: 1080 };
// Attention words stay plain unless a scene asks for them.
const base = {
  font_name: "Test Anton",
  font_size: 90,
  highlight_current_word: false,
  emphasize_viral_words: false,
  position: "center",
  words_per_caption: 4,
};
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
  highlight_word: [
    scene("MAKE IT COUNT", { outline_size: 4, highlight_current_word: true, highlight_style: "text_color" }),
    0.75,
  ],
  thick_outline: [scene("BOLD MOVES", { outline_size: 14, outline_color: "#E02020" }), 0.2],
  gradient_fill: [
    scene("SUNSET GLOW", { outline_size: 0, text_gradient: gradient(180, ["#FF8A00", 0], ["#E52E71", 1]) }),
    0.2,
  ],
  drop_shadow: [
    scene("DROP SHADOW", {
      outline_size: 2,
      shadow_color: "#000000",
      shadow_opacity: 0.8,
      shadow_x: 0.06,
      shadow_y: 0.1,
    }),
    0.2,
  ],
  glow: [
    scene("NEON NIGHTS", {
      outline_size: 0,
      font_color: "#FFFFFF",
      glow_color: "#00E5FF",
      glow_size: 0.5,
      glow_opacity: 0.9,
    }),
    0.2,
  ],
  glow_and_shadow: [
    scene("GLOW AND SHADOW", { outline_size: 3, glow_color: "#FF00AA", shadow_color: "#000000", shadow_opacity: 0.7 }),
    0.2,
  ],
  card_block: [scene("ON A CARD", { outline_size: 0, caption_bg_opacity: 0.85, caption_bg_color: "#1E2A78" }), 0.2],
  card_lines: [
    scene("each row gets its own card", {
      font_name: "Test Montserrat",
      font_size: 70,
      outline_size: 0,
      caption_layout: "two_line",
      words_per_caption: 6,
      caption_bg_opacity: 0.9,
      caption_bg_color: "#FFFFFF",
      caption_bg_scope: "line",
      font_color: "#111111",
      caption_bg_radius: 0.35,
    }),
    0.2,
  ],
  hero_stack: [
    scene("THIS IS INCREDIBLE NEWS", { caption_layout: "hero_stack", hero_color: "#FFD400", outline_size: 4 }),
    0.2,
  ],
  accent_tail: [
    scene("you will love this", {
      font_name: "Test Montserrat",
      font_size: 80,
      caption_layout: "accent_tail",
      accent_font: "Test Great Vibes",
      accent_color: "#FFB3D9",
      outline_size: 2,
    }),
    0.2,
  ],
  hero_accent: [
    scene(
      "wait for the ending",
      {
        font_name: "Test Montserrat",
        caption_layout: "hero_accent",
        hero_font: "Test Anton",
        hero_color: "#00FF88",
        hero_glow_color: "#00FF88",
        accent_font: "Test Great Vibes",
        outline_size: 3,
      },
      { marks: { 2: { hero: true } } },
    ),
    0.2,
  ],
  word_stack: [scene("STACK THEM UP", { caption_layout: "word_stack", outline_size: 5, line_gap: 0.1 }), 0.2],
  three_row: [
    scene("three rows with a hero word here", {
      font_name: "Test Montserrat",
      font_weight: "black",
      caption_layout: "three_row",
      words_per_caption: 7,
      outline_size: 3,
    }),
    0.2,
  ],
  spacing_upper: [
    scene("spaced out letters", {
      font_name: "Test Montserrat",
      font_size: 60,
      text_case: "upper",
      letter_spacing: 0.12,
      outline_size: 3,
    }),
    0.2,
  ],
  italic_light: [
    scene("a quiet italic line", {
      font_name: "Test Montserrat",
      font_italic: true,
      font_size: 64,
      outline_size: 0,
      shadow_color: "#000000",
      shadow_opacity: 0.6,
      shadow_blur: 0.3,
    }),
    0.2,
  ],
  fade_as_one: [scene("FADING IN", { outline_size: 8, caption_animation: "line_fade" }), 0.12],
  blur_as_shadow: [scene("FOCUS PULL", { outline_size: 3, caption_animation: "focus_pull" }), 0.05],
  word_pop_rotated: [
    scene("SWING INTO IT", { outline_size: 4, highlight_current_word: true, highlight_style: "goa_swing" }),
    0.6,
  ],
  rtl_row: [scene("right to left row", { font_name: "Test Montserrat", rtl: true, outline_size: 3 }), 0.2],
  placed_top_left: [scene("PLACED HERE", { outline_size: 4, x: 30, y: 20 }), 0.2],
  outline_coloured_shadow: [
    scene("CAST IT", {
      outline_size: 14,
      outline_color: "#FFD400",
      shadow_color: "#2060FF",
      shadow_opacity: 1,
      shadow_blur: 0.04,
      shadow_x: 0.1,
      shadow_y: 0.12,
    }),
    0.2,
  ],
  outline_glow: [
    scene("GLOW LINE", {
      outline_size: 10,
      outline_color: "#101010",
      font_color: "#FFFFFF",
      glow_color: "#FF3000",
      glow_size: 0.35,
      glow_opacity: 1,
    }),
    0.2,
  ],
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
    plain_outlined: {
      ...common,
      style: {
        ...base,
        position: "bottom",
        words_per_caption: 4,
        outline_size: 4,
        highlight_current_word: true,
        highlight_style: "text_color",
      },
    },
    glow_and_shadow: {
      ...common,
      style: {
        ...base,
        position: "bottom",
        words_per_caption: 4,
        outline_size: 4,
        highlight_current_word: true,
        highlight_style: "text_color",
        glow_color: "#00E5FF",
        shadow_color: "#000000",
        shadow_opacity: 0.7,
      },
    },
  };
}

const effectBase = {
  ...base,
  font_size: 80,
  highlight_current_word: true,
  highlight_color: "#FFD400",
  outline_size: 4,
  emphasize_viral_words: false,
};
const effectStage = { w: 1080, h: 1080 };

/** One caption per effect, in a one-row and in a hero layout; letters and the row underline also right to left. */
export function effectScenes(highlights, entries) {
  const one = (style, marks) => ({
    words: words("MAKE EVERY MOMENT COUNT", 0, 0.4, marks),
    style: { ...effectBase, ...style },
    stage: effectStage,
    scale: 0.5,
  });
  const out = [];
  for (const id of highlights) {
    out.push([`${id} row`, one({ highlight_style: id })]);
    out.push([
      `${id} hero`,
      one({ highlight_style: id, caption_layout: "hero_stack", hero_color: "#00E5FF" }, { 2: { hero: true } }),
    ]);
    if (["type_on", "char_snap", "typewriter", "underline_draw", "sliding_highlight"].includes(id))
      out.push([`${id} rtl`, one({ highlight_style: id, rtl: true })]);
  }
  for (const id of entries) {
    out.push([`entry ${id} row`, one({ caption_animation: id, highlight_current_word: false })]);
    out.push([
      `entry ${id} hero`,
      one(
        { caption_animation: id, highlight_current_word: false, caption_layout: "hero_stack" },
        { 2: { hero: true } },
      ),
    ]);
  }
  return out;
}

/** Times that catch entries mid-way, words being spoken, pauses after words and the caption's end. */
export const effectTimes = [0, 0.04, 0.12, 0.25, 0.42, 0.55, 0.8, 1.0, 1.3, 1.59];

/** The styles that draw shapes, ghosts or per-frame colours: compared between the page and a worker. */
export const decoratedStyles = [
  "background",
  "box_pop",
  "box_wipe",
  "marker_sweep",
  "underline_sweep",
  "highlight_reveal",
  "animated_box",
  "slide_up_bar",
  "zoom_burst",
  "bounce_burst",
  "sliding_highlight",
  "typewriter",
  "underline_draw",
  "glitch_rgb",
  "fade_in_out",
  "outline_fill",
  "color_shift",
  "rainbow_words",
  "char_snap",
  "spotlight",
];

/** A caption drawn with a built-in template: its place in the list. */
export function templateScene(index, stage = { w: 1080, h: 1920 }, scale = 0.5) {
  return {
    words: words("this is absolutely the best caption ever made", 0, 0.4),
    style: {},
    template: index,
    stage,
    scale,
  };
}

const fx = (style, marks, text = "MAKE EVERY MOMENT COUNT") => ({
  words: words(text, 0, 0.4, marks),
  style: { ...effectBase, ...style },
  stage: effectStage,
  scale: 0.5,
});

/** Golden scenes of the effects: name → [scene, time] (templates by their place in the list). */
export const effectGoldens = {
  fx_card: [fx({ highlight_style: "box_pop" }), 0.6],
  fx_rotating_card_rays: [fx({ highlight_style: "animated_box" }), 0.62],
  fx_underline: [fx({ highlight_style: "underline_sweep" }), 0.7],
  fx_bar: [
    fx({
      highlight_style: "slide_up_bar",
      caption_bg_opacity: 0.85,
      caption_bg_color: "#0B0B14",
      caption_layout: "two_line",
    }),
    0.3,
  ],
  fx_row_underline: [fx({ highlight_style: "underline_draw", caption_layout: "two_line", line_gap: 0.3 }), 0.62],
  fx_row_underline_rtl: [fx({ highlight_style: "underline_draw", rtl: true }), 0.62],
  fx_sliding_box: [fx({ highlight_style: "sliding_highlight" }), 0.48],
  fx_cursor: [fx({ highlight_style: "typewriter", font_name: "Test Montserrat", font_size: 60 }), 0.47],
  fx_letters: [fx({ highlight_style: "char_snap" }), 0.3],
  fx_ghosts: [fx({ highlight_style: "glitch_rgb" }), 0.5],
  fx_hsl: [fx({ highlight_style: "rainbow_words" }), 0.9],
  fx_dim_blur: [fx({ highlight_style: "spotlight" }), 0.6],
  fx_end_fade: [fx({ highlight_style: "fade_in_out" }), 1.5],
  fx_hype_gold: [fx({ highlight_style: "text_color", emphasize_viral_words: true }, {}, "THIS IS TOTALLY INSANE"), 0.2],
  entry_smash: [fx({ highlight_current_word: false, caption_animation: "smash" }), 0.2],
  entry_spiral: [fx({ highlight_current_word: false, caption_animation: "spiral" }), 0.2],
  entry_blur_in: [fx({ highlight_current_word: false, caption_animation: "blur_in" }), 0.12],
  entry_whip_pan: [fx({ highlight_current_word: false, caption_animation: "whip_pan" }), 0.1],
};

/** Templates drawn as goldens, by name: each needs the installed caption fonts. */
export const templateGoldens = [
  ["tpl_typewriter_cursor", "Typewriter Cursor", 0.45],
  ["tpl_hero_word", "Hero Word", 0.9],
  ["tpl_ziada", "Ziada", 1.3],
  ["tpl_lime_olive", "Lime Olive", 0.9],
  ["tpl_overprint", "Overprint", 0.9],
  ["tpl_deep_glow", "Deep Glow", 0.9],
];

/** The benchmark's caption for one effect or entry on `stage`: the plain outlined caption with `style` on top. */
export function effectBenchScene(stage, style) {
  const { plain_outlined } = benchScenes(stage, 1);
  return { ...plain_outlined, style: { ...plain_outlined.style, ...style } };
}

/**
 * Two different letters of each script the language table reaches, and colour
 * emoji. A missing glyph draws the same box for any letter, so two letters that
 * draw the same pixels mean the script is not covered.
 */
export const SCRIPT_SAMPLES = [
  { script: "Latin extended", letters: ["ő", "ł"] },
  { script: "Latin extended (Turkish)", letters: ["ş", "ğ"] },
  { script: "Vietnamese", letters: ["ệ", "ở"] },
  { script: "Cyrillic", letters: ["Ж", "ы"] },
  { script: "Cyrillic extended", letters: ["Ә", "Қ"] },
  { script: "Greek", letters: ["Ω", "λ"] },
  { script: "Greek extended", letters: ["ἀ", "ῶ"] },
  { script: "Arabic", letters: ["ب", "ج"] },
  { script: "Urdu", letters: ["ٹ", "ے"] },
  { script: "Hebrew", letters: ["ש", "ל"] },
  { script: "Devanagari", letters: ["क", "ख"] },
  { script: "Bengali", letters: ["ক", "খ"] },
  { script: "Gurmukhi", letters: ["ਕ", "ਖ"] },
  { script: "Gujarati", letters: ["ક", "ખ"] },
  { script: "Tamil", letters: ["க", "ங"] },
  { script: "Telugu", letters: ["క", "ఖ"] },
  { script: "Kannada", letters: ["ಕ", "ಖ"] },
  { script: "Malayalam", letters: ["ക", "ഖ"] },
  { script: "Sinhala", letters: ["ක", "ඛ"] },
  { script: "Thai", letters: ["ก", "ข"] },
  { script: "Lao", letters: ["ກ", "ຂ"] },
  { script: "Khmer", letters: ["ក", "ខ"] },
  { script: "Myanmar", letters: ["က", "ခ"] },
  { script: "Tibetan", letters: ["ཀ", "ཁ"] },
  { script: "Georgian", letters: ["ა", "ბ"] },
  { script: "Armenian", letters: ["Ա", "Բ"] },
  { script: "Ethiopic", letters: ["ሀ", "ለ"] },
  { script: "Chinese (simplified)", letters: ["东", "车"] },
  { script: "Chinese (traditional)", letters: ["東", "車"] },
  { script: "Japanese", letters: ["あ", "カ"] },
  { script: "Korean", letters: ["한", "국"] },
  { script: "Emoji", letters: ["💰", "🔥"], emoji: true },
  { script: "Emoji with a variation selector", letters: ["❤️", "⚠️"], emoji: true },
  { script: "Flags", letters: ["🇮🇳", "🏴󠁧󠁢󠁷󠁬󠁳󠁿"], emoji: true },
];

/** A family no font has: its letters draw only from the fallbacks. */
export const NO_SUCH_FAMILY = "Morvela No Such Face";

/** Goldens of a caption in a script or emoji, one per kind of face drawing it: [name, template, text, t, style]. */
export const scriptGoldens = [
  // The caption family's own Devanagari, merged from its package's subsets.
  ["script_own_subset", "Hindi / Devanagari", "नमस्ते दुनिया क्षमा", 1.1, {}],
  // A script no caption family has: the script's system face.
  ["script_fallback", "Podcast Clean", "வணக்கம் உலகம் ภาษาไทย", 1.1, {}],
  // Right to left, in the system's Nastaliq face, as the Nastaleeq template draws it without its own.
  ["script_fallback_rtl", "Urdu / Arabic", "اردو زبان میں خوش آمدید", 1.5, { rtl: true }],
  ["script_cjk", "Mota", "字幕 日本語 한국어", 1.1, {}],
  // The Add emojis clean-up on plain words.
  ["emoji_colour", "Gold Slam", "money fire", 0.7, { add_emojis: true }],
];
