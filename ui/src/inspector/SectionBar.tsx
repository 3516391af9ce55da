// One section of the inspector: its bar (icon, title, hint, the dot and Reset
// when it differs from the template) and, while open, its body.
import type { ReactNode } from "react";
import { Icon } from "../controls/Icon";
import type { InspectorSection } from "./sections";

export function SectionBar({
  section,
  open,
  changed,
  onToggle,
  onReset,
  children,
}: {
  section: InspectorSection;
  open: boolean;
  changed: boolean;
  onToggle: () => void;
  onReset: () => void;
  children: ReactNode;
}) {
  return (
    <section className={open ? "insp-section insp-section--open" : "insp-section"} data-section={section.id}>
      <div className="insp-section__bar">
        <button type="button" className="insp-section__head" aria-expanded={open} onClick={onToggle}>
          <span className="insp-section__tile">
            <Icon name={section.icon} size={15} />
          </span>
          <span className="insp-section__text">
            <span className="insp-section__title">
              {section.title}
              {changed && (
                <span
                  className="insp-section__dot"
                  title="Changed from the template"
                  aria-label="Changed from the template"
                />
              )}
            </span>
            <span className="insp-section__hint">{section.hint}</span>
          </span>
          <Icon name={open ? "chevron-up" : "chevron-down"} size={14} className="insp-section__chevron" />
        </button>
        {changed && (
          <button
            type="button"
            className="btn btn--sm btn--ghost insp-section__reset"
            title={`Put ${section.title.toLowerCase()} back as the template had it`}
            onClick={onReset}
          >
            Reset
          </button>
        )}
      </div>
      {open && <div className="insp-section__body">{children}</div>}
    </section>
  );
}
