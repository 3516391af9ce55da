import type { ButtonHTMLAttributes, Ref } from "react";
import { Icon, type IconName } from "./Icon";

/** An icon alone says nothing to a screen reader: the button is named by its label or its tip. */
type Named = { "aria-label": string } | { title: string };

export type IconButtonProps = Omit<ButtonHTMLAttributes<HTMLButtonElement>, "children" | "type"> &
  Named & {
    icon: IconName;
    /** The icon's size in pixels. */
    size?: number;
    filled?: boolean;
    ref?: Ref<HTMLButtonElement>;
  };

/** A button that shows one icon and no text; the small round "icon-btn" unless another class is given. */
export function IconButton({ icon, size = 16, filled, className = "icon-btn", ref, ...rest }: IconButtonProps) {
  return (
    <button ref={ref} type="button" className={className} {...rest}>
      <Icon name={icon} size={size} filled={filled} />
    </button>
  );
}
