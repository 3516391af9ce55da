import { Icon } from "../controls/Icon";
import { IconButton } from "../controls/IconButton";

/** A page's search field with its icon and, while not empty, a clear button. */
export function SearchBox({
  value,
  onChange,
  placeholder,
  label,
  className,
}: {
  value: string;
  onChange: (text: string) => void;
  placeholder: string;
  label: string;
  className?: string;
}) {
  return (
    <div className={className ? `search-box ${className}` : "search-box"}>
      <Icon name="search" size={14} />
      <input
        className="search-box__input"
        value={value}
        placeholder={placeholder}
        aria-label={label}
        onChange={(e) => onChange(e.target.value)}
      />
      {value !== "" && (
        <IconButton
          icon="close"
          size={12}
          className="icon-btn icon-btn--sm"
          aria-label="Clear search"
          onClick={() => onChange("")}
        />
      )}
    </div>
  );
}
