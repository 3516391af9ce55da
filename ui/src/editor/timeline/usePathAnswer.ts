// One request per path for the life of a view: the answer is kept with the
// path it belongs to, so a late answer for an older path is never shown.
import { useEffect, useState } from "react";

export interface PathAnswer<T> {
  path: string;
  value: T;
  failed: boolean;
}

/**
 * Asks `load(path)` when `path` changes and gives the answer only while it
 * belongs to the current path (undefined while waiting or without a path).
 */
export function usePathAnswer<T>(
  path: string | null | undefined,
  load: (path: string) => Promise<T>,
  fallback: T,
): PathAnswer<T> | undefined {
  const [answer, setAnswer] = useState<PathAnswer<T> | undefined>(undefined);
  useEffect(() => {
    if (!path) return;
    let current = true;
    load(path).then(
      (value) => current && setAnswer({ path, value, failed: false }),
      () => current && setAnswer({ path, value: fallback, failed: true }),
    );
    return () => {
      current = false;
    };
    // `load` and `fallback` are fixed for the view's life: one request per path.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [path]);
  return path && answer?.path === path ? answer : undefined;
}
