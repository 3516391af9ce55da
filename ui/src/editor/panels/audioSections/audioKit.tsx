// What the Audio tab's cards share: the card with its title, line and head
// control.
import type { ReactNode } from "react";

export function AudioCard({
  title,
  meta,
  head,
  children,
}: {
  title: string;
  meta: string;
  head?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <section className="card audio-card">
      <div className="card__head audio-card__head">
        <div className="audio-card__titles">
          <span className="card__title">{title}</span>
          <span className="card__meta">{meta}</span>
        </div>
        {head}
      </div>
      {children}
    </section>
  );
}
