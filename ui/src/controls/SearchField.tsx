// A search field with its icon and, while it holds text, a clear button. The
// pages draw it as the plain "search-box"; a view with a look of its own (the
// template gallery's) hands its classes.
import { Icon } from "./Icon";
import { IconButton } from "./IconButton";

/** The classes of the box, the text field and the clear button. */
export interface SearchFieldLook {
  box: string;
  input: string;
  clear: string;
}

const PAGE_LOOK: SearchFieldLook = { box: "search-box", input: "search-box__input", clear: "icon-btn icon-btn--sm" };

export interface SearchFieldProps {
  value: string;
  onChange: (text: string) => void;
  placeholder: string;
  /** The field's accessible name. */
  label: string;
  /** Added to the box's class (a page sets its width with it). */
  className?: string;
  look?: SearchFieldLook;
  /** "search" makes it a search input (a searchbox to assistive technology). */
  type?: "search";
}

export function SearchField({
  value,
  onChange,
  placeholder,
  label,
  className,
  look = PAGE_LOOK,
  type,
}: SearchFieldProps) {
  return (
    <div className={className ? `${look.box} ${className}` : look.box}>
      <Icon name="search" size={14} />
      <input
        className={look.input}
        type={type}
        aria-label={label}
        placeholder={placeholder}
        value={value}
        onChange={(e) => onChange(e.currentTarget.value)}
      />
      {value !== "" && (
        <IconButton
          icon="close"
          size={12}
          className={look.clear}
          aria-label="Clear search"
          title="Clear search"
          onClick={() => onChange("")}
        />
      )}
    </div>
  );
}
