// The captions step: the template every export gets, its lines and place,
// and the clean-ups applied where captions are shown.
import { useMemo, useState } from "react";
import { FieldRow, Stepper } from "../../controls/FormControls";
import { SearchField } from "../../controls/SearchField";
import { SegmentedControl } from "../../controls/SegmentedControl";
import { TemplateCard } from "../../gallery/TemplateCard";
import { favouritesFirst } from "../../gallery/savedTemplates";
import { useFavourites } from "../../gallery/useFavourites";
import type { CaptionPosition } from "../../style/captionStyle";
import type { CaptionTemplate } from "../../templates/builtIn";
import { StepCard, StepHeading, ToggleRow, type StepProps } from "./StepParts";

function categoriesOf(templates: readonly CaptionTemplate[]): string[] {
  return ["All", ...new Set(templates.map((t) => t.category))];
}

export function CaptionsStep({ store, settings }: StepProps) {
  const set = store.updateSettings;
  const templates = store.templates;
  const [favourites, toggleFavourite] = useFavourites();
  const [search, setSearch] = useState("");
  const [category, setCategory] = useState("All");
  const shown = useMemo(() => {
    const q = search.trim().toLowerCase();
    const list = templates.filter(
      (t) =>
        (category === "All" || t.category === category) &&
        (q === "" || t.name.toLowerCase().includes(q) || t.description.toLowerCase().includes(q)),
    );
    return favouritesFirst(list, favourites);
  }, [templates, search, category, favourites]);
  const chosen = settings.template === null ? undefined : templates.find((t) => t.name === settings.template);
  const positions: { value: "template" | CaptionPosition; label: string }[] = [
    { value: "template", label: "Template" },
    { value: "top", label: "Top" },
    { value: "center", label: "Middle" },
    { value: "bottom", label: "Bottom" },
  ];
  return (
    <div className="bstep" data-step="captions">
      <StepHeading
        title="Captions"
        text="The look every export gets. You can still change any one project in the editor afterwards."
      />
      <StepCard
        title="Template"
        meta={chosen ? chosen.name : "Default look"}
        control={
          settings.template !== null && (
            <button type="button" className="btn btn--sm btn--ghost" onClick={() => set({ template: null })}>
              Use default
            </button>
          )
        }
      >
        <SearchField
          type="search"
          label="Search templates"
          placeholder="Search templates"
          value={search}
          onChange={setSearch}
        />
        <div className="bchips">
          {categoriesOf(templates).map((c) => (
            <button
              key={c}
              type="button"
              className={c === category ? "chip bchip bchip--on" : "chip chip--quiet bchip"}
              onClick={() => setCategory(c)}
            >
              {c}
            </button>
          ))}
        </div>
        <div className="btemplates">
          {shown.map((t) => (
            <TemplateCard
              key={t.name}
              template={t}
              applied={t.name === settings.template}
              favourite={favourites.includes(t.name)}
              onApply={(x) => set({ template: x.name })}
              onToggleFavourite={toggleFavourite}
            />
          ))}
        </div>
      </StepCard>
      <StepCard title="Lines">
        <ToggleRow
          label="Template's words per line"
          hint={settings.wordsPerCaption !== null ? "Off: your own count below" : "Each template sets its own"}
          checked={settings.wordsPerCaption === null}
          onChange={(on) => set({ wordsPerCaption: on ? null : 4 })}
        />
        {settings.wordsPerCaption !== null && (
          <FieldRow label="Words per line" inline>
            <Stepper
              value={settings.wordsPerCaption}
              min={1}
              max={12}
              onChange={(wordsPerCaption) => set({ wordsPerCaption })}
            />
          </FieldRow>
        )}
        <FieldRow label="Position" hint="Template keeps the template's own place">
          <SegmentedControl
            stretch
            value={settings.position ?? "template"}
            options={positions}
            onChange={(v) => set({ position: v === "template" ? null : v })}
          />
        </FieldRow>
      </StepCard>
      <StepCard title="Clean-ups" meta="Applied where captions are shown; the transcript is untouched">
        <ToggleRow
          label="Hide punctuation"
          hint="Drops . , ! ? and quotes"
          checked={settings.hidePunctuation}
          onChange={(hidePunctuation) => set({ hidePunctuation })}
        />
        <ToggleRow
          label="Hide emojis"
          hint="The words without any emojis"
          checked={settings.hideEmojis}
          onChange={(hideEmojis) => set({ hideEmojis })}
        />
        <ToggleRow
          label="Mask swear words"
          hint="Shows f**k (English)"
          checked={settings.maskProfanity}
          onChange={(maskProfanity) => set({ maskProfanity })}
        />
        <ToggleRow
          label="Add emojis"
          hint="After keywords: money 💰, fire 🔥"
          checked={settings.addEmojis}
          onChange={(addEmojis) => set({ addEmojis })}
        />
        <ToggleRow
          label="Close gaps"
          hint="Holds a caption until the next, across pauses up to 2 s"
          checked={settings.closeGaps}
          onChange={(closeGaps) => set({ closeGaps })}
        />
      </StepCard>
    </div>
  );
}
