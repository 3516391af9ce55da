// The editor's right-hand panel: the template grid with its search, chips,
// favourites, recent list and save row, and the style inspector in its
// "Customize" tab.
import { useCallback, useMemo, useRef, useState } from "react";
import { Icon } from "../controls/Icon";
import { SegmentedControl } from "../controls/SegmentedControl";
import { useCaptionFonts } from "../fonts/captionFonts";
import { StyleInspector } from "../inspector/StyleInspector";
import type { FontCommands } from "../inspector/fontActions";
import { useStore } from "../lib/useStore";
import type { Caption } from "../model/captions";
import { useConfirm } from "../shell/ConfirmProvider";
import { templateStyleOf, type CaptionStyle, type StylePatch } from "../style/captionStyle";
import { BUILT_IN_TEMPLATES, type CaptionTemplate } from "../templates/builtIn";
import {
  ALL_CATEGORY,
  GALLERY_CATEGORIES,
  GalleryStore,
  MINE_CATEGORY,
  RECENT_CATEGORY,
  categoryCounts,
  galleryGrid,
  isBuiltInName,
} from "./galleryStore";
import { SAVED_NAME_LIMIT } from "./savedTemplates";
import { TemplateGrid } from "./TemplateGrid";
import "./TemplateGallery.css";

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

type Tab = "templates" | "text";

const TARGETS = [
  { value: "all" as const, label: "All captions" },
  { value: "line" as const, label: "This line only" },
];

function LineNote({ text, action, onAction }: { text: string; action: string; onAction: () => void }) {
  return (
    <div className="rpanel__note">
      <span>{text}</span>
      <button type="button" className="btn btn--sm btn--soft" onClick={onAction}>
        {action}
      </button>
    </div>
  );
}

function SelectionBox(p: TemplateGalleryProps) {
  const { selectedCaption: index, selectedLine: line, target } = p;
  if (index === null || !line) {
    return (
      <div className="rpanel__applies">
        <p className="rpanel__applies-text">
          Applies to <b>all captions</b>. Click a line on the timeline to style just that line.
        </p>
        {target === "line" && (
          <LineNote
            text="Dragging moves one line at a time"
            action="Move all"
            onAction={() => p.onTargetChange("all")}
          />
        )}
      </div>
    );
  }
  const first = line.words[0];
  return (
    <div className="rpanel__applies rpanel__applies--line">
      <div className="rpanel__line-head">
        <span className="rpanel__line-no">Line {index + 1}</span>
        <span className="rpanel__line-text" title={line.text}>
          “{line.text}”
        </span>
        <button
          type="button"
          className="rpanel__icon-btn"
          title="Deselect the line (Esc)"
          aria-label="Deselect the line"
          onClick={() => p.onDeselect()}
        >
          <Icon name="close" size={13} />
        </button>
      </div>
      <SegmentedControl value={target} options={TARGETS} onChange={p.onTargetChange} stretch />
      {first?.line_style && (
        <LineNote text="◆ This line has its own template" action="Clear" onAction={() => p.onClearLineStyle(index)} />
      )}
      {first?.line_pos && (
        <LineNote
          text="◆ This line has its own position"
          action="Reset"
          onAction={() => p.onResetLinePosition(index)}
        />
      )}
      {target === "line" && !first?.line_pos && (
        <div className="rpanel__hint">Drag it in the preview to move this line only</div>
      )}
    </div>
  );
}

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

export function TemplateGallery(props: TemplateGalleryProps) {
  const { style, onStyleChange } = props;
  const [store] = useState(() => new GalleryStore());
  const saved = useStore(store, (s) => s.saved);
  const favourites = useStore(store, (s) => s.favourites);
  const recent = useStore(store, (s) => s.recent);
  const applied = useStore(store, (s) => s.applied);
  const fonts = useCaptionFonts();
  const confirm = useConfirm();

  const [tab, setTab] = useState<Tab>("templates");
  const [category, setCategory] = useState(ALL_CATEGORY);
  const [search, setSearch] = useState("");
  const [favouritesOnly, setFavouritesOnly] = useState(false);
  const [nameField, setNameField] = useState<string | null>(null);

  // The latest props, so the card callbacks stay the same function and the cards do not redraw.
  const latest = useRef(props);
  latest.current = props;

  const templates = useMemo(() => [...saved, ...BUILT_IN_TEMPLATES], [saved]);
  const counts = useMemo(() => categoryCounts(templates), [templates]);
  const grid = useMemo(
    () => galleryGrid(templates, { category, search, favouritesOnly, favourites, recent }),
    [templates, category, search, favouritesOnly, favourites, recent],
  );
  const favouriteSet = useMemo(() => new Set(favourites), [favourites]);
  const baseline = useMemo(() => {
    const t = applied === null ? undefined : templates.find((x) => x.name === applied);
    return t ? templateStyleOf(t.style) : null;
  }, [applied, templates]);

  const apply = useCallback(
    (t: CaptionTemplate) => {
      const p = latest.current;
      const toLine = p.target === "line" && p.selectedCaption !== null && p.selectedLine !== null;
      store.applied(t.name, !toLine);
      if (toLine) p.onLineStyle(p.selectedCaption!, { ...t.style });
      else p.onStyleChange(templateStyleOf(t.style));
    },
    [store],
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

  const trimmed = (nameField ?? "").trim();
  const builtInName = trimmed !== "" && isBuiltInName(trimmed);
  const replaces = store.savedNamed(trimmed) !== undefined;
  const canSave = trimmed !== "" && !builtInName;
  const save = () => {
    if (!canSave) return;
    store.save(trimmed, style);
    setNameField(null);
    setCategory(MINE_CATEGORY);
  };

  return (
    <div className="rpanel">
      <div className="rpanel__tabs" role="tablist">
        {(
          [
            ["templates", "Templates"],
            ["text", "Customize"],
          ] as [Tab, string][]
        ).map(([id, label]) => (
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
      {tab === "text" ? (
        <div className="rpanel__scroll">
          <StyleInspector
            style={style}
            onStyleChange={onStyleChange}
            fonts={fonts}
            baseline={baseline}
            fontCommands={props.fontCommands}
          />
        </div>
      ) : (
        <>
          <div className="rpanel__filters">
            <div className="rpanel__search-row">
              <div className="rpanel__search">
                <Icon name="search" size={14} />
                <input
                  className="rpanel__search-input"
                  type="search"
                  aria-label="Search templates"
                  placeholder={`Search ${templates.length} templates…`}
                  value={search}
                  onChange={(e) => setSearch(e.currentTarget.value)}
                />
                {search !== "" && (
                  <button
                    type="button"
                    className="rpanel__icon-btn"
                    aria-label="Clear search"
                    title="Clear search"
                    onClick={() => setSearch("")}
                  >
                    <Icon name="close" size={12} />
                  </button>
                )}
              </div>
              <button
                type="button"
                className={favouritesOnly ? "rpanel__fav-only rpanel__fav-only--on" : "rpanel__fav-only"}
                title={favouritesOnly ? "Show all templates" : "Show favourites only"}
                aria-label={favouritesOnly ? "Show all templates" : "Show favourites only"}
                aria-pressed={favouritesOnly}
                onClick={() => setFavouritesOnly((on) => !on)}
              >
                <Icon name="heart" size={14} filled={favouritesOnly} />
              </button>
            </div>
            <div className="rpanel__chips">
              {GALLERY_CATEGORIES.map((c) => {
                const n = counts.get(c);
                return (
                  <button
                    key={c}
                    type="button"
                    className={c === category ? "rpanel__chip rpanel__chip--on" : "rpanel__chip"}
                    aria-pressed={c === category}
                    onClick={() => setCategory(c)}
                  >
                    {c}
                    {typeof n === "number" && <span className="rpanel__chip-count">{n}</span>}
                  </button>
                );
              })}
            </div>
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
      )}
      {nameField !== null && (
        <div className="rpanel__save">
          <div className="rpanel__save-row">
            <input
              className="input"
              aria-label="Template name"
              placeholder="Name this template…"
              maxLength={SAVED_NAME_LIMIT}
              autoFocus
              value={nameField}
              onChange={(e) => setNameField(e.currentTarget.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  save();
                } else if (e.key === "Escape") {
                  e.preventDefault();
                  e.stopPropagation();
                  setNameField(null);
                }
              }}
            />
            <button type="button" className="btn btn--sm btn--accent" disabled={!canSave} onClick={save}>
              {replaces ? "Replace" : "Save"}
            </button>
            <button type="button" className="btn btn--sm btn--ghost" onClick={() => setNameField(null)}>
              Cancel
            </button>
          </div>
          {builtInName && <div className="rpanel__save-hint">A built-in template already uses that name.</div>}
        </div>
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
