// What the inspector's section bodies share: the props each is given, the
// caption's arrangement, a number with its fallback, the size slider and the
// highlight effect list.
import type { ReactNode } from "react";
import type { FontInfo } from "../../lib/commands";
import { HIGHLIGHT_GROUPS } from "../../engine/catalogues";
import { captionLayouts } from "../../engine/layouts";
import { styleNumber, type CaptionStyle, type StylePatch } from "../../style/captionStyle";
import { Range } from "../parts";

export interface SectionBodyProps {
  style: CaptionStyle;
  /** The latest style, for changes computed from it at the moment they are made. */
  styleRef: { readonly current: CaptionStyle };
  send: (patch: StylePatch) => void;
  fonts: readonly FontInfo[];
  /** The font list's import and remove buttons, shared with the quick settings. */
  fontActions: ReactNode;
}

export const SINGLE_LINE = captionLayouts[0];

export function layoutOf(style: CaptionStyle) {
  return captionLayouts.find((l) => l.value === style.caption_layout) ?? SINGLE_LINE;
}

export const num = (value: number | undefined, fallback: number) =>
  typeof value === "number" && Number.isFinite(value) ? value : fallback;

export function SizeRange({ style, send }: { style: CaptionStyle; send: (patch: StylePatch) => void }) {
  return (
    <Range
      label="Size"
      value={Math.round(styleNumber(style, "font_size"))}
      min={20}
      max={400}
      display={String(Math.round(styleNumber(style, "font_size")))}
      onChange={(v) => send({ font_size: v })}
    />
  );
}

export function HighlightSelect({
  label,
  value,
  withNone,
  onChange,
}: {
  label: string;
  value: string;
  withNone: boolean;
  onChange: (v: string) => void;
}) {
  return (
    <select className="input" aria-label={label} value={value} onChange={(e) => onChange(e.currentTarget.value)}>
      {withNone && <option value="">None</option>}
      {HIGHLIGHT_GROUPS.map((g) => (
        <optgroup key={g.category} label={g.category}>
          {g.styles.map((s) => (
            <option key={s.value} value={s.value}>
              {s.label}
            </option>
          ))}
        </optgroup>
      ))}
    </select>
  );
}
