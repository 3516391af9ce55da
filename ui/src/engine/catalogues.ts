// The ids a style may name for its spoken-word highlight and its caption
// entry animation, with the labels the user sees.

import { ENTRY_TRACKS, WORD_ANIMATIONS } from "./curves";

export interface HighlightOption {
  value: string;
  label: string;
  category: string;
}

export interface EntryOption {
  value: string;
  label: string;
}

const H = (category: string, ...pairs: [string, string][]) =>
  pairs.map(([value, label]) => ({ value, label, category }));

// Every effect with its group; the list order below interleaves the groups.
const BY_ID = new Map<string, HighlightOption>(
  [
    ...H("Basic", ["text_color", "Color Change"], ["background", "Box Highlight"]),
    ...H(
      "Pop",
      ["pop", "Pop"],
      ["pop_smooth", "Pop Smooth"],
      ["pop_bounce", "Pop Bounce"],
      ["rubber_band", "Rubber Band"],
      ["stamp", "Stamp"],
    ),
    ...H("Fade", ["fade", "Fade"], ["fade_up", "Fade Up"], ["blur_reveal", "Blur Reveal"]),
    ...H(
      "Glow",
      ["glow", "Glow"],
      ["neon", "Neon"],
      ["rise_glow", "Rise Glow"],
      ["pulse", "Pulse"],
      ["fire", "Fire"],
      ["flicker", "Flicker"],
    ),
    ...H("Karaoke", ["karaoke_fill", "Karaoke Fill"], ["karaoke_outline", "Karaoke Outline"]),
    ...H(
      "Motion",
      ["wave", "Wave"],
      ["shake", "Shake"],
      ["bounce_drop", "Bounce Drop"],
      ["slide_in", "Slide In"],
      ["punch", "Punch"],
      ["wobble", "Wobble"],
      ["swing_word", "Swing Word"],
      ["float", "Float"],
      ["zoom_out", "Zoom Out"],
      ["rotate_3d_word", "Rotate 3D"],
    ),
    ...H(
      "Special",
      ["spotlight", "Spotlight"],
      ["bold_impact", "Bold Impact"],
      ["flip_3d", "3D Flip"],
      ["glitch", "Glitch"],
      ["color_shift", "Color Shift"],
      ["rainbow_words", "Rainbow Words"],
      ["gradient_sweep", "Gradient Sweep"],
      ["chroma_split", "Chroma Split"],
      ["depth_3d", "3D Extrude"],
      ["blur_focus", "Soft Focus"],
    ),
    ...H(
      "Reveal",
      ["word_reveal", "Word Reveal"],
      ["word_focus", "Word Focus"],
      ["stagger_rise", "Stagger Rise"],
      ["cascade_pop", "Cascade Pop"],
      ["outline_fill", "Outline Fill"],
      ["spring_word", "Spring"],
    ),
    ...H(
      "Box",
      ["box_pop", "Box Pop"],
      ["box_wipe", "Box Wipe"],
      ["marker_sweep", "Marker Sweep"],
      ["underline_sweep", "Underline Sweep"],
      ["sliding_highlight", "Sliding Highlight"],
    ),
    ...H("Letters", ["type_on", "Type On (per letter)"], ["char_snap", "Character Snap"]),
    ...H("Typography", ["typo_build", "Word Build"], ["typo_rise", "Word Build Up"], ["typo_beat", "Word Beat"]),
    ...H(
      "Animated",
      ["typewriter", "Typewriter + Cursor"],
      ["highlight_reveal", "Highlight Reveal"],
      ["word_by_word", "Word by Word"],
      ["animated_box", "Animated Box"],
      ["slide_up_bar", "Slide Up + Bar"],
      ["zoom_burst", "Zoom Burst"],
      ["fade_in_out", "Fade In + Out"],
      ["bounce_burst", "Bounce Burst"],
      ["glitch_rgb", "RGB Glitch"],
      ["underline_draw", "Animated Underline"],
    ),
  ].map((o) => [o.value, o]),
);

const LIST_ORDER = [
  "text_color",
  "background",
  "pop",
  "pop_smooth",
  "pop_bounce",
  "rubber_band",
  "stamp",
  "fade",
  "fade_up",
  "blur_reveal",
  "glow",
  "neon",
  "rise_glow",
  "pulse",
  "karaoke_fill",
  "karaoke_outline",
  "wave",
  "shake",
  "bounce_drop",
  "slide_in",
  "spotlight",
  "bold_impact",
  "flip_3d",
  "glitch",
  "color_shift",
  "word_reveal",
  "word_focus",
  "stagger_rise",
  "cascade_pop",
  "box_pop",
  "box_wipe",
  "marker_sweep",
  "underline_sweep",
  "punch",
  "wobble",
  "swing_word",
  "float",
  "zoom_out",
  "fire",
  "rainbow_words",
  "gradient_sweep",
  "chroma_split",
  "depth_3d",
  "blur_focus",
  "sliding_highlight",
  "outline_fill",
  "spring_word",
  "rotate_3d_word",
  "flicker",
  "type_on",
  "char_snap",
  "typo_build",
  "typo_rise",
  "typo_beat",
  "typewriter",
  "highlight_reveal",
  "word_by_word",
  "animated_box",
  "slide_up_bar",
  "zoom_burst",
  "fade_in_out",
  "bounce_burst",
  "glitch_rgb",
  "underline_draw",
];

export const HIGHLIGHT_STYLES: readonly HighlightOption[] = Object.freeze([
  ...LIST_ORDER.map((id) => BY_ID.get(id)!),
  ...Object.entries(WORD_ANIMATIONS).map(([value, a]) => ({ value, label: a.label, category: "Cinematic" })),
]);

/**
 * Highlight styles whose scaled words keep their flow width, so the neighbours
 * stay put: the list's entries from "word_reveal" on and every word animation.
 * The ones before it, "text_color" to "color_shift", push their neighbours aside.
 */
export const fixedFlowStyles: ReadonlySet<string> = new Set([
  ...LIST_ORDER.slice(LIST_ORDER.indexOf("word_reveal")),
  ...Object.keys(WORD_ANIMATIONS),
]);

export interface HighlightGroup {
  category: string;
  styles: HighlightOption[];
}

function groupStyles(list: readonly HighlightOption[]): HighlightGroup[] {
  const groups: HighlightGroup[] = [];
  const byName = new Map<string, HighlightGroup>();
  for (const s of list) {
    let g = byName.get(s.category);
    if (!g) {
      g = { category: s.category, styles: [] };
      byName.set(s.category, g);
      groups.push(g);
    }
    g.styles.push(s);
  }
  return groups;
}

export const HIGHLIGHT_GROUPS: readonly HighlightGroup[] = Object.freeze(groupStyles(HIGHLIGHT_STYLES));

export const ENTRY_ANIMATIONS: readonly EntryOption[] = Object.freeze([
  ...(
    [
      ["none", "None"],
      ["fade", "Fade"],
      ["pop_in", "Pop In"],
      ["slide_up", "Slide Up"],
      ["slide_down", "Slide Down"],
      ["zoom", "Zoom"],
      ["bounce", "Bounce"],
      ["elastic", "Elastic"],
      ["typewriter", "Typewriter"],
      ["swing", "Swing"],
      ["smash", "Smash"],
      ["spiral", "Spiral"],
      ["glitch_in", "Glitch In"],
      ["flip", "Flip"],
      ["spring_pop", "Spring Pop"],
      ["slide_left", "Slide Left"],
      ["slide_right", "Slide Right"],
      ["rise_fade", "Rise Fade"],
      ["blur_in", "Blur In"],
      ["unfold", "Unfold"],
      ["wipe_in", "Wipe In"],
      ["drop_stack", "Drop Stack"],
      ["whip_pan", "Whip Pan"],
      ["pop_rotate", "Pop Rotate"],
    ] as [string, string][]
  ).map(([value, label]) => ({ value, label })),
  ...Object.entries(ENTRY_TRACKS).map(([value, a]) => ({ value, label: a.label })),
]);

const highlightIds = new Set(HIGHLIGHT_STYLES.map((s) => s.value));
const entryIds = new Set(ENTRY_ANIMATIONS.map((e) => e.value));

export function isHighlightStyle(id: unknown): boolean {
  return typeof id === "string" && highlightIds.has(id);
}

export function isEntryAnimation(id: unknown): boolean {
  return typeof id === "string" && entryIds.has(id);
}
