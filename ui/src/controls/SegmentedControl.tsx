export interface SegmentOption<T extends string> {
  value: T;
  label: string;
  disabled?: boolean;
}

export interface SegmentedControlProps<T extends string> {
  value: T;
  options: readonly SegmentOption<T>[];
  onChange: (value: T) => void;
  stretch?: boolean;
  size?: "sm" | "md";
}

/** A row of mutually exclusive choices; choosing the current one again still reports it. */
export function SegmentedControl<T extends string>({
  value,
  options,
  onChange,
  stretch = false,
  size = "sm",
}: SegmentedControlProps<T>) {
  const classes = ["seg"];
  if (size === "md") classes.push("seg--md");
  if (stretch) classes.push("seg--stretch");
  return (
    <div className={classes.join(" ")} role="tablist">
      {options.map((option) => {
        const active = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            role="tab"
            aria-selected={active}
            className={active ? "seg__btn seg__btn--active" : "seg__btn"}
            disabled={option.disabled}
            onClick={() => onChange(option.value)}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
