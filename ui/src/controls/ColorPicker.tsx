// The interface's one colour control: a labelled button showing the colour,
// opening a small panel with the system colour input, a hexadecimal field,
// a fixed palette and the recent colours every picker shares. The open panel
// holds the keys; a press outside the picker or Escape closes it.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { pageStorage } from "../lib/storage";
import { useLatest } from "../lib/useLatest";
import { drawnColour, sameColour } from "../style/colour";
import {
  PALETTE,
  colourOfField,
  readRecentColours,
  rememberColour,
  spectrumValue,
  storeRecentColours,
} from "./recentColours";
import { useOverlay } from "./overlays";
import "./ColorPicker.css";

export interface ColorPickerProps {
  /** The current colour (normally "#" and six hexadecimal digits; any other text is shown as the preview draws it). */
  value: string;
  onChange: (colour: string) => void;
  label: string;
  /** The id of the system colour input, for a label outside to point at. */
  id?: string;
}

function Swatch({ colour, current, onPick }: { colour: string; current: string; onPick: (colour: string) => void }) {
  const on = sameColour(current, colour);
  return (
    <button
      type="button"
      className={on ? "color-picker__swatch color-picker__swatch--on" : "color-picker__swatch"}
      title={colour}
      aria-label={colour}
      aria-pressed={on}
      style={{ backgroundColor: drawnColour(colour) }}
      onClick={() => onPick(colour)}
    />
  );
}

/** The open panel: it holds the keys and the focus while it shows; Escape closes it. */
function Panel({ label, onClose, children }: { label: string; onClose: () => void; children: ReactNode }) {
  const element = useRef<HTMLDivElement>(null);
  const onKeyDown = useOverlay({ element, modal: false, onEscape: onClose });
  return (
    <div
      ref={element}
      className="color-picker__panel"
      role="dialog"
      aria-label={label}
      tabIndex={-1}
      onKeyDown={onKeyDown}
    >
      {children}
    </div>
  );
}

export function ColorPicker({ value, onChange, label, id }: ColorPickerProps) {
  const [open, setOpen] = useState(false);
  const [field, setField] = useState(value);
  const [recent, setRecent] = useState(() => readRecentColours(pageStorage()));
  const root = useRef<HTMLDivElement>(null);
  // Whether the field holds typed text not yet taken or refused; a plain
  // blur of an untouched field sends nothing.
  const typed = useRef(false);
  const fieldText = useLatest(field);

  useEffect(() => {
    setField(value);
    typed.current = false;
  }, [value]);

  const choose = (colour: string) => {
    onChange(colour);
    setField(colour);
    typed.current = false;
    setRecent((list) => {
      const next = rememberColour(list, colour);
      storeRecentColours(pageStorage(), next);
      return next;
    });
  };
  const chooseRef = useLatest(choose);

  const takeField = () => {
    if (!typed.current) return;
    typed.current = false;
    const colour = colourOfField(fieldText.current);
    if (colour !== null) chooseRef.current(colour);
  };
  const takeFieldRef = useLatest(takeField);

  // The panel goes before the field could see its blur: closing it counts as
  // leaving the field, so typed text is not lost.
  const close = () => {
    takeFieldRef.current();
    setOpen(false);
  };
  const closeRef = useLatest(close);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (root.current && e.target instanceof Node && root.current.contains(e.target)) return;
      closeRef.current();
    };
    document.addEventListener("mousedown", onPress, true);
    return () => document.removeEventListener("mousedown", onPress, true);
  }, [open, closeRef]);

  return (
    <div className="color-picker-enhanced" ref={root}>
      <div className="color-picker__row">
        <span className="color-picker__label">{label}</span>
        <button
          type="button"
          className={open ? "color-picker__button color-picker__button--open" : "color-picker__button"}
          title={`${label}: ${value}`}
          aria-expanded={open}
          aria-label={`${label}: ${value}`}
          onClick={() => setOpen((o) => !o)}
        >
          {/* the stored colour as the preview draws it, white when it cannot be read */}
          <span className="color-picker__chip" style={{ backgroundColor: drawnColour(value) }} />
          <span className="color-picker__value">{value.toUpperCase()}</span>
        </button>
      </div>
      {open && (
        <Panel label={label} onClose={close}>
          <label className="color-picker__spectrum">
            <input type="color" id={id} value={spectrumValue(value)} onChange={(e) => choose(e.currentTarget.value)} />
            <span>Pick from spectrum</span>
          </label>
          <div className="color-picker__hex">
            <span className="color-picker__hash">#</span>
            <input
              className="input color-picker__hex-input"
              aria-label={`${label} hexadecimal`}
              maxLength={6}
              placeholder="FFFFFF"
              spellCheck={false}
              value={field.replace(/^#/, "")}
              onChange={(e) => {
                typed.current = true;
                setField("#" + e.currentTarget.value);
              }}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  takeField();
                }
              }}
              onBlur={takeField}
            />
          </div>
          <div className="color-picker__heading">Swatches</div>
          <div className="color-picker__grid">
            {PALETTE.map((c) => (
              <Swatch key={c} colour={c} current={value} onPick={choose} />
            ))}
          </div>
          {recent.length > 0 && (
            <>
              <div className="color-picker__heading">Recent</div>
              <div className="color-picker__grid">
                {recent.map((c) => (
                  <Swatch key={c} colour={c} current={value} onPick={choose} />
                ))}
              </div>
            </>
          )}
        </Panel>
      )}
    </div>
  );
}
