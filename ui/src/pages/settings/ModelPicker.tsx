import { useEffect, useState } from "react";
import type { ModelOption } from "../../settings/settings";

export const CUSTOM_MODEL = "__custom__";

/**
 * A select of models with a last "Other model ID…" entry; in custom mode a
 * text field holds the typed ID. Custom mode starts (and starts again) when
 * the value is not one of the listed models.
 */
export function ModelPicker({
  models,
  value,
  onChange,
  label,
}: {
  models: readonly ModelOption[];
  value: string;
  onChange: (value: string) => void;
  label?: string;
}) {
  const listed = models.some((m) => m.value === value);
  const [custom, setCustom] = useState(!listed);
  useEffect(() => {
    if (!listed) setCustom(true);
  }, [listed]);
  const inCustom = custom || !listed;
  return (
    <>
      <select
        className="input"
        aria-label={label}
        value={inCustom ? CUSTOM_MODEL : value}
        onChange={(e) => {
          if (e.target.value === CUSTOM_MODEL) setCustom(true);
          else {
            setCustom(false);
            onChange(e.target.value);
          }
        }}
      >
        {models.map((m) => (
          <option key={m.value} value={m.value}>
            {m.label}
          </option>
        ))}
        <option value={CUSTOM_MODEL}>Other model ID…</option>
      </select>
      {inCustom && (
        <input
          className="input input--mono"
          aria-label={label ? `${label} ID` : "Model ID"}
          placeholder="Exact model ID, e.g. gpt-6-luna"
          spellCheck={false}
          autoComplete="off"
          value={value}
          onChange={(e) => onChange(e.target.value.trim())}
        />
      )}
    </>
  );
}
