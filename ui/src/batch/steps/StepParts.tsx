// What every step of the batch page is made of: its heading, its cards, a
// labelled switch row, and the props each step is given.
import type { ReactNode } from "react";
import { FieldRow, Toggle } from "../../controls/FormControls";
import type { BatchSettings } from "../batchSettings";
import type { BatchFile, BatchStore } from "../batchStore";

export function StepHeading({ title, text }: { title: string; text: string }) {
  return (
    <div className="bstep__heading">
      <h2>{title}</h2>
      <p>{text}</p>
    </div>
  );
}

export function StepCard({
  title,
  meta,
  control,
  children,
}: {
  title: string;
  meta?: ReactNode;
  control?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <section className="bcard" data-card={title}>
      <header className="bcard__head">
        <span className="bcard__title">{title}</span>
        {meta !== undefined && meta !== null && meta !== "" && <span className="bcard__meta">{meta}</span>}
        {control && <span className="bcard__control">{control}</span>}
      </header>
      <div className="bcard__body">{children}</div>
    </section>
  );
}

export function ToggleRow({
  label,
  hint,
  checked,
  onChange,
}: {
  label: string;
  hint: string;
  checked: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <FieldRow label={label} hint={hint} inline>
      <Toggle checked={checked} onChange={onChange} label={label} />
    </FieldRow>
  );
}

export interface StepProps {
  store: BatchStore;
  files: readonly BatchFile[];
  settings: BatchSettings;
}
