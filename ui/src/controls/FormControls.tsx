// The small stateless controls that panels, the settings page and batch mode
// build their forms from; the view that shows them owns the value.
import type { ReactNode } from "react";
import { clamp } from "../lib/clamp";
import { IconButton } from "./IconButton";

export interface ToggleProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label?: string;
  disabled?: boolean;
  size?: "md" | "sm";
}

export function Toggle({ checked, onChange, label, disabled = false, size = "md" }: ToggleProps) {
  const classes = ["toggle"];
  if (size === "sm") classes.push("toggle--sm");
  if (checked) classes.push("toggle--on");
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      title={label}
      disabled={disabled}
      className={classes.join(" ")}
      onClick={(e) => {
        // A switch inside a clickable card changes only itself.
        e.stopPropagation();
        onChange(!checked);
      }}
    >
      <span className="toggle__knob" />
    </button>
  );
}

export interface CheckboxProps {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  /** The label's class: the view lays out the box and its text. */
  className: string;
  title?: string;
}

/** A check box with its text; the whole label toggles it. */
export function Checkbox({ label, checked, onChange, className, title }: CheckboxProps) {
  return (
    <label className={className} title={title}>
      <input type="checkbox" className="check" checked={checked} onChange={(e) => onChange(e.currentTarget.checked)} />
      <span>{label}</span>
    </label>
  );
}

export interface FieldRowProps {
  label: ReactNode;
  hint?: ReactNode;
  children?: ReactNode;
  inline?: boolean;
}

export function FieldRow({ label, hint, children, inline = false }: FieldRowProps) {
  return (
    <div className={inline ? "field field--row" : "field"}>
      <div className="field__text">
        <span className="field__label">{label}</span>
        {hint !== undefined && hint !== null && hint !== "" && <span className="field__hint">{hint}</span>}
      </div>
      {children}
    </div>
  );
}

export interface SliderRowProps {
  value: number;
  min: number;
  max: number;
  step?: number;
  onChange: (value: number) => void;
  display?: string;
  disabled?: boolean;
}

export function SliderRow({ value, min, max, step = 1, onChange, display, disabled = false }: SliderRowProps) {
  return (
    <div className="slider-row">
      <input
        type="range"
        className="range"
        min={min}
        max={max}
        step={step}
        value={value}
        disabled={disabled}
        onChange={(e) => onChange(Number(e.currentTarget.value))}
      />
      <span className="slider-row__value">{display ?? String(value)}</span>
    </div>
  );
}

export interface StepperProps {
  value: number;
  min: number;
  max: number;
  step?: number;
  onChange: (value: number) => void;
  suffix?: string;
}

export function Stepper({ value, min, max, step = 1, onChange, suffix }: StepperProps) {
  return (
    <div className="stepper">
      <IconButton
        icon="minus"
        size={12}
        className="stepper__btn"
        aria-label="Decrease"
        title="Decrease"
        disabled={value <= min}
        onClick={() => onChange(clamp(value - step, min, max))}
      />
      <span className="stepper__value">
        {value}
        {suffix && <span className="stepper__suffix">{suffix}</span>}
      </span>
      <IconButton
        icon="plus"
        size={12}
        className="stepper__btn"
        aria-label="Increase"
        title="Increase"
        disabled={value >= max}
        onClick={() => onChange(clamp(value + step, min, max))}
      />
    </div>
  );
}
