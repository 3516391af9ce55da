// The settings kit: section navigation with scroll tracking, and the section
// and row frames. Other views build their own settings-like pages from it.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { Icon, type IconName } from "../../controls/Icon";
import { activeSection } from "./settingsText";
import "./settingsKit.css";

export interface SectionItem {
  id: string;
  label: string;
  icon: IconName;
}

export const sectionElementId = (id: string) => `section-${id}`;

/** Tracks which section of a scrolling container is in view, and scrolls one into view. */
export function useSectionScroll(sections: readonly { id: string }[]) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const [active, setActive] = useState(sections[0]?.id ?? "");
  const key = sections.map((s) => s.id).join("|");

  useEffect(() => {
    const box = scrollRef.current;
    if (!box) return;
    const ids = key ? key.split("|") : [];
    const track = () => {
      const rect = box.getBoundingClientRect();
      const tops = ids.map((id) => document.getElementById(sectionElementId(id))?.getBoundingClientRect().top ?? null);
      const next = activeSection(ids, tops, {
        top: rect.top,
        scrollTop: box.scrollTop,
        clientHeight: box.clientHeight,
        scrollHeight: box.scrollHeight,
      });
      if (next !== null) setActive(next);
    };
    track();
    box.addEventListener("scroll", track, { passive: true });
    return () => box.removeEventListener("scroll", track);
  }, [key]);

  const jumpTo = useCallback((id: string) => {
    const box = scrollRef.current;
    const el = document.getElementById(sectionElementId(id));
    if (!box || !el) return;
    const top = el.getBoundingClientRect().top - box.getBoundingClientRect().top + box.scrollTop - 20;
    box.scrollTo({ top, behavior: "smooth" });
  }, []);

  return { scrollRef, active, jumpTo };
}

export function SettingsNav({
  items,
  active,
  onJump,
  label,
}: {
  items: readonly SectionItem[];
  active: string;
  onJump: (id: string) => void;
  label: string;
}) {
  return (
    <nav className="settings-nav" aria-label={label}>
      {items.map((item) => (
        <button
          key={item.id}
          type="button"
          className={item.id === active ? "settings-nav__item settings-nav__item--active" : "settings-nav__item"}
          aria-current={item.id === active ? "true" : undefined}
          onClick={() => onJump(item.id)}
        >
          <Icon name={item.icon} size={14} />
          {item.label}
        </button>
      ))}
    </nav>
  );
}

export function SettingsSection({
  id,
  title,
  description,
  action,
  children,
}: {
  id: string;
  title: string;
  description?: ReactNode;
  action?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <section className="settings-section" id={sectionElementId(id)} data-section={id}>
      <header className="settings-section__head">
        <div>
          <h2 className="settings-section__title">{title}</h2>
          {description && <div className="settings-section__desc">{description}</div>}
        </div>
        {action && <div className="settings-section__action">{action}</div>}
      </header>
      {children && <div className="settings-section__rows">{children}</div>}
    </section>
  );
}

export function SettingsRow({
  title,
  description,
  children,
}: {
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className="settings-row" data-settings-row="">
      <div className="settings-row__text">
        <div className="settings-row__title">{title}</div>
        {description && <div className="settings-row__desc">{description}</div>}
      </div>
      <div className="settings-row__control">{children}</div>
    </div>
  );
}

/** A full-width row (lists, statistics) that the search treats like any other row. */
export function SettingsFlushRow({ children, className }: { children?: ReactNode; className?: string }) {
  return (
    <div
      className={className ? `settings-row settings-row--flush ${className}` : "settings-row settings-row--flush"}
      data-settings-row=""
    >
      {children}
    </div>
  );
}

/**
 * Shows and hides sections and rows by a search text over what they contain
 * (every option of their selects included); gives whether nothing matched.
 */
export function applySettingsFilter(container: HTMLElement, query: string): boolean {
  const q = query.trim().toLowerCase();
  const textOf = (el: Element) => searchableText(el).toLowerCase();
  let anyHit = false;
  for (const section of container.querySelectorAll<HTMLElement>("[data-section]")) {
    const sectionHit = !q || textOf(section).includes(q);
    const head = section.querySelector(".settings-section__head");
    const headHit = !q || (head !== null && textOf(head).includes(q));
    const rows = [...section.querySelectorAll<HTMLElement>("[data-settings-row]")];
    const rowHits = new Set(rows.filter((row) => q !== "" && textOf(row).includes(q)));
    const showAll = !q || headHit || rowHits.size === 0;
    for (const row of rows) row.hidden = !(showAll || rowHits.has(row));
    section.hidden = !sectionHit;
    anyHit = anyHit || sectionHit;
  }
  return !anyHit;
}

// The text a person could find in an element: hidden rows count too (the
// search decides afresh each time), as do the options of every select.
function searchableText(el: Element): string {
  return el.textContent ?? "";
}
