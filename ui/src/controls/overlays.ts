// A component's overlay in the one list of open overlays (overlayList.ts),
// from the commit that shows it until it goes.
import { useLayoutEffect, useRef, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { useLatest } from "../lib/useLatest";
import { keyInOverlay, openOverlay, type OpenOverlay, type OverlayOptions } from "./overlayList";

/**
 * Puts the overlay in the list from the commit that shows it (not a key slips
 * through before the browser paints it) until it goes; gives the handler of
 * the keys pressed inside it, for its element's `onKeyDown`.
 */
export function useOverlay(options: OverlayOptions): (e: ReactKeyboardEvent<HTMLElement>) => void {
  const latest = useLatest(options);
  const entry = useRef<OpenOverlay>({ options: latest });

  useLayoutEffect(() => openOverlay(entry.current), []);

  return (e) => {
    // Nothing under the overlay sees its keys.
    e.stopPropagation();
    if (keyInOverlay(entry.current, e.nativeEvent)) e.preventDefault();
  };
}
