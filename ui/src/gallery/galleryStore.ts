// The template panel's lasting state: saved templates, favourites, the recent
// list and the template last applied to the whole video; and the plain rules
// that pick and order the grid.
import { Store } from "../lib/store";
import type { ReadStorage, WriteStorage } from "../lib/storage";
import type { CaptionStyle } from "../style/captionStyle";
import { BUILT_IN_TEMPLATES, TEMPLATE_CATEGORIES, type CaptionTemplate } from "../templates/builtIn";
import {
  FAVOURITES_KEY,
  RECENT_TEMPLATES_KEY,
  deleteSavedTemplate,
  favouritesFirst,
  loadSavedTemplates,
  pushRecent,
  readNames,
  saveTemplate,
  storeNames,
  toggleName,
} from "./savedTemplates";

export const ALL_CATEGORY = "All";
export const RECENT_CATEGORY = "Recent";
export const MINE_CATEGORY = "Mine";

/** The chips, in order. */
export const GALLERY_CATEGORIES: readonly string[] = Object.freeze([
  ALL_CATEGORY,
  RECENT_CATEGORY,
  MINE_CATEGORY,
  ...TEMPLATE_CATEGORIES,
]);

export interface GridFilter {
  category: string;
  search: string;
  favouritesOnly: boolean;
  favourites: readonly string[];
  recent: readonly string[];
}

/** The templates the grid shows, in the order it shows them. */
export function galleryGrid(templates: readonly CaptionTemplate[], f: GridFilter): CaptionTemplate[] {
  const q = f.search.trim().toLowerCase();
  const fav = new Set(f.favourites);
  const recentAt = new Map(f.recent.map((name, i) => [name, i] as const));
  const shown = templates.filter((t) => {
    if (f.category === RECENT_CATEGORY) {
      if (!recentAt.has(t.name)) return false;
    } else if (f.category !== ALL_CATEGORY && t.category !== f.category) return false;
    if (f.favouritesOnly && !fav.has(t.name)) return false;
    if (q !== "" && ![t.name, t.description, t.category].some((text) => text.toLowerCase().includes(q))) return false;
    return true;
  });
  if (f.category === RECENT_CATEGORY) return shown.sort((a, b) => recentAt.get(a.name)! - recentAt.get(b.name)!);
  return favouritesFirst(shown, f.favourites);
}

/** The count each chip shows: every template for "All", none for "Recent", the category's own otherwise. */
export function categoryCounts(templates: readonly CaptionTemplate[]): Map<string, number | null> {
  const counts = new Map<string, number | null>(GALLERY_CATEGORIES.map((c) => [c, 0]));
  counts.set(ALL_CATEGORY, templates.length);
  counts.set(RECENT_CATEGORY, null);
  for (const t of templates) {
    const n = counts.get(t.category);
    if (typeof n === "number" && t.category !== ALL_CATEGORY) counts.set(t.category, n + 1);
  }
  return counts;
}

const builtInNames = new Set(BUILT_IN_TEMPLATES.map((t) => t.name.toLowerCase()));

/** Whether a built-in template already has this name, trimmed, in any letter case. */
export function isBuiltInName(name: string): boolean {
  return builtInNames.has(name.trim().toLowerCase());
}

export interface GalleryState {
  saved: CaptionTemplate[];
  favourites: string[];
  recent: string[];
  /** The name of the template last applied to all captions from this panel. */
  applied: string | null;
}

type Storage = ReadStorage & WriteStorage;

export class GalleryStore extends Store<GalleryState> {
  /** `storage` undefined means the page's own; null means none (nothing read, nothing kept). */
  constructor(private readonly storage?: Storage | null) {
    super({
      saved: loadSavedTemplates(storage),
      favourites: readNames(FAVOURITES_KEY, storage),
      recent: readNames(RECENT_TEMPLATES_KEY, storage),
      applied: null,
    });
  }

  /** The saved template with this name in any letter case, if any. */
  savedNamed(name: string): CaptionTemplate | undefined {
    const key = name.trim().toLowerCase();
    return key === "" ? undefined : this.state.saved.find((t) => t.name.toLowerCase() === key);
  }

  toggleFavourite(name: string): void {
    const favourites = toggleName(this.state.favourites, name);
    storeNames(FAVOURITES_KEY, favourites, this.storage);
    this.setState({ favourites });
  }

  /** A template was applied: it heads the recent list, and becomes the applied one when it went to all captions. */
  applied(name: string, toAll: boolean): void {
    const recent = pushRecent(this.state.recent, name);
    storeNames(RECENT_TEMPLATES_KEY, recent, this.storage);
    this.setState(toAll ? { recent, applied: name } : { recent });
  }

  /** Saves the style under the trimmed name; gives false for an empty or built-in name. */
  save(name: string, style: Partial<CaptionStyle>): boolean {
    const trimmed = name.trim();
    if (trimmed === "" || isBuiltInName(trimmed)) return false;
    this.setState({ saved: saveTemplate(this.state.saved, trimmed, style, this.storage), applied: trimmed });
    return true;
  }

  /** Deletes the saved template named exactly `name` and drops it from the favourites. */
  remove(name: string): void {
    const saved = deleteSavedTemplate(this.state.saved, name, this.storage);
    const favourites = this.state.favourites.filter((n) => n !== name);
    storeNames(FAVOURITES_KEY, favourites, this.storage);
    this.setState({ saved, favourites });
  }
}
