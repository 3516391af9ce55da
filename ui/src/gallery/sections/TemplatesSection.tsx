// Templates: the search with the favourites filter, the category chips and
// the selection box over the grid of cards, or what the grid would show.
import { useCallback, useMemo } from "react";
import { Icon } from "../../controls/Icon";
import { IconButton } from "../../controls/IconButton";
import { SearchField, type SearchFieldLook } from "../../controls/SearchField";
import { useLatest } from "../../lib/useLatest";
import { useStore } from "../../lib/useStore";
import { useConfirm } from "../../shell/ConfirmProvider";
import { templateStyleOf } from "../../style/captionStyle";
import type { CaptionTemplate } from "../../templates/builtIn";
import { GALLERY_CATEGORIES, MINE_CATEGORY, RECENT_CATEGORY, categoryCounts, galleryGrid } from "../galleryStore";
import { SelectionBox } from "../SelectionBox";
import { TemplateGrid } from "../TemplateGrid";
import type { GallerySectionProps } from "./gallerySections";

function EmptyGrid({ category, search }: { category: string; search: string }) {
  let title = "No templates match";
  let text = "Try another category, or clear the search.";
  if (search === "" && category === MINE_CATEGORY) {
    title = "No saved templates yet";
    text = 'Set up a look you like, then press "Save style" below to keep it here.';
  } else if (search === "" && category === RECENT_CATEGORY) {
    title = "Nothing used yet";
    text = "Templates you apply show up here, newest first.";
  }
  return (
    <div className="rpanel__empty">
      <Icon name="search" size={22} />
      <div className="rpanel__empty-title">{title}</div>
      <div className="rpanel__empty-text">{text}</div>
    </div>
  );
}

/** The panel's own look for the search field. */
const SEARCH_LOOK: SearchFieldLook = {
  box: "rpanel__search",
  input: "rpanel__search-input",
  clear: "rpanel__icon-btn",
};

function SearchRow({ templates, search, onSearchChange, favouritesOnly, onToggleFavouritesOnly }: GallerySectionProps) {
  return (
    <div className="rpanel__search-row">
      <SearchField
        look={SEARCH_LOOK}
        type="search"
        label="Search templates"
        placeholder={`Search ${templates.length} templates…`}
        value={search}
        onChange={onSearchChange}
      />
      <IconButton
        icon="heart"
        size={14}
        filled={favouritesOnly}
        className={favouritesOnly ? "rpanel__fav-only rpanel__fav-only--on" : "rpanel__fav-only"}
        title={favouritesOnly ? "Show all templates" : "Show favourites only"}
        aria-label={favouritesOnly ? "Show all templates" : "Show favourites only"}
        aria-pressed={favouritesOnly}
        onClick={onToggleFavouritesOnly}
      />
    </div>
  );
}

function CategoryChips({ templates, category, onCategoryChange }: GallerySectionProps) {
  const counts = useMemo(() => categoryCounts(templates), [templates]);
  return (
    <div className="rpanel__chips">
      {GALLERY_CATEGORIES.map((c) => {
        const n = counts.get(c);
        return (
          <button
            key={c}
            type="button"
            className={c === category ? "rpanel__chip rpanel__chip--on" : "rpanel__chip"}
            aria-pressed={c === category}
            onClick={() => onCategoryChange(c)}
          >
            {c}
            {typeof n === "number" && <span className="rpanel__chip-count">{n}</span>}
          </button>
        );
      })}
    </div>
  );
}

export function TemplatesSection(props: GallerySectionProps) {
  const { store, templates, category, search, favouritesOnly } = props;
  const favourites = useStore(store, (s) => s.favourites);
  const recent = useStore(store, (s) => s.recent);
  const applied = useStore(store, (s) => s.applied);
  const confirm = useConfirm();

  // The latest props, so the card callbacks stay the same function and the cards do not redraw.
  const latest = useLatest(props);

  const grid = useMemo(
    () => galleryGrid(templates, { category, search, favouritesOnly, favourites, recent }),
    [templates, category, search, favouritesOnly, favourites, recent],
  );
  const favouriteSet = useMemo(() => new Set(favourites), [favourites]);

  const apply = useCallback(
    (t: CaptionTemplate) => {
      const p = latest.current;
      const toLine = p.target === "line" && p.selectedCaption !== null && p.selectedLine !== null;
      store.applied(t.name, !toLine);
      if (toLine) p.onLineStyle(p.selectedCaption!, { ...t.style });
      else p.onStyleChange(templateStyleOf(t.style));
    },
    [latest, store],
  );
  const toggleFavourite = useCallback((name: string) => store.toggleFavourite(name), [store]);
  const remove = useCallback(
    async (name: string) => {
      const yes = await confirm({
        title: `Delete ${name}?`,
        message: "The saved template goes for good. Captions already styled with it keep their look.",
        confirmLabel: "Delete",
        variant: "danger",
      });
      if (yes) store.remove(name);
    },
    [store, confirm],
  );

  return (
    <>
      <div className="rpanel__filters">
        <SearchRow {...props} />
        <CategoryChips {...props} />
        <SelectionBox {...props} />
      </div>
      <div className="rpanel__scroll">
        {grid.length === 0 ? (
          <EmptyGrid category={category} search={search.trim()} />
        ) : (
          <TemplateGrid
            grid={grid}
            applied={applied}
            favourites={favouriteSet}
            onApply={apply}
            onToggleFavourite={toggleFavourite}
            onDelete={remove}
          />
        )}
      </div>
    </>
  );
}
