// The template panel's tabs in their order, as its tab bar lists them, and
// what the panel hands each tab's section.
import type { FontInfo } from "../../lib/commands";
import type { Caption } from "../../model/captions";
import type { CaptionStyle, StylePatch } from "../../style/captionStyle";
import type { CaptionTemplate } from "../../templates/builtIn";
import type { FontCommands } from "../../inspector/fontActions";
import type { GalleryStore } from "../galleryStore";

export type ApplyTarget = "all" | "line";

export interface TemplateGalleryProps {
  style: CaptionStyle;
  onStyleChange: (patch: StylePatch) => void;
  /** The selected caption's index, or null. */
  selectedCaption: number | null;
  /** The selected caption itself, or null. */
  selectedLine: Caption | null;
  target: ApplyTarget;
  onTargetChange: (target: ApplyTarget) => void;
  onLineStyle: (index: number, style: Partial<CaptionStyle>) => void;
  onClearLineStyle: (index: number) => void;
  onResetLinePosition: (index: number) => void;
  onDeselect: () => void;
  /** For tests: the font commands the inspector uses. */
  fontCommands?: FontCommands;
}

export const GALLERY_SECTIONS = [
  { id: "templates", label: "Templates" },
  { id: "customize", label: "Customize" },
] as const;

export type GallerySectionId = (typeof GALLERY_SECTIONS)[number]["id"];

/**
 * The panel's props, its store and templates, and the grid's filter, which
 * the panel keeps so that it outlasts a visit to the other tab.
 */
export interface GallerySectionProps extends TemplateGalleryProps {
  store: GalleryStore;
  /** The saved templates, then the built-in ones. */
  templates: readonly CaptionTemplate[];
  /** The caption fonts, for the inspector. */
  fonts: readonly FontInfo[];
  category: string;
  onCategoryChange: (category: string) => void;
  search: string;
  onSearchChange: (search: string) => void;
  favouritesOnly: boolean;
  onToggleFavouritesOnly: () => void;
}
