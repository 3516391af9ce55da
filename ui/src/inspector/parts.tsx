// The inspector's small building blocks: labelled rows, the percent slider,
// the case, italic and weight row, and the font list with its actions.
import type { ReactNode } from "react";
import { Checkbox } from "../controls/FormControls";
import type { FontInfo } from "../lib/commands";
import { quoteFamily } from "../engine/fontFamilies";
import type { FontWeight, LetterCase } from "../style/captionStyle";

/** A CSS font-family value for one family with a plain fallback; the name only ever travels as a quoted string. */
export const familyCss = (family: string) => `${quoteFamily(family)}, sans-serif`;

export function Row({ label, hint, children }: { label: ReactNode; hint?: ReactNode; children?: ReactNode }) {
  return (
    <div className="insp-row">
      <div className="insp-row__label">{label}</div>
      {children}
      {hint ? <div className="insp-row__hint">{hint}</div> : null}
    </div>
  );
}

export interface RangeProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  display: string;
  onChange: (position: number) => void;
}

export function Range({ label, value, min, max, step = 1, display, onChange }: RangeProps) {
  return (
    <div className="insp-range">
      <input
        type="range"
        className="range"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(e) => onChange(Number(e.currentTarget.value))}
      />
      <span className="insp-range__value">{display}</span>
    </div>
  );
}

/** A range over a fraction shown in percent: the position is the value × 100, a move sends position / 100. */
export function PercentSlider({
  label,
  value,
  min = 0,
  max,
  onChange,
}: {
  label: string;
  value: number;
  min?: number;
  max: number;
  onChange: (v: number) => void;
}) {
  const position = Math.round((Number.isFinite(value) ? value : 0) * 100);
  return (
    <Range
      label={label}
      value={position}
      min={min}
      max={max}
      display={`${position}%`}
      onChange={(p) => onChange(p / 100)}
    />
  );
}

const CASES: [LetterCase, string][] = [
  ["none", "Aa"],
  ["upper", "AA"],
  ["lower", "aa"],
];

const WEIGHTS: [FontWeight, string][] = [
  ["normal", "Regular"],
  ["bold", "Bold"],
  ["black", "Black"],
];

export interface CaseWeightProps {
  textCase: LetterCase;
  italic: boolean;
  weight: FontWeight;
  onCase: (c: LetterCase) => void;
  onItalic: (on: boolean) => void;
  onWeight: (w: FontWeight) => void;
}

export function CaseWeightRow({ textCase, italic, weight, onCase, onItalic, onWeight }: CaseWeightProps) {
  return (
    <div className="insp-case">
      <div className="insp-case__group">
        {CASES.map(([value, label]) => (
          <button
            key={value}
            type="button"
            className={value === textCase ? "insp-chip insp-chip--on" : "insp-chip"}
            title={`Letter case: ${label}`}
            aria-pressed={value === textCase}
            onClick={() => onCase(value)}
          >
            {label}
          </button>
        ))}
      </div>
      <button
        type="button"
        className={italic ? "insp-chip insp-chip--on" : "insp-chip"}
        title="Italic"
        aria-pressed={italic}
        onClick={() => onItalic(!italic)}
      >
        <i>I</i>
      </button>
      <select
        className="input insp-case__weight"
        title="Font weight"
        aria-label="Font weight"
        value={weight}
        onChange={(e) => onWeight(e.currentTarget.value as FontWeight)}
      >
        {WEIGHTS.map(([value, label]) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
      </select>
    </div>
  );
}

function FontOption({ font }: { font: FontInfo }) {
  return (
    <option value={font.family_name} style={{ fontFamily: familyCss(font.family_name) }}>
      {font.name}
    </option>
  );
}

/** The user's fonts first under "Your fonts", then all the others in list order. */
export function FontOptions({ fonts }: { fonts: readonly FontInfo[] }) {
  const own = fonts.filter((f) => f.custom);
  const other = fonts.filter((f) => !f.custom);
  return (
    <>
      {own.length > 0 && (
        <optgroup label="Your fonts">
          {own.map((f) => (
            <FontOption key={f.path} font={f} />
          ))}
        </optgroup>
      )}
      {other.map((f) => (
        <FontOption key={f.path} font={f} />
      ))}
    </>
  );
}

export function FontSelect({
  label,
  value,
  fonts,
  onChange,
}: {
  label: string;
  value: string;
  fonts: readonly FontInfo[];
  onChange: (family: string) => void;
}) {
  const listed = fonts.some((f) => f.family_name === value);
  return (
    <select
      className="input insp-font"
      aria-label={label}
      value={value}
      style={{ fontFamily: familyCss(value) }}
      onChange={(e) => onChange(e.currentTarget.value)}
    >
      {/* A family the list does not carry (removed, or from another machine) still shows as chosen. */}
      {!listed && <option value={value}>{value}</option>}
      <FontOptions fonts={fonts} />
    </select>
  );
}

export interface FontActionsProps {
  fontName: string;
  fonts: readonly FontInfo[];
  importing: boolean;
  onAdd: () => void;
  onRemove: (font: FontInfo) => void;
}

export function FontActions({ fontName, fonts, importing, onAdd, onRemove }: FontActionsProps) {
  const own = fonts.find((f) => f.custom && f.family_name === fontName);
  return (
    <div className="insp-font-actions">
      <button type="button" className="btn btn--sm btn--soft" disabled={importing} onClick={onAdd}>
        {importing ? "Adding…" : "Add font…"}
      </button>
      {own && (
        <button
          type="button"
          className="btn btn--sm btn--danger-soft"
          disabled={importing}
          onClick={() => onRemove(own)}
        >
          Remove
        </button>
      )}
    </div>
  );
}

export function Check({
  label,
  checked,
  onChange,
  hint,
}: {
  label: string;
  checked: boolean;
  onChange: (on: boolean) => void;
  hint?: ReactNode;
}) {
  return (
    <div className="insp-check">
      <Checkbox className="insp-check__line" label={label} checked={checked} onChange={onChange} />
      {hint ? <div className="insp-row__hint">{hint}</div> : null}
    </div>
  );
}
