// A small live preview of a template's look, drawn with the page's own text
// styling, with its name, favourite button and, for saved ones, delete.
import { memo, type CSSProperties } from "react";
import { Icon } from "../controls/Icon";
import { IconButton } from "../controls/IconButton";
import type { CaptionTemplate } from "../templates/builtIn";
import { accentLook, cardBackground, cardSample, heroLook, mainLook, spokenLook, type Css } from "./cardLook";
import "./TemplateCard.css";

export interface TemplateCardProps {
  template: CaptionTemplate;
  applied?: boolean;
  favourite?: boolean;
  onApply: (template: CaptionTemplate) => void;
  onToggleFavourite?: (name: string) => void;
  /** Given for saved templates only. */
  onDelete?: (name: string) => void;
}

const css = (c: Css) => c as CSSProperties;

function CardSampleText({ template }: { template: CaptionTemplate }) {
  const s = template.style;
  const kind = cardSample(s.caption_layout);
  const main = css(mainLook(s));
  if (kind === "line") {
    return (
      <div className="tcard__line" style={main}>
        i'm <span style={css(spokenLook(s))}>back</span>
      </div>
    );
  }
  return (
    <>
      <div className="tcard__line" style={main}>
        {kind === "hero" ? "make" : "your"}
      </div>
      <div className="tcard__line" data-sample={kind} style={css(kind === "hero" ? heroLook(s) : accentLook(s))}>
        {kind === "hero" ? "IMPACT" : "captions"}
      </div>
    </>
  );
}

export const TemplateCard = memo(function TemplateCard({
  template,
  applied = false,
  favourite = false,
  onApply,
  onToggleFavourite,
  onDelete,
}: TemplateCardProps) {
  const bg = cardBackground(template.style);
  return (
    <div className="tcard-cell" data-template={template.name}>
      <button
        type="button"
        className={applied ? "tcard tcard--applied" : "tcard"}
        title={template.description}
        onClick={() => onApply(template)}
      >
        <div
          className="tcard__stage"
          style={{ ...css(bg), direction: template.style.rtl ? "rtl" : undefined }}
          dir={template.style.rtl ? "rtl" : undefined}
        >
          <CardSampleText template={template} />
        </div>
        {applied && (
          <span className="tcard__check" aria-label="Applied">
            <Icon name="check" size={12} strokeWidth={2.6} />
          </span>
        )}
      </button>
      <div className="tcard__meta">
        <span className="tcard__name" title={template.name}>
          {template.name}
        </span>
        {onDelete && (
          <IconButton
            icon="trash"
            size={13}
            className="tcard__icon-btn tcard__delete"
            title="Delete this saved template"
            aria-label={`Delete ${template.name}`}
            onClick={() => onDelete(template.name)}
          />
        )}
        {onToggleFavourite && (
          <IconButton
            icon="heart"
            size={13}
            filled={favourite}
            className={favourite ? "tcard__icon-btn tcard__fav tcard__fav--on" : "tcard__icon-btn tcard__fav"}
            title={favourite ? "Remove from favourites" : "Add to favourites"}
            aria-label={favourite ? `Remove ${template.name} from favourites` : `Add ${template.name} to favourites`}
            aria-pressed={favourite}
            onClick={() => onToggleFavourite(template.name)}
          />
        )}
      </div>
    </div>
  );
});
