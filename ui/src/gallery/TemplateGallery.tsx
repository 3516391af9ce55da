// The editor's right-hand panel: the tab bar, the section of the tab shown
// (one component each, keyed by its id: the template grid with its search,
// chips, favourites and recent list, or the style inspector), and the save
// row. The panel keeps the grid's filter, so it outlasts a visit to the
// other tab, and the name being typed.
import { useMemo, useState, type ComponentType } from "react";
import { Icon } from "../controls/Icon";
import { useCaptionFonts } from "../fonts/captionFonts";
import { useStore } from "../lib/useStore";
import { allTemplates } from "./savedTemplates";
import { ALL_CATEGORY, GalleryStore, MINE_CATEGORY } from "./galleryStore";
import { SaveRow } from "./SaveRow";
import { CustomizeSection } from "./sections/CustomizeSection";
import {
  GALLERY_SECTIONS,
  type ApplyTarget,
  type GallerySectionId,
  type GallerySectionProps,
  type TemplateGalleryProps,
} from "./sections/gallerySections";
import { TemplatesSection } from "./sections/TemplatesSection";
import "./TemplateGallery.css";

export type { ApplyTarget, TemplateGalleryProps };

const SECTION_VIEWS: Record<GallerySectionId, ComponentType<GallerySectionProps>> = {
  templates: TemplatesSection,
  customize: CustomizeSection,
};

export function TemplateGallery(props: TemplateGalleryProps) {
  const [store] = useState(() => new GalleryStore());
  const saved = useStore(store, (s) => s.saved);
  const fonts = useCaptionFonts();

  const [tab, setTab] = useState<GallerySectionId>("templates");
  const [category, setCategory] = useState(ALL_CATEGORY);
  const [search, setSearch] = useState("");
  const [favouritesOnly, setFavouritesOnly] = useState(false);
  const [nameField, setNameField] = useState<string | null>(null);

  const templates = useMemo(() => allTemplates(saved), [saved]);
  const sectionProps: GallerySectionProps = {
    ...props,
    store,
    templates,
    fonts,
    category,
    onCategoryChange: setCategory,
    search,
    onSearchChange: setSearch,
    favouritesOnly,
    onToggleFavouritesOnly: () => setFavouritesOnly((on) => !on),
  };
  const Section = SECTION_VIEWS[tab];

  return (
    <div className="rpanel">
      <div className="rpanel__tabs" role="tablist">
        {GALLERY_SECTIONS.map(({ id, label }) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={tab === id ? "rpanel__tab rpanel__tab--on" : "rpanel__tab"}
            onClick={() => setTab(id)}
          >
            {label}
          </button>
        ))}
      </div>
      <Section key={tab} {...sectionProps} />
      {nameField !== null && (
        <SaveRow
          store={store}
          style={props.style}
          name={nameField}
          onNameChange={setNameField}
          onClose={() => setNameField(null)}
          onSaved={() => {
            setNameField(null);
            setCategory(MINE_CATEGORY);
          }}
        />
      )}
      <div className="rpanel__footer">
        <button
          type="button"
          className="btn btn--sm btn--soft"
          title="Save the current caption style as a template of your own"
          onClick={() => setNameField((f) => (f === null ? "" : null))}
        >
          <Icon name="star" size={13} />
          Save style
        </button>
        <span className="rpanel__footer-note">Click a template to apply it</span>
      </div>
    </div>
  );
}
