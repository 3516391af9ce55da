import { useEffect, useRef, useState } from "react";

export function prefersReducedMotion(): boolean {
  try {
    return typeof window !== "undefined" && window.matchMedia?.("(prefers-reduced-motion: reduce)").matches === true;
  } catch {
    return false;
  }
}

/** The eased share of a count-up after a fraction t of its time. */
export const easeOutCubic = (t: number) => 1 - (1 - Math.min(Math.max(t, 0), 1)) ** 3;

/**
 * A figure that counts up from 0 over 900 ms the first time it is above 0;
 * every later value, and 0, shows at once. A timer at 1000 ms sets the exact
 * value in case frames were skipped; unmounting cancels both.
 */
export function useCountUp(target: number, still: boolean): number {
  const [shown, setShown] = useState(still ? target : 0);
  const counted = useRef(still);
  useEffect(() => {
    if (counted.current || !(target > 0)) {
      setShown(target);
      return;
    }
    counted.current = true;
    const start = performance.now();
    let frame = 0;
    const step = (now: number) => {
      const t = (now - start) / 900;
      setShown(target * easeOutCubic(t));
      if (t < 1) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    const exact = setTimeout(() => setShown(target), 1000);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(exact);
    };
  }, [target]);
  return shown;
}
