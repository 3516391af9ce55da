// The page's local storage, reached so that a blocked, missing or full storage
// never breaks a screen: reads give null, writes are dropped.

export type ReadStorage = Pick<Storage, "getItem">;
export type WriteStorage = Pick<Storage, "setItem">;

/** The page's local storage, or null where the page has none or may not use it. */
export function pageStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/**
 * The stored text under `key`, or null when there is none; `unreadable` (null unless
 * given) when there is no storage or it cannot be read.
 */
export function readItem(
  storage: ReadStorage | null | undefined,
  key: string,
  unreadable: string | null = null,
): string | null {
  try {
    return storage ? storage.getItem(key) : unreadable;
  } catch {
    return unreadable;
  }
}

/** Stores `value` under `key`; gives whether the write went through. */
export function writeItem(storage: WriteStorage | null | undefined, key: string, value: string): boolean {
  try {
    if (!storage) return false;
    storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}
