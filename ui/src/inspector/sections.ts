// The inspector's sections and the plain rules behind their chrome: which
// sections are open (kept in local storage), whether a section differs from
// the applied template, and the patch that puts it back.
import type { IconName } from "../controls/Icon";
import { readItem, writeItem, type ReadStorage, type WriteStorage } from "../lib/storage";
import type { CaptionStyle, CaptionStyleKey, StylePatch } from "../style/captionStyle";

export type SectionId = "font" | "colours" | "background" | "layout" | "spoken" | "animation" | "glow" | "gradient";

export interface InspectorSection {
  id: SectionId;
  title: string;
  hint: string;
  icon: IconName;
  /** The fields compared with the template and put back by "Reset". */
  fields: readonly CaptionStyleKey[];
}

export const INSPECTOR_SECTIONS: readonly InspectorSection[] = Object.freeze([
  {
    id: "font",
    title: "Font",
    hint: "Typeface, size and spacing",
    icon: "text",
    fields: ["font_name", "font_size", "letter_spacing", "text_case", "font_italic", "font_weight"],
  },
  {
    id: "colours",
    title: "Colours",
    hint: "Text, spoken word and outline",
    icon: "palette",
    fields: ["font_color", "highlight_color", "outline_color", "outline_size"],
  },
  {
    id: "background",
    title: "Background",
    hint: "A card behind the captions",
    icon: "frame",
    fields: [
      "caption_bg_color",
      "caption_bg_opacity",
      "caption_bg_scope",
      "caption_bg_radius",
      "caption_bg_pad_x",
      "caption_bg_pad_y",
      "caption_bg_blur",
    ],
  },
  {
    id: "layout",
    title: "Layout",
    hint: "Position, rows and big words",
    icon: "grid",
    fields: [
      "position",
      "caption_layout",
      "line_gap",
      "hero_font",
      "hero_color",
      "hero_scale",
      "hero_case",
      "hero_italic",
      "hero_weight",
      "accent_font",
      "accent_color",
      "accent_scale",
      "accent_case",
      "accent_italic",
      "accent_weight",
      "accent_letter_spacing",
    ],
  },
  {
    id: "spoken",
    title: "Spoken word",
    hint: "How the word being said stands out",
    icon: "spark",
    fields: ["highlight_current_word", "highlight_style", "emphasize_viral_words"],
  },
  {
    id: "animation",
    title: "Animation",
    hint: "How captions come on screen",
    icon: "film",
    fields: ["caption_animation"],
  },
  {
    id: "glow",
    title: "Glow & shadow",
    hint: "Light around or under the text",
    icon: "sun",
    fields: [
      "glow_color",
      "hero_glow_color",
      "accent_glow_color",
      "glow_size",
      "glow_opacity",
      "shadow_color",
      "shadow_opacity",
      "shadow_blur",
      "shadow_x",
      "shadow_y",
    ],
  },
  {
    id: "gradient",
    title: "Gradient",
    hint: "Blend two colours through the text",
    icon: "sliders",
    fields: ["text_gradient", "hero_gradient", "accent_gradient"],
  },
] satisfies InspectorSection[]);

export const OPEN_SECTIONS_KEY = "morvela_text_sections";

const sectionIds = new Set<string>(INSPECTOR_SECTIONS.map((s) => s.id));

/** The stored open sections, unknown ids dropped; empty when absent or unreadable. */
export function readOpenSections(storage: ReadStorage | null): SectionId[] {
  const text = readItem(storage, OPEN_SECTIONS_KEY);
  if (text === null) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed)
      ? parsed.filter((id): id is SectionId => typeof id === "string" && sectionIds.has(id))
      : [];
  } catch {
    return [];
  }
}

export function storeOpenSections(storage: WriteStorage | null, open: readonly SectionId[]): void {
  writeItem(storage, OPEN_SECTIONS_KEY, JSON.stringify(open));
}

export function toggleSection(open: readonly SectionId[], id: SectionId): SectionId[] {
  return open.includes(id) ? open.filter((s) => s !== id) : [...open, id];
}

/** Equal when identical; unequal when only one is absent; otherwise compared by their JSON texts. */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  const absentA = a === undefined || a === null;
  const absentB = b === undefined || b === null;
  if (absentA || absentB) return absentA && absentB;
  return JSON.stringify(a) === JSON.stringify(b);
}

/** Whether any of the section's fields differs from the baseline; never without a baseline. */
export function sectionChanged(
  style: CaptionStyle,
  baseline: CaptionStyle | null | undefined,
  section: InspectorSection,
): boolean {
  if (!baseline) return false;
  return section.fields.some((key) => !sameValue(style[key], baseline[key]));
}

/** The patch that gives every field of the section the baseline's value, absent ones removed. */
export function resetPatch(baseline: CaptionStyle, section: InspectorSection): StylePatch {
  const patch: Record<string, unknown> = {};
  for (const key of section.fields) patch[key] = baseline[key] ?? undefined;
  return patch as StylePatch;
}
