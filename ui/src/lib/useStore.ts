import { useCallback, useRef, useSyncExternalStore } from "react";
import type { ReadableStore } from "./store";

/**
 * Reads one part of a store; the component draws again only when that part
 * changes. `isEqual` decides what counts as a change (identity by default; pass
 * `shallowEqual` for a selector that builds a small record).
 */
export function useStore<S, T>(
  store: ReadableStore<S>,
  select: (state: S) => T,
  isEqual: (a: T, b: T) => boolean = Object.is,
): T {
  // The last answer, reused while the state and the selector are unchanged, or
  // while a new answer equals it: React needs a stable snapshot to bail out.
  const memo = useRef<{ state: S; select: (state: S) => T; value: T } | null>(null);
  const snapshot = () => {
    const state = store.state;
    const last = memo.current;
    if (last && last.state === state && last.select === select) return last.value;
    const value = select(state);
    const kept = last && isEqual(last.value, value) ? last.value : value;
    memo.current = { state, select, value: kept };
    return kept;
  };
  const subscribe = useCallback((onChange: () => void) => store.subscribe(() => onChange()), [store]);
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}
